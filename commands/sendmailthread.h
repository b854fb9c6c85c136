#pragma once
// The report mail run: rewrites the text and Excel reports of the data set that was on show when it
// started, then sends one mail per stored recipient and reports the outcome. Runs on a background
// thread; it touches no widget and nothing of the main controller except the two fields below.
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

#include "core/Events.h"

#include "logger/status_response.h"
#include "logger/tamseldevice.h"
#include "reports/ReportData.h"
#include "settings/MailServer.h"

// What the run works on, taken on the main thread when the run is started.
struct MailRunInput {
    ReportData report; // reportInput of the data set on show (the run formats with its own formatter)
    QString txtFile, xlsFile, pdfFile;
};

// A mail the server took, with its recipient and attachments (on the run's thread).
using MailedHook = std::function<void(const QString &recipient, const QStringList &attachments)>;

struct MailRunHooks {
    std::function<void(UiEvent event)> postEvent;        // MailSettingsIncomplete
    std::function<void(UiEvent event)> postEventAndWait; // MailRunEnded: run finished
    std::atomic<bool> *bMailSending = nullptr;
    QString *strMailMsg = nullptr; // the per-recipient result lines, read by the dispatcher on "15"
    // A mail the server took, with its recipient and attachments (on the run's thread).
    MailedHook mailed;
};

// The mail settings as the run reads them at its start.
struct MailSettings {
    QString server, password, subject, sender;
    QStringList recipients;    // non-empty slots 1 to 5, in slot order
    MailConnection connection; // the port and the security (storedMailConnection)
    bool complete() const;
};
MailSettings readMailSettings();

// One mail with the attachments to every recipient of s (complete), the subject as the settings build
// it from the record's user text and the time in datePattern: the result lines for the user.
QString mailEveryRecipient(const MailSettings &s, const QStringList &attachments, const status_response &st,
                           const QString &datePattern, const MailedHook &mailed = {});

// The whole run. Returns false when the settings were incomplete ("20" posted, nothing written or sent).
bool sendmailthread(const MailRunInput &in, const MailRunHooks &hooks);

// The default report writers (false when the reports library is not linked).
bool writeTextReport(const ReportData &data, const QString &path);
bool writeExcelReport(const ReportData &data, const QString &path);
