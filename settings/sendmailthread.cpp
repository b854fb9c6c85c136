/*
 * Runs one round of report mails: it reads the settings, writes the text and Excel reports, sends
 * to each recipient in turn and tells the caller through the hooks. Incomplete settings end the
 * run before a report is written. The reports come before the loop because the mails only take
 * their paths. The pdf is attached by path but not written here.
 */
#include "settings/sendmailthread.h"

#include "app/core/DateFormatter.h"
#include "app/core/mytamsel.h"
#include "app/core/textcodec.h"
#include "app/core/tlog.h"
#include "settings/CredentialStore.h"
#include "settings/MailRules.h"
#include "settings/SendEmail.h"
#include "settings/SettingsKeys.h"

#include <ctime>
#include <type_traits>

#if defined(TAMSEL_HAVE_TEXTREPORT) && __has_include("reports/TextReport.h")
#include "reports/TextReport.h"
#define TAMSEL_TEXTREPORT 1
#endif
#if defined(TAMSEL_HAVE_EXCELREPORT) && __has_include("reports/ExcelReport.h")
#include "reports/ExcelReport.h"
#define TAMSEL_EXCELREPORT 1
#endif

namespace {
// Runs a report writer whatever order it takes its path and its input in; a writer without a result
// counts as having written the file.
template <class W> bool callWriter(W &&writer, const ReportData &data, const QString &path) {
    if constexpr (requires { writer(path, data); }) {
        // Only an exact bool is passed on; a writer that returns void or an int takes the comma
        // expression and counts as true.
        if constexpr (std::is_same_v<decltype(writer(path, data)), bool>)
            return writer(path, data);
        else
            return writer(path, data), true;
    } else {
        if constexpr (std::is_same_v<decltype(writer(data, path)), bool>)
            return writer(data, path);
        else
            return writer(data, path), true;
    }
}
} // namespace

bool writeTextReport(const ReportData &data, const QString &path) {
#ifdef TAMSEL_TEXTREPORT
    // The spelled-out return type turns an argument order that save2txt does not take into a
    // failed substitution, which the requires test in callWriter answers with false. With a
    // deduced type it would be a compile error.
    return callWriter([](const auto &...a) -> decltype(save2txt(a...)) { return save2txt(a...); }, data,
                      path);
#else
    (void)data;
    tlog(QStringLiteral("text report writer not available: ") + path);
    return false;
#endif
}

bool writeExcelReport(const ReportData &data, const QString &path) {
#ifdef TAMSEL_EXCELREPORT
    return callWriter([](const auto &...a) -> decltype(savexls(a...)) { return savexls(a...); }, data, path);
#else
    (void)data;
    tlog(QStringLiteral("excel report writer not available: ") + path);
    return false;
#endif
}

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
        // Empty slots are skipped: with only the first and fourth filled, the list holds two
        // recipients in slot order.
        if (!r.isEmpty())
            s.recipients << r;
    }
    return s;
}

static bool isOn(const char *key) {
    return settingIsOne(key);
}

bool sendmailthread(const MailRunInput &in, const MailRunHooks &hooks) {
    const MailSettings s = readMailSettings();
    // Cleared before the settings check, so that an early return leaves no text from a previous
    // run.
    if (hooks.strMailMsg)
        hooks.strMailMsg->clear();
    if (!s.complete()) {
        // Lowered before the event is posted, so that its handler does not find a run still marked
        // as going on.
        if (hooks.bMailSending)
            *hooks.bMailSending = false;
        if (hooks.postEvent)
            hooks.postEvent(UiEvent::MailSettingsIncomplete);
        return false;
    }
    if (hooks.bMailSending)
        *hooks.bMailSending = true;
    const QString username = mailUserName(s.sender);
    tlog(QStringLiteral("mail user name %1").arg(username));

    // Holds pointers into in, which must stay alive while the writers use them.
    const ReportData data{&in.status, &in.dev, in.datePattern, in.tmpplotFile, in.activation, in.check};
    if (hooks.writeTxt)
        hooks.writeTxt(data, in.txtFile);
    else
        writeTextReport(data, in.txtFile);
    if (hooks.writeXls)
        hooks.writeXls(data, in.xlsFile);
    else
        writeExcelReport(data, in.xlsFile);

    const DateFormatter formatter(in.datePattern);
    const QString userText = fromGB18030(fieldBytes(in.status.userinf, int(sizeof in.status.userinf)));
    QString result;
    QStringList logLines;
    for (const QString &recipient : s.recipients) {
        QStringList attachments;
        if (isOn(keys::myTxt))
            attachments << in.txtFile;
        if (isOn(keys::myExcel))
            attachments << in.xlsFile;
        if (isOn(keys::mypdf))
            attachments << in.pdfFile;
        // The clock is read for each recipient, so the subjects of one run can carry different
        // times.
        const QString timeText = isOn(keys::myTimeSubject) ? formatter.format(std::time(nullptr)) : QString();
        const QString subject =
            mailSubject(s.subject, timeText, isOn(keys::myUserSubject) ? userText : QString());
        tlog(subject);

        const bool sent = sendEmail(recipient, subject, attachments, s.password, username, s.server,
                                    mailPort(), s.sender, QStringLiteral(" "));
        noteMailOutcome(sent, subject, recipient, result, logLines);
    }
    tlog(logLines.join(QLatin1Char('\n'))); // the outcome of every recipient as one log entry
    if (hooks.strMailMsg)
        *hooks.strMailMsg = result;
    // Comes after the result text is stored, so that the handler can already read it.
    if (hooks.postEventAndWait)
        hooks.postEventAndWait(UiEvent::MailRunEnded);
    // True means that the run took place, not that every mail was sent; the result text tells the
    // outcomes.
    return true;
}
