/*
 * Runs one report mailing from start to end, with no return to the caller in between. The settings
 * are read once into a MailSettings, the text and Excel reports are written, and the reports
 * switched on for mailing become the attachments that mailEveryRecipient sends in turn. The result
 * text goes into the string shared through the hooks before the end event is posted, since the
 * receiver of that event reads it. Each hook may be left empty and is tested before use.
 */
#include "commands/sendmailthread.h"
#include "reports/ReportSettings.h"

#include "core/DateFormatter.h"
#include "core/mytamsel.h"
#include "core/textcodec.h"
#include "core/tlog.h"
#include "reports/ExcelReport.h"
#include "reports/TextReport.h"
#include "settings/CredentialStore.h"
#include "settings/MailRules.h"
#include "settings/SendEmail.h"
#include "settings/SettingsKeys.h"

#include <QFile>
#include <ctime>

bool writeTextReport(const ReportData &data, const QString &path) {
    return save2txt(path, data);
}

bool writeExcelReport(const ReportData &data, const QString &path) {
    return savexls(path, data);
}

// The port and security are not part of this test. An empty recipient list is enough to fail it,
// because readMailSettings leaves blank slots out.
bool MailSettings::complete() const {
    return !server.isEmpty() && !password.isEmpty() && !subject.isEmpty() && !sender.isEmpty() &&
           !recipients.isEmpty();
}

MailSettings readMailSettings() {
    MailSettings s;
    s.server = settingValue(keys::tamselsmtpsvr);
    s.password = readMailPassword();
    s.subject = settingValue(keys::tamselsubject);
    s.sender = settingValue(keys::tamselsend);
    for (const char *key : keys::tamselrecv) {
        const QString r = settingValue(key);
        if (!r.isEmpty())
            s.recipients << r;
    }
    s.connection = storedMailConnection();
    return s;
}

static bool isOn(const char *key) {
    return settingIsOne(key);
}

QString mailEveryRecipient(const MailSettings &s, const QStringList &attachments, const status_response &st,
                           const QString &datePattern, const MailedHook &mailed) {
    const QString username = mailUserName(s.sender);
    const DateFormatter formatter(datePattern);
    const QString userText = fromGB18030(fieldBytes(st.userinf, int(sizeof st.userinf)));
    QString result;
    QStringList logLines;
    for (const QString &recipient : s.recipients) {
        // The clock and both subject switches are asked anew for each recipient, so in a slow run
        // a later mail can carry a later time than the first.
        const QString timeText = isOn(keys::myTimeSubject) ? formatter.format(std::time(nullptr)) : QString();
        const QString subject =
            mailSubject(s.subject, timeText, isOn(keys::myUserSubject) ? userText : QString());
        tlog(subject);

        const MailOutcome outcome =
            sendEmail(recipient, subject, attachments, s.password, username, s.server,
                      mailPort(s.connection.port), s.sender, QStringLiteral(" "), s.connection.security);
        noteMailOutcome(outcome, subject, recipient, result, logLines);
        // A failed mail does not end the loop: its outcome is noted, the hook is skipped and the
        // next recipient is tried.
        if (outcome.sent && mailed)
            mailed(recipient, attachments);
    }
    tlog(logLines.join(QLatin1Char('\n'))); // the outcome of every recipient as one log entry
    return result;
}

bool sendmailthread(const MailRunInput &in, const MailRunHooks &hooks) {
    const MailSettings s = readMailSettings();
    // Cleared before the first exit, so a run that stops on incomplete settings does not leave the
    // result of an earlier run to be read.
    if (hooks.strMailMsg)
        hooks.strMailMsg->clear();
    if (!s.complete()) {
        if (hooks.bMailSending)
            *hooks.bMailSending = false;
        if (hooks.postEvent)
            hooks.postEvent(UiEvent::MailSettingsIncomplete);
        return false;
    }
    // From here on the flag stays true on both remaining exits; they announce the end through
    // MailRunEnded instead.
    if (hooks.bMailSending)
        *hooks.bMailSending = true;
    const QString username = mailUserName(s.sender);
    tlog(QStringLiteral("mail user name %1").arg(username));
    tlog(QStringLiteral("mail server %1 port %2 security %3")
             .arg(s.server, mailPort(s.connection.port), securityToken(s.connection.security)));

    const ReportData &data = in.report;
    // Both files are written whatever the switches say. A failed write stops the run only if that
    // report is switched on for mailing.
    const bool txtWritten = writeTextReport(data, in.txtFile);
    const bool xlsWritten = writeExcelReport(data, in.xlsFile);
    // A report that could not be written leaves the file of an earlier run in its place, which must
    // not go out as this data set's: nothing is sent then.
    // The PDF report is written after each download or reopening; it is gone when that failed.
    const QString unwritten = isOn(keys::myTxt) && !txtWritten                  ? in.txtFile
                              : isOn(keys::myExcel) && !xlsWritten              ? in.xlsFile
                              : isOn(keys::mypdf) && !QFile::exists(in.pdfFile) ? in.pdfFile
                                                                                : QString();
    // Only the first missing report is named, in the order text, Excel, PDF: if text and PDF both
    // fail, the message gives the text file.
    if (!unwritten.isEmpty()) {
        tlog(QStringLiteral("not sent: %1 could not be written").arg(unwritten));
        if (hooks.strMailMsg)
            *hooks.strMailMsg = msgf("msg217", {unwritten});
        if (hooks.postEventAndWait)
            hooks.postEventAndWait(UiEvent::MailRunEnded);
        // True means that the settings were complete, not that a mail went out.
        return true;
    }

    QStringList attachments;
    if (isOn(keys::myTxt))
        attachments << in.txtFile;
    if (isOn(keys::myExcel))
        attachments << in.xlsFile;
    if (isOn(keys::mypdf))
        attachments << in.pdfFile;
    // Stands in when the input carries no status, so that mailEveryRecipient still has a record to
    // take the user text from.
    static const status_response none{};
    const QString result =
        mailEveryRecipient(s, attachments, data.status ? *data.status : none, data.datePattern, hooks.mailed);
    if (hooks.strMailMsg)
        *hooks.strMailMsg = result;
    if (hooks.postEventAndWait)
        hooks.postEventAndWait(UiEvent::MailRunEnded);
    return true;
}
