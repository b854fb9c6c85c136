#pragma once
// The main window's mail command: checks, the confirmation, and the background mail run.
#include <QObject>
#include <QPointer>

struct AppContext;
class QThread;

class MailCommands : public QObject {
    Q_OBJECT
public:
    explicit MailCommands(AppContext &ctx, QObject *parent = nullptr);
    // A run still going on keeps its thread, which ends by itself.
    ~MailCommands() override;

    // The toolbar's mail item: refuses without a data set or while a run is in progress, otherwise
    // asks for confirmation (alert context 7).
    void mymailaction();
    // The confirmation's first button: starts the mail run on a background thread of its own, working on
    // copies of the status record, the data set and the date pattern taken here.
    void start_send_mail_thread();

    // Waits until the last run's thread has ended, handling every event but the user's meanwhile (true
    // when it ended).
    bool waitForMailRun(int msecs);

private:
    AppContext &ctx;
    QPointer<QThread> runThread;
};
