#pragma once
// The automatic export after a download: the reports the system settings choose, written into their
// folder under their name pattern on a thread of their own (each whole or not at all), then mailed to
// the report recipients when asked. The status line says what was written once it is in place; a file
// that could not be written, or a mail that did not go, is said on a sheet.
#include <QObject>
#include <QThreadPool>

struct AppContext;

class AutoExportCommands : public QObject {
    Q_OBJECT
public:
    explicit AutoExportCommands(AppContext &ctx, QObject *parent = nullptr);
    ~AutoExportCommands() override;

    // A download is on show: exports it when the settings say so.
    void afterDownload();
    // Waits until the export under way is done (shutdown and tests).
    void waitForDone() { m_pool.waitForDone(); }

signals:
    // The export's outcome has been said (tests).
    void finished();

private:
    AppContext &ctx;
    QThreadPool m_pool;
};
