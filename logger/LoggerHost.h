#pragma once
// What the logger worker tells its host: the window's LoggerLink, the command line's LoggerSession, the
// tests' RecordingHost. The worker makes every call on its own thread, whichever port it is on. The
// window's host queues all of them but the last two to the main thread in call order, so data handed
// over here is in place before the event that follows it is handled (sourceEnded's text goes with the
// LoggerLost that follows it); the window itself also calls curveHandOver on the main thread when it
// shows a data set loaded from the database.
#include <QString>
#include <memory>

#include "core/Events.h"
#include "logger/DownloadResult.h"
#include "logger/status_response.h"

class LoggerHost {
public:
    virtual ~LoggerHost() = default;

    virtual void postEvent(UiEvent event) = 0;
    virtual void setFoundDevice(bool found) = 0;
    // A status record was accepted (already cleaned of line breaks); comes before StatusRead,
    // ConnectedTitle or StatusShown.
    virtual void acceptStatus(const status_response &record) = 0;
    // The logger's clock as seconds since 1970 (0 = not read); comes before ClockRead.
    virtual void setDevClockTime(long long seconds) = 0;
    // The history header: record count and the time of the first sample.
    virtual void acceptHeader(int data_number, int year, int mon, int day, int hour, int min, int sec) = 0;
    // A block arrived: the records received so far, the bar's percentage and its text.
    virtual void downloadProgress(int records, int percent, const QString &text) = 0;
    // The finished download; comes before DownloadTitle.
    virtual void acceptDownload(std::shared_ptr<const DownloadResult> result) = 0;
    // The history could not be downloaded whole; the text says why. Comes before DownloadShort, which
    // closes the download dialog and shows the text.
    virtual void downloadNotice(const QString &text) = 0;
    // Between ShowDataViews and CurvePicture: the curve view takes the samples and the failure flags.
    virtual void curveHandOver() = 0;
    // After CurvePicture: the curve view is redrawn.
    virtual void redrawCurve() = 0;

    // The source ended of its own accord, for good: a replay came to a request its recording does not
    // hold, or its recording cannot be replayed. The text says why. Comes before the events of the
    // command that could then not be done.
    virtual void sourceEnded(const QString &why) { (void)why; }

    // These two are not queued: they return at once and may be called on any thread.
    virtual void statusRequestSent() = 0; // the status panel's UpdateTime
    virtual bool cancelRequested() = 0;   // the user cancelled the download
};
