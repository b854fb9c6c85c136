/*
 * Starts a mail run once the user has agreed, and lets the window go on working meanwhile. The
 * command leads from a check to a confirmation, whose callback gathers the input, marks the run as
 * busy and starts the thread; that thread reports back through hooks. The context is reached from
 * both threads by a plain pointer, so it must outlive the run.
 */
#include "commands/MailCommands.h"

#include "commands/AppContext.h"
#include "commands/sendmailthread.h"
#include "core/DateFormatter.h"
#include "core/mytamsel.h"
#include "reports/ReportInput.h"
#include "settings/SettingsKeys.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QThread>
#include <memory>

MailCommands::MailCommands(AppContext &context, QObject *parent) : QObject(parent), ctx(context) {}

MailCommands::~MailCommands() = default;

void MailCommands::mymailaction() {
    const bool haveData = ctx.bHaveData && ctx.shownSet() && ctx.shownSet()->samples.data_number >= 1;
    // Missing data is tested before a run in progress, so when both hold the user gets msg006, not
    // msg053.
    if (!haveData) {
        ctx.alertconxt = Confirmation::MailNotice;
        if (ctx.shell)
            ctx.shell->sheet(msg("Toolbar12"), msg("msg006"));
    } else if (!ctx.work.mailing()) {
        if (ctx.shell)
            ctx.shell->confirm(Confirmation::SendMail, msg("Toolbar12"), msg("msg051"),
                               [this] { start_send_mail_thread(); });
    } else {
        ctx.alertconxt = Confirmation::MailNotice;
        if (ctx.shell)
            ctx.shell->sheet(msg("Toolbar12"), msg("msg053"));
    }
}

void MailCommands::start_send_mail_thread() {
    // Shared with the thread's function, so the input lives as long as the run, whatever the
    // context shows by then.
    auto in = std::make_shared<MailRunInput>();
    in->report =
        reportInput(ctx.shownSet(), ctx.dateformter ? ctx.dateformter->pattern() : currentDateTimePattern(),
                    ctx.tmpplotFile);
    in->txtFile = ctx.txtFile;
    in->xlsFile = ctx.xlsFile;
    in->pdfFile = ctx.pdfFile;

    // Busy from the start: the run's settings check may wait for the credential store, and the window
    // takes input meanwhile, so a second Mail must already be refused then.
    ctx.work.beginMailRun();
    AppContext *c = &ctx;
    const QPointer<MailCommands> self(this);
    QThread *thread = QThread::create([in, c, self] {
        c->curvePicture.wait(); // the reports take the picture of the data set on show
        MailRunHooks hooks;
        if (AppShell *shell = c->shell) {
            hooks.postEvent = [shell](UiEvent e) { shell->post(e); };
            hooks.postEventAndWait = [shell](UiEvent e) { shell->postAndWait(e); };
        }
        hooks.bMailSending = c->work.mailRunFlag();
        hooks.strMailMsg = &c->strMailMsg;
        // Into the trail from the window's thread, where the store is used.
        hooks.mailed = [self, c, set = in->report.set](const QString &to, const QStringList &files) {
            QMetaObject::invokeMethod(
                self.data(),
                [c, set, to, files] {
                    // For the address x and the files a.pdf and b.xls the entry reads "to=x a.pdf
                    // b.xls". Both places are filled in one pass, so a percent sign in the address
                    // is not taken for a place. The captured set keeps the mailed data alive until
                    // this queued call has run.
                    c->recordDone(proof::Action::Mail, set.get(),
                                  QStringLiteral("to=%1 %2").arg(to, files.join(QLatin1Char(' '))));
                },
                Qt::QueuedConnection);
        };
        sendmailthread(*in, hooks);
    });
    thread->setObjectName(QStringLiteral("sendmailthread"));
    // Deleting the thread object also clears runThread, a QPointer, which waitForMailRun takes as
    // ended.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    runThread = thread;
    thread->start();
}

bool MailCommands::waitForMailRun(int msecs) {
    QDeadlineTimer deadline(msecs);
    // With msecs 0, a run still going gives false at once; with no run the loop is skipped and the
    // result is true.
    while (runThread && !runThread->isFinished()) {
        if (deadline.hasExpired())
            return false;
        // Events have to be handled while waiting, as the mailed hook queues its trail entry to
        // this object's thread.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        QThread::msleep(5);
    }
    return true;
}
