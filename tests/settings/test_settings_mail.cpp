// The mail run, the mailer and the credential store against a real SMTP server and Secret Service
// (started by mail_driver.py, which also checks that no password reaches the log or the settings file).
#include "commands/AppContext.h"
#include "commands/MailCommands.h"
#include "commands/sendmailthread.h"
#include "core/mytamsel.h"
#include "core/textcodec.h"
#include "logger/status_response.h"
#include "reports/ReportInput.h"
#include "settings/CredentialStore.h"
#include "settings/SendEmail.h"
#include "settings/SettingsKeys.h"
#include "tests/DataSetOf.h"
#include "tests/FakeShell.h"
#include "tests/FileSizeLimit.h"
#include "views/mySysSettingsController.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

namespace {
// Also known to mail_driver.py, which searches the output and the settings files for them.
const QString kPassword = QStringLiteral("pw-Mail-91x");
// Differs from kPassword, so the test that moves it out of the settings store can tell it from the
// password SetUp stored.
const QString kOldPassword = QStringLiteral("pw-Old-55q");
const QString kSender = QStringLiteral("lab@example.org");
// Not ASCII on purpose: it is stored as GBK in the device status and has to come back unharmed in
// the mail's subject.
const QString kUserText = QStringLiteral("冷库1");

// One delivered mail as the SMTP server wrote it down. names, charsets and contents run in
// parallel: entry i of each belongs to attachment i.
struct Mail {
    QString mailFrom, subject, body, user; // user: who logged in, "" for nobody
    bool tls = false;                      // the mail came over an encrypted connection
    QStringList rcptTos, names, charsets;
    QList<QByteArray> contents;
};

// A file that cannot be opened reads as empty, so a missing log simply yields no commands or
// calls. A test that has to tell missing from empty cannot use this.
QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The mails smtp_server.py delivered into dir, in the order they came.
QList<Mail> mailsIn(const QDir &dir) {
    QList<Mail> out;
    // Sorting by file name is what gives the order of arrival, and the tests that check got[0] and
    // got[1] depend on it.
    for (const QString &f : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        const QJsonObject o = QJsonDocument::fromJson(readFile(dir.filePath(f))).object();
        Mail m;
        m.mailFrom = o["mail_from"].toString();
        m.subject = o["subject"].toString();
        m.body = o["body"].toString().trimmed();
        m.user = o["user"].toString();
        m.tls = o["tls"].toBool();
        for (const auto &r : o["rcpt_tos"].toArray())
            m.rcptTos << r.toString();
        // Each attachment adds to all three lists, with an empty string for a field the JSON
        // lacks, so the lists keep the same length.
        for (const auto &a : o["attachments"].toArray()) {
            m.names << a.toObject()["filename"].toString();
            m.charsets << a.toObject()["charset"].toString();
            m.contents << QByteArray::fromBase64(a.toObject()["data"].toString().toLatin1());
        }
        out << m;
    }
    return out;
}

// Runs openssl inside dir, so the bare file names in args are files there. Its error output goes
// to the test's own. The result is true only for a normal end with code 0 within 60 seconds.
bool openssl(const QDir &dir, const QStringList &args) {
    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("openssl"), args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Certificates made with openssl for this run: an authority the mailer is told to trust (through
// TAMSEL_SMTP_CAFILE), a server certificate it signed for 127.0.0.1, one it signed for another name,
// and one for 127.0.0.1 that signs itself.
struct Certificates {
    QTemporaryDir dir;
    QString ca() const { return dir.filePath(QStringLiteral("ca.crt")); }
    QStringList pair(const char *name) const {
        return {dir.filePath(QLatin1String(name) + ".crt"), dir.filePath(QLatin1String(name) + ".key")};
    }
    // Builds everything in order and stops at the first failure. The authority has to come first,
    // because signedBy() signs with the ca.crt and ca.key it leaves in the folder.
    bool make() {
        const QDir d(dir.path());
        // Elliptic curve keys are quick to generate, and -nodes leaves the key files without a
        // passphrase, so the server can load them unattended.
        const QStringList key{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
        // Takes three steps: write the extension file, make a key and a signing request, then let
        // the authority sign the request. altNames decides which host the certificate is valid
        // for.
        auto signedBy = [&](const char *name, const QString &altNames) {
            QFile ext(d.filePath(QLatin1String(name) + ".ext"));
            if (!ext.open(QIODevice::WriteOnly))
                return false;
            ext.write("subjectAltName=" + altNames.toLatin1() +
                      "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
            // Closing flushes the text to disk. openssl is another process and could otherwise
            // read an empty or partial file.
            ext.close();
            const QString n = QLatin1String(name);
            // The extensions are given again when signing, since openssl x509 does not take them
            // over from the request by default. The serial is a hash of the name, which spares a
            // serial file.
            return openssl(d,
                           QStringList{"req"} + key +
                               QStringList{"-keyout", n + ".key", "-out", n + ".csr", "-subj", "/CN=" + n}) &&
                   openssl(d, {"x509", "-req", "-in", n + ".csr", "-CA", "ca.crt", "-CAkey", "ca.key",
                               "-set_serial", QString::number(qHash(n)), "-days", "2", "-out", n + ".crt",
                               "-extfile", n + ".ext"});
        };
        // The authority may only sign certificates and revocation lists. The last step below makes
        // a certificate with the right address but no authority behind it, so only its trust can
        // fail, not its name.
        return openssl(d,
                       QStringList{"req", "-x509"} + key +
                           QStringList{"-keyout", "ca.key", "-out", "ca.crt", "-days", "2", "-subj",
                                       "/CN=Tamsel Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
                                       "-addext", "keyUsage=critical,keyCertSign,cRLSign"}) &&
               signedBy("server", QStringLiteral("IP:127.0.0.1,DNS:localhost")) &&
               signedBy("othername", QStringLiteral("DNS:mail.example.org")) &&
               openssl(d,
                       QStringList{"req", "-x509"} + key +
                           QStringList{"-keyout", "selfsigned.key", "-out", "selfsigned.crt", "-days", "2",
                                       "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    }
};

// A real SMTP server of its own (smtp_server.py): plain, STARTTLS or TLS, with or without a login
// that it requires. Stopped when it goes.
class SmtpServer {
public:
    // Starts the server on its own folder and blocks until it prints its port as the first line of
    // output. If it cannot start, ends early or stays silent for 30 seconds, port is left empty,
    // which the tests check first.
    explicit SmtpServer(const QStringList &options) {
        proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proc.start(QStringLiteral("/usr/bin/python3"),
                   QStringList{QStringLiteral(TAMSEL_SMTP_SERVER), dir.path()} + options);
        // waitForReadyRead() may return with half a line, hence the loop until canReadLine().
        // waitForStarted(-1) returns at once for a running process and false for one that is not,
        // so a server that died ends the loop.
        while (proc.waitForStarted(-1) && !proc.canReadLine() && proc.waitForReadyRead(30000)) {
        }
        port = QString::fromLatin1(proc.readLine()).trimmed();
    }
    // Closing the server's input asks it to end. After 30 seconds it is killed, and the last wait
    // collects it, so that QProcess is not destroyed while its process still runs.
    ~SmtpServer() {
        proc.closeWriteChannel();
        if (!proc.waitForFinished(30000))
            proc.kill();
        proc.waitForFinished();
    }
    QList<Mail> mails() const { return mailsIn(QDir(dir.path())); }
    // Every command the server was given, as "NAME/tls" or "NAME/plain".
    QStringList commands() const {
        QStringList out;
        // The log holds one JSON object per line. Its final newline leaves an empty last piece,
        // which is skipped.
        for (const QByteArray &line : readFile(dir.filePath(QStringLiteral("commands.jsonl"))).split('\n'))
            if (!line.isEmpty()) {
                const QJsonObject o = QJsonDocument::fromJson(line).object();
                out << o["command"].toString() + (o["tls"].toBool() ? "/tls" : "/plain");
            }
        return out;
    }
    QString port; // "" when it did not start

private:
    // Declared before proc and so destroyed after it: the server's folder outlives the process
    // object that uses it.
    QTemporaryDir dir;
    QProcess proc;
};

class MailRun : public ::testing::Test {
protected:
    // Runs once for all tests of the fixture. QApplication keeps references to argc and argv, so
    // these have to be static and outlive this function.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "test_settings_mail";
        static char *argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
        mytamsel::setLanguage(QStringLiteral("en"));
        // Remembered before a test can unset the variable. SetUp() puts it back from here.
        driverPort = qgetenv("TAMSEL_SMTP_PORT");
        certificates = std::make_unique<Certificates>();
        // Only recorded, not asserted: tests that need no certificate can still run when openssl
        // fails, and those that present one check this flag first.
        madeCertificates = certificates->make();
    }
    static void TearDownTestSuite() {
        // Removes the folder with the keys now, not when static objects are destroyed after main()
        // has ended.
        certificates.reset();
        delete app;
    }

    // Brings back all that a test may have changed outside the process or in its environment:
    // settings, variables, delivered mails and the stored password. One test also calls it again
    // between its cases.
    void SetUp() override {
        // Has to stay first, as it returns before anything is deleted. With the variable empty,
        // QDir would mean the current folder, and clearMails() would remove the JSON files there,
        // after the settings had been cleared.
        ASSERT_FALSE(qEnvironmentVariable("TAMSEL_TEST_MAILDIR").isEmpty()) << "run through mail_driver.py";
        QSettings(QStringLiteral("Tamsel"), QStringLiteral("Tamsel")).clear();
        qunsetenv("TAMSEL_MAILER");
        qputenv("TAMSEL_SMTP_PORT", driverPort); // the driver's plain server, unless a test chooses
        qunsetenv("TAMSEL_SMTP_CAFILE");
        clearMails();
        ASSERT_TRUE(storeMailPassword(kPassword));
        // Server, subject, sender, one recipient and the password make a complete set. Port and
        // security are left unset, which is the state of an older installation that some tests
        // depend on.
        setSetting(keys::tamselsmtpsvr, QStringLiteral("127.0.0.1"));
        setSetting(keys::tamselsubject, QStringLiteral("Report"));
        setSetting(keys::tamselsend, kSender);
        setRecipients({QStringLiteral("to@example.org")});

        // Zeroing first also ends the user text: the copy below brings no terminator of its own.
        // In GBK the text takes 5 bytes, two for each of the two Chinese characters and one for
        // the digit.
        std::memset(&src.status, 0, sizeof src.status);
        src.status.product_type[1] = 41;
        const QByteArray user = toGBK(kUserText);
        std::memcpy(src.status.userinf, user.constData(), size_t(user.size()));
        src.dev.data_number = 1;
        src.dev.year = 2026;
        src.dev.mon = 12;
        src.dev.day = 18;
        src.dev.hour = 8;
        src.dev.recordinterval = 60;
        src.dev.havehumi = 1;
        // Three records, with temperatures 215, 216, 217 and humidities 500, 501, 502. The counts
        // have to match the number of values the loop fills in.
        src.dev.iDowntempCount = src.dev.iDownhumiCount = 3;
        for (int i = 0; i < 3; ++i) {
            src.dev.temp[i] = int16_t(215 + i);
            src.dev.humi[i] = int16_t(500 + i);
        }
        src.datePattern = QStringLiteral("yyyy-MM-dd HH:mm:ss");
        in.txtFile = work.filePath(QStringLiteral("Text1.txt"));
        in.xlsFile = work.filePath(QStringLiteral("Text1.xls"));
        in.pdfFile = work.filePath(QStringLiteral("Text1.pdf"));
        src.tmpplotFile = work.filePath(QStringLiteral("tmpplot.png"));
        // Each report starts out as "old " and its own path, so a test can see from the content
        // whether a run rewrote the file or left it alone.
        for (const QString &f : {in.txtFile, in.xlsFile, in.pdfFile})
            writeFile(f, "old " + f.toUtf8());
    }

    // A failed ASSERT returns only from this function. The calling test is marked as failed but
    // goes on.
    static void writeFile(const QString &path, const QByteArray &bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // Writes all five slots, blanking those beyond the list, so no recipient of an earlier case
    // stays behind. An empty string inside the list makes a gap between used slots.
    static void setRecipients(const QStringList &slotList) {
        for (int i = 0; i < 5; ++i)
            setSetting(keys::tamselrecv[i], i < slotList.size() ? slotList.at(i) : QString());
    }
    // Turns all five options off before turning on those named, so the cases of one test do not
    // add up.
    static void setFlags(std::initializer_list<const char *> on) {
        for (const char *k :
             {keys::myTxt, keys::myExcel, keys::mypdf, keys::myTimeSubject, keys::myUserSubject})
            setSetting(k, QStringLiteral("0"));
        for (const char *k : on)
            setSetting(k, QStringLiteral("1"));
    }

    static QDir maildir() { return QDir(qEnvironmentVariable("TAMSEL_TEST_MAILDIR")); }
    static void clearMails() {
        for (const QString &f : maildir().entryList({QStringLiteral("*.json")}, QDir::Files))
            maildir().remove(f);
    }
    static QList<Mail> mails() { return mailsIn(maildir()); }

    // Mail goes to the port and security stored in the settings, with the test authority trusted.
    static void chooseConnection(MailSecurity security, const QString &port) {
        // While this variable is set it decides the port, so it has to go before the stored one
        // can count.
        qunsetenv("TAMSEL_SMTP_PORT");
        qputenv("TAMSEL_SMTP_CAFILE", certificates->ca().toUtf8());
        storeMailConnection({port, security});
    }
    // Gives the option followed by the certificate and its key, for example --tls, server.crt,
    // server.key. The default certificate is the one valid for 127.0.0.1.
    static QStringList serverTls(const char *how, const char *certificate = "server") {
        return QStringList{QLatin1String(how)} + certificates->pair(certificate);
    }
    static QStringList login(const QString &password) { return {"--auth", "lab", password}; }

    // Runs the mail run on this thread and records what it posts.
    bool run() {
        // Events are cleared for each run, but sending and strMailMsg keep their values, so a test
        // can set them beforehand and see whether the run changed them.
        events.clear();
        MailRunHooks hooks;
        // The two hooks record differently: "20" was posted and left, "15!" was posted and waited
        // for. The tests compare the exact text, so they also check which hook was used.
        hooks.postEvent = [this](UiEvent e) { events << eventCode(e); };
        hooks.postEventAndWait = [this](UiEvent e) { events << eventCode(e) + QStringLiteral("!"); };
        hooks.bMailSending = &sending;
        hooks.strMailMsg = &strMailMsg;
        // Built anew for each run, so what a test changed in src since the last run is taken in.
        in.report = reportInput(dataSetOf(src.status, src.dev), src.datePattern, src.tmpplotFile);
        return sendmailthread(in, hooks);
    }

    // Puts a script in the mailer's place that sends nothing but logs how it was called, and
    // returns the path of that log. A recipient containing "refused" makes it end with code 1, as
    // for a failed mail.
    QString fakeMailer() {
        const QString path = work.filePath(QStringLiteral("fake-mailer.py"));
        // argv[5] is the recipient, after the script, login, server, port and sender. The
        // environment is read from /proc because Python may add to os.environ at startup, while
        // /proc shows what the caller passed. The input is logged in hex so any bytes survive
        // JSON.
        writeFile(path, R"(import json, os, sys
here = os.path.dirname(os.path.abspath(__file__))
try:
    env = [e.decode() for e in open("/proc/self/environ", "rb").read().split(b"\0") if e]
except OSError:
    env = ["%s=%s" % kv for kv in os.environ.items()]
data = sys.stdin.buffer.read()
with open(os.path.join(here, "calls.jsonl"), "a") as f:
    f.write(json.dumps({"argv": sys.argv, "env": sorted(env), "stdin": data.hex(),
                        "exe": sys.executable}) + "\n")
sys.exit(1 if "refused" in sys.argv[5] else 0)
)");
        // The script appends to its log, so calls left from before would be counted with the new
        // ones.
        QFile::remove(work.filePath(QStringLiteral("calls.jsonl")));
        qputenv("TAMSEL_MAILER", path.toUtf8());
        return work.filePath(QStringLiteral("calls.jsonl"));
    }
    static QList<QJsonObject> calls(const QString &file) {
        QList<QJsonObject> out;
        for (const QByteArray &line : readFile(file).split('\n'))
            if (!line.isEmpty())
                out << QJsonDocument::fromJson(line).object();
        return out;
    }

    static inline QApplication *app = nullptr;
    static inline QByteArray driverPort;
    static inline std::unique_ptr<Certificates> certificates;
    static inline bool madeCertificates = false;
    // Has to be declared before work, whose initializer asks for its path. It is a new folder for
    // each test.
    QTemporaryDir tmp;
    QDir work{tmp.path()};
    // What is on show when the run starts; run() takes the reports' input of it.
    struct {
        status_response status{};
        tamseldevice dev{tamseldevice::WorkingCopy{}};
        QString datePattern, tmpplotFile;
    } src;
    MailRunInput in;
    QStringList events;
    std::atomic<bool> sending{false};
    QString strMailMsg;
};
} // namespace

TEST_F(MailRun, CredentialStoreRoundTripAndOldValueMoved) {
    bool available = false;
    EXPECT_EQ(readMailPassword(&available), kPassword);
    EXPECT_TRUE(available);
    EXPECT_FALSE(hasSetting(keys::tamselmailpass));

    // An earlier installation kept it in the settings store: it moves over once.
    ASSERT_TRUE(removeMailPassword());
    // With nothing in either place the read gives an empty string and does not fall back to an
    // earlier value.
    EXPECT_EQ(readMailPassword(&available), QString());
    setSetting(keys::tamselmailpass, kOldPassword);
    // This read does the moving. The settings entry is then gone, so the read after it can only be
    // answered by the credential store.
    EXPECT_EQ(readMailPassword(&available), kOldPassword);
    EXPECT_FALSE(hasSetting(keys::tamselmailpass));
    EXPECT_EQ(readMailPassword(&available), kOldPassword);

    // The mail run reads it on a thread of its own (the store answers through the main thread).
    QString fromThread;
    QThread *t = QThread::create([&] { fromThread = readMailPassword(); });
    t->start();
    // A plain wait() would block the main thread the read depends on, and neither would go on.
    // Waiting 10 ms at a time leaves room to handle events in between.
    while (!t->wait(10))
        QApplication::processEvents();
    delete t;
    EXPECT_EQ(fromThread, kOldPassword);
}

TEST_F(MailRun, SubjectAndAttachmentOptions) {
    const QString time = QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d");
    // The brackets hold a space, the time, a space, the user text and a space, with an unused part
    // left empty. So no option gives three spaces, the time alone leaves two after it, and the
    // user text alone has two before it.
    const struct {
        std::initializer_list<const char *> on;
        QString subject; // a pattern
        QStringList names;
    } cases[] = {
        {{}, QStringLiteral("Report\\(   \\)"), {}},
        {{keys::myTimeSubject, keys::myTxt}, QStringLiteral("Report\\( %1  \\)").arg(time), {"Text1.txt"}},
        {{keys::myUserSubject, keys::myTxt, keys::myExcel, keys::mypdf},
         QStringLiteral("Report\\(  冷库1 \\)"),
         {"Text1.txt", "Text1.xls", "Text1.pdf"}},
        {{keys::myTimeSubject, keys::myUserSubject, keys::mypdf},
         QStringLiteral("Report\\( %1 冷库1 \\)").arg(time),
         {"Text1.pdf"}},
    };
    for (const auto &c : cases) {
        clearMails();
        setFlags(c.on);
        ASSERT_TRUE(run());
        // One waited event and no other is how a run that got past its settings check ends.
        EXPECT_EQ(events, QStringList{"15!"});
        EXPECT_TRUE(sending); // cleared by the dispatcher on "15"
        EXPECT_EQ(strMailMsg, msgf("msg135", {QStringLiteral("to@example.org")}));
        const QList<Mail> got = mails();
        ASSERT_EQ(got.size(), 1) << c.subject.toStdString();
        EXPECT_EQ(got[0].rcptTos, QStringList{"to@example.org"});
        EXPECT_EQ(got[0].mailFrom, kSender);
        // The time in the subject is the moment of the run, so it is matched by shape and not by
        // value. The anchors make sure nothing stands before or after.
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("^%1$").arg(c.subject)).match(got[0].subject).hasMatch())
            << got[0].subject.toStdString();
        EXPECT_EQ(got[0].names, c.names);
        // Bounded by both lists, so a mismatch in their lengths shows up as a failed check and not
        // as an index out of range.
        for (int i = 0; i < got[0].names.size() && i < got[0].contents.size(); ++i)
            EXPECT_EQ(got[0].contents[i], readFile(work.filePath(got[0].names[i])))
                << got[0].names[i].toStdString();
    }
    // The text report was rewritten for the mail; the PDF report is attached as it was.
    const ReportData probe{&src.status, &src.dev, src.datePattern, src.tmpplotFile};
    // Writes the same data directly with the report function. Equal bytes show that the run
    // replaced the old text with a report of the current data.
    ASSERT_TRUE(writeTextReport(probe, work.filePath(QStringLiteral("probe.txt"))));
    EXPECT_EQ(readFile(in.txtFile), readFile(work.filePath(QStringLiteral("probe.txt"))));
    ASSERT_TRUE(writeExcelReport(probe, work.filePath(QStringLiteral("probe.xls"))));
    EXPECT_TRUE(readFile(in.xlsFile).startsWith("\xD0\xCF\x11\xE0")); // a compound file, rewritten
    EXPECT_EQ(readFile(in.pdfFile), "old " + in.pdfFile.toUtf8());
}

// A report that cannot be written is never replaced by the file an earlier run left there: the mail
// is not sent, and the run says why.
TEST_F(MailRun, AReportThatCannotBeWrittenStopsTheMailInsteadOfSendingAnOldOne) {
    setFlags({keys::myTxt, keys::mypdf});
    // 65536 bytes over 16000 records leaves about 4 bytes each, far too little for a line with a
    // date, so writing has to fail partway.
    src.dev.iDowntempCount = src.dev.iDownhumiCount = 16000; // a report larger than the file may grow
    for (int i = 0; i < 16000; ++i)
        src.dev.temp[i] = src.dev.humi[i] = int16_t(i % 500);
    {
        // The limit lives only in this block, so the checks and the second run below can write
        // files again.
        const FileSizeLimit limit(64 * 1024);
        ASSERT_TRUE(limit.set());
        run();
    }
    EXPECT_TRUE(mails().isEmpty());
    EXPECT_EQ(strMailMsg, msgf("msg217", {in.txtFile}));
    EXPECT_EQ(events, QStringList{"15!"}); // the run still ends, so the window says so
    // The failed attempt leaves the earlier file whole, neither cut off nor half overwritten.
    EXPECT_EQ(readFile(in.txtFile), "old " + in.txtFile.toUtf8());

    // The PDF report is gone when writing it after the download failed: nothing goes out without it.
    src.dev.iDowntempCount = src.dev.iDownhumiCount = 3;
    // With three records the text report can be written again, so the missing PDF is the only
    // obstacle left. The run attaches that file but does not make it.
    QFile::remove(in.pdfFile);
    run();
    EXPECT_TRUE(mails().isEmpty());
    EXPECT_EQ(strMailMsg, msgf("msg217", {in.pdfFile}));
}

TEST_F(MailRun, SecondOfThreeRefusedAndEmptySlotSkipped) {
    setFlags({keys::myTxt});
    // Covers three things at once: a gap in the middle, a refusal after a success and a recipient
    // after the refusal. One failure must not end the run.
    setRecipients({"one@example.org", "", "refused@example.org", "three@example.org", ""});
    ASSERT_TRUE(run());
    const QList<Mail> got = mails();
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0].rcptTos, QStringList{"one@example.org"});
    EXPECT_EQ(got[1].rcptTos, QStringList{"three@example.org"});
    // The message grows in the order of the slots. A refused recipient has a second line with the
    // reason, and the empty slot leaves no trace.
    EXPECT_EQ(strMailMsg, msgf("msg135", {"one@example.org"}) + msgf("msg134", {"refused@example.org"}) +
                              msg("msg454") + "\n" + msgf("msg135", {"three@example.org"}));
}

TEST_F(MailRun, IncompleteSettingsPostTwentyAndSendNothing) {
    // Each entry takes away one thing a run cannot do without: the server, the subject, every
    // recipient or the password.
    const std::function<void()> gaps[] = {
        [] { setSetting(keys::tamselsmtpsvr, QString()); },
        [] { removeSetting(keys::tamselsubject); },
        [] {
            setRecipients({"", "", "", "", ""});
        },
        [] { removeMailPassword(); },
    };
    for (const auto &gap : gaps) {
        // Restores complete settings first, so each pass has exactly one gap and a failure points
        // to it.
        SetUp();
        gap();
        // Given a value so that the check below can tell a message cleared by the run from one
        // that was empty anyway.
        strMailMsg = QStringLiteral("last run");
        sending = true; // set when the run was started; the failed check clears it
        EXPECT_FALSE(run());
        EXPECT_EQ(events, QStringList{"20"});
        EXPECT_FALSE(sending);
        EXPECT_EQ(strMailMsg, QString());
        EXPECT_TRUE(readFile(in.txtFile).startsWith("old ")); // no report written
    }
    EXPECT_TRUE(mails().isEmpty());
}

TEST_F(MailRun, MailerCallContract) {
    // A server stored and no security: an installation from before, whose calls stay as they were.
    const QString log = fakeMailer();
    setFlags({keys::myTxt, keys::myExcel});
    setRecipients({"one@example.org", "refused@example.org", "three@example.org"});
    ASSERT_TRUE(run());
    const QList<QJsonObject> got = calls(log);
    // The mailer is started once per recipient, not once with a list, which is why one refusal can
    // be told from the others.
    ASSERT_EQ(got.size(), 3);
    const QStringList order{"one@example.org", "refused@example.org", "three@example.org"};
    for (int i = 0; i < 3; ++i) {
        QStringList argv;
        for (const auto &a : got[i]["argv"].toArray())
            argv << a.toString();
        // The order of the arguments is the contract with the mailer script. Attachments come last
        // because their number varies. The subject has both options off, hence the three spaces.
        EXPECT_EQ(argv, QStringList({mailerScriptPath(), "lab", "127.0.0.1", QString(driverPort), kSender,
                                     order[i], "Report(   )", " ", in.txtFile, in.xlsFile}));
        QStringList env;
        for (const auto &e : got[i]["env"].toArray())
            env << e.toString();
        // The script sorts the entries, so the lists can be compared directly. The match is exact:
        // the variables this test process has set for itself, such as TAMSEL_SMTP_PORT, do not
        // reach the mailer.
        EXPECT_EQ(env, QStringList({"PATH=/bin:/usr/bin:/usr/local/bin", "PYTHONPATH="}));
        // The password is the first line of the input and the mail's text follows. That way it
        // appears neither in the arguments nor in the environment, where other processes might see
        // it.
        EXPECT_EQ(QByteArray::fromHex(got[i]["stdin"].toString().toLatin1()),
                  (kPassword + "\nDescription").toUtf8());
        // Both paths are resolved first, since the interpreter may be reached through a symbolic
        // link.
        EXPECT_EQ(QFileInfo(got[i]["exe"].toString()).canonicalFilePath(),
                  QFileInfo(mailerInterpreter()).canonicalFilePath());
    }
    EXPECT_EQ(strMailMsg,
              msgf("msg135", {order[0]}) + msgf("msg134", {order[1]}) + msgf("msg135", {order[2]}));
    EXPECT_TRUE(mails().isEmpty());

    // A chosen port and security: the stored port, and beside the two variables the security and the
    // authority the test trusts.
    QFile::remove(log);
    chooseConnection(MailSecurity::Tls, QStringLiteral("2465"));
    setRecipients({"one@example.org"});
    ASSERT_TRUE(run());
    const QList<QJsonObject> chosen = calls(log);
    ASSERT_EQ(chosen.size(), 1);
    // Index 3 is the port. It was the driver's port in the calls above and is now the stored one,
    // with TAMSEL_SMTP_PORT unset.
    EXPECT_EQ(chosen[0]["argv"].toArray().at(3).toString(), QStringLiteral("2465"));
    QStringList env;
    for (const auto &e : chosen[0]["env"].toArray())
        env << e.toString();
    EXPECT_EQ(env, QStringList({"PATH=/bin:/usr/bin:/usr/local/bin", "PYTHONPATH=",
                                "TAMSEL_SMTP_CAFILE=" + certificates->ca(), "TAMSEL_SMTP_SECURITY=tls"}));
}

TEST_F(MailRun, MailCommandsCheckConfirmAndRefuseWhileRunning) {
    const QString log = fakeMailer();
    setFlags({keys::myUserSubject});
    status_response status = src.status;
    tamseldevice dev = src.dev;
    FakeShell shell;
    DataSetHolder sets;
    // Puts the current status and dev on show as a data set. It is called again after each change
    // to either of them.
    const auto show = [&] { sets.show(dataSetOf(status, dev)); };
    show();
    AppContext ctx;
    ctx.shell = &shell;
    ctx.status100 = &status;
    ctx.dataSets = &sets;
    ctx.txtFile = in.txtFile;
    ctx.xlsFile = in.xlsFile;
    ctx.pdfFile = in.pdfFile;
    QStringList sheets;
    shell.onSheet = [&](const QString &m, const QString &i) { sheets << m + "|" + i; };
    // Only records the question and never calls the function it is given, so the test has to start
    // the run itself further down.
    shell.onConfirm = [&](Confirmation c, const QString &m, const QString &i, const std::function<void()> &) {
        sheets << QString::number(static_cast<int>(c)) + "|" + m + "|" + i;
    };
    // These hold the run at its last event: reached tells the test that it got there, and release
    // keeps it there until a second start has been tried.
    QSemaphore reached, release;
    shell.onPost = [&](UiEvent e) { sheets << "posted " + eventCode(e); };
    shell.onPostAndWait = [&](UiEvent e) {
        sheets << "waited " + eventCode(e);
        reached.release();
        release.acquire();
    };
    MailCommands commands(ctx);

    const QString title = msg("Toolbar12");
    commands.mymailaction(); // no data loaded
    ctx.bHaveData = true;
    dev.data_number = 0;
    show();
    commands.mymailaction(); // loaded but empty
    dev.data_number = 1;
    show();
    commands.mymailaction();
    EXPECT_EQ(sheets, QStringList({title + "|" + msg("msg006"), title + "|" + msg("msg006"),
                                   "7|" + title + "|" + msg("msg051")}));
    // Only the third attempt, with data loaded and at least one record, gets as far as the
    // question. The first two end in the same notice.
    EXPECT_EQ(ctx.alertconxt, Confirmation::MailNotice);

    sheets.clear();
    commands.start_send_mail_thread();
    EXPECT_TRUE(ctx.work.mailing()) << "busy before the run's settings check, which may wait";
    // Changed right after the start. If the run read the live status, "changed" would turn up in
    // the subject checked at the end.
    std::memset(status.userinf, 0, sizeof status.userinf); // the run works on its own copy
    std::memcpy(status.userinf, "changed", 7);
    show();
    // Up to 3000 rounds of 10 ms, about 30 seconds. Events have to be handled meanwhile, because
    // the run reads its password through this thread.
    for (int i = 0; i < 3000 && !reached.tryAcquire(1, 10); ++i)
        QApplication::processEvents();
    ASSERT_TRUE(ctx.work.mailing());
    // The run is held at its final event and still counts as mailing, so this start is refused
    // with a notice and no question is asked.
    commands.mymailaction();
    // Has to come before the wait, as the held run could not finish otherwise.
    release.release();
    EXPECT_TRUE(commands.waitForMailRun(30000));
    EXPECT_EQ(sheets, QStringList({"waited 15", title + "|" + msg("msg053")}));
    EXPECT_EQ(ctx.strMailMsg, msgf("msg135", {"to@example.org"}));
    const QList<QJsonObject> got = calls(log);
    ASSERT_EQ(got.size(), 1);
    // Argument 6 is the subject. It still has the user text from the time of the start.
    EXPECT_EQ(got[0]["argv"].toArray().at(6).toString(), QStringLiteral("Report(  冷库1 )"));
}

TEST_F(MailRun, MailerEncodesNamesAndReportsFailures) {
    const QString report = work.filePath(QStringLiteral("温度报告.txt"));
    // A non-ASCII file name and UTF-8 content that ends in the Chinese character E6 B8 A9. The
    // name and the bytes, including the CRLF, have to arrive unchanged.
    writeFile(report, "line 1\r\n\xE6\xB8\xA9");
    EXPECT_TRUE(sendEmail("x@example.org", "主题 ü", {report, in.pdfFile}, kPassword, "lab", "127.0.0.1",
                          QString(driverPort), kSender, " ", MailSecurity::WhenOffered)
                    .sent);
    const QList<Mail> got = mails();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].subject, QStringLiteral("主题 ü"));
    EXPECT_EQ(got[0].names, QStringList({"温度报告.txt", "Text1.pdf"}));
    EXPECT_EQ(got[0].contents, QList<QByteArray>({readFile(report), readFile(in.pdfFile)}));
    EXPECT_EQ(got[0].charsets, QStringList({"utf-8", ""})); // the text report says how to read it
}

TEST_F(MailRun, TestMailFromTheWindowUsesTheTypedValues) {
    // No stored recipient is left, so any mail that arrives went to an address from the window's
    // list.
    setRecipients({});
    mySysSettingsController dlg;
    dlg.nsMutaryOfDataObject = {myEmailAddressObject(QStringLiteral("a@example.org")),
                                myEmailAddressObject(QStringLiteral("refused@example.org")),
                                myEmailAddressObject(QStringLiteral("b@example.org"))};
    dlg.mySmtpSvr->setText(QStringLiteral("127.0.0.1"));
    dlg.mySenderBox->setText(QStringLiteral("tester@example.org"));
    dlg.myBoxPass->setText(kPassword);
    dlg.mySubject->setText(QStringLiteral("测试 subject"));
    dlg.myTxtBox->setChecked(true); // attachments are not part of the test mail
    dlg.mySendTestMail();
    QMessageBox *sheet = nullptr;
    // Looks among the window's message boxes for the one on show, since a hidden one would carry
    // other text.
    for (QMessageBox *b : dlg.findChildren<QMessageBox *>())
        if (b->isVisible())
            sheet = b;
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->text(), msg("msg133"));
    EXPECT_EQ(sheet->informativeText(), msgf("msg135", {"a@example.org"}) +
                                            msgf("msg134", {"refused@example.org"}) + msg("msg454") + "\n" +
                                            msgf("msg135", {"b@example.org"}));
    const QList<Mail> got = mails();
    ASSERT_EQ(got.size(), 2);
    for (const Mail &m : got) {
        EXPECT_EQ(m.subject, QStringLiteral("测试 subject"));
        EXPECT_EQ(m.mailFrom, QStringLiteral("tester@example.org"));
        EXPECT_EQ(m.body, msg("msg136"));
        EXPECT_TRUE(m.names.isEmpty());
    }
    // Fails only if a stored subject differs from the one SetUp wrote, which would mean that
    // sending a test mail had saved the typed subject.
    EXPECT_FALSE(hasSetting(keys::tamselsubject) &&
                 settingValue(keys::tamselsubject) != QLatin1String("Report"));
}

// The chosen security reaches the server as chosen: STARTTLS before anything but EHLO, TLS from the first
// byte, each with the login over it; plain text only when chosen, even from a server offering STARTTLS.
TEST_F(MailRun, ChosenSecurityIsWhatTheServerSees) {
    ASSERT_TRUE(madeCertificates);
    setFlags({keys::myTxt});
    // With STARTTLS the client greets twice, because what the server said before encryption no
    // longer counts. AUTH is missing from the plain case because its server is started without a
    // login.
    const struct {
        MailSecurity security;
        QStringList server;
        QStringList commands;
    } cases[] = {
        {MailSecurity::StartTls,
         serverTls("--starttls") + login(kPassword),
         {"EHLO/plain", "STARTTLS/plain", "EHLO/tls", "AUTH/tls", "MAIL/tls", "RCPT/tls", "DATA/tls",
          "QUIT/tls"}},
        {MailSecurity::Tls,
         serverTls("--tls") + login(kPassword),
         {"EHLO/tls", "AUTH/tls", "MAIL/tls", "RCPT/tls", "DATA/tls", "QUIT/tls"}},
        {MailSecurity::Plain,
         serverTls("--starttls"),
         {"EHLO/plain", "MAIL/plain", "RCPT/plain", "DATA/plain", "QUIT/plain"}},
    };
    for (const auto &c : cases) {
        const std::string what = securityToken(c.security).toStdString();
        // A new server for each case, gone at the end of the pass, so its mails and commands
        // belong to this case alone.
        SmtpServer server(c.server);
        ASSERT_FALSE(server.port.isEmpty()) << what;
        chooseConnection(c.security, server.port);
        ASSERT_TRUE(run()) << what;
        EXPECT_EQ(strMailMsg, msgf("msg135", {QStringLiteral("to@example.org")})) << what;
        const QList<Mail> got = server.mails();
        ASSERT_EQ(got.size(), 1) << what;
        EXPECT_EQ(got[0].tls, c.security != MailSecurity::Plain) << what;
        EXPECT_EQ(got[0].user, c.security != MailSecurity::Plain ? QStringLiteral("lab") : QString()) << what;
        EXPECT_EQ(got[0].names, QStringList{"Text1.txt"}) << what;
        EXPECT_EQ(got[0].contents.value(0), readFile(in.txtFile)) << what;
        // Joined into one string so that a failure prints both whole sequences side by side.
        EXPECT_EQ(server.commands().join(' ').toStdString(), c.commands.join(' ').toStdString()) << what;
    }
    EXPECT_TRUE(mails().isEmpty()); // nothing went to the driver's server
}

// STARTTLS chosen and not offered: refused before the sender, the login or the mail is given, never
// sent in plain text instead, and the window says why.
TEST_F(MailRun, StartTlsNotOfferedIsRefusedWithNothingSentInPlainText) {
    SmtpServer server(login(kPassword)); // offers a login without TLS
    ASSERT_FALSE(server.port.isEmpty());
    chooseConnection(MailSecurity::StartTls, server.port);
    setFlags({keys::myTxt});
    // True although the mail is refused: the result tells that the settings check passed and the
    // run took place, while the outcome for each recipient is in strMailMsg.
    ASSERT_TRUE(run());
    EXPECT_EQ(events, QStringList{"15!"});
    EXPECT_EQ(strMailMsg, msgf("msg134", {QStringLiteral("to@example.org")}) + msg("msg452") + "\n");
    EXPECT_TRUE(server.mails().isEmpty());
    // The client leaves right after the greeting shows no STARTTLS. Neither AUTH nor MAIL is seen,
    // so the password and the addresses were not given.
    EXPECT_EQ(server.commands().join(' ').toStdString(), "EHLO/plain QUIT/plain");
}

// A certificate that cannot be verified, over STARTTLS or TLS: refused with its reason before anything
// is said over the connection.
TEST_F(MailRun, CertificateThatCannotBeVerifiedIsRefused) {
    ASSERT_TRUE(madeCertificates);
    // The two certificates fail for opposite reasons: selfsigned has the right address but no
    // trusted authority, othername has the trusted authority but another host's name. Both checks
    // are needed to refuse both.
    const struct {
        MailSecurity security;
        const char *how, *certificate;
    } cases[] = {
        {MailSecurity::StartTls, "--starttls", "selfsigned"},
        {MailSecurity::StartTls, "--starttls", "othername"},
        {MailSecurity::Tls, "--tls", "selfsigned"},
        {MailSecurity::Tls, "--tls", "othername"},
        // The authority of old mails kept its check too.
        {MailSecurity::WhenOffered, "--starttls", "selfsigned"},
    };
    for (const auto &c : cases) {
        const std::string what = c.how + std::string(" ") + c.certificate;
        // The server wants a login, so a client that went on regardless would show up with an AUTH
        // command.
        SmtpServer server(serverTls(c.how, c.certificate) + login(kPassword));
        ASSERT_FALSE(server.port.isEmpty()) << what;
        chooseConnection(c.security, server.port);
        const MailOutcome outcome = sendEmail("to@example.org", "s", {}, kPassword, "lab", "127.0.0.1",
                                              mailPort(server.port), kSender, " ", c.security);
        EXPECT_FALSE(outcome.sent) << what;
        EXPECT_EQ(outcome.failure, MailFailure::Certificate) << what;
        EXPECT_TRUE(server.mails().isEmpty()) << what;
        // Only the two commands that come before the handshake are allowed. With TLS from the
        // first byte even those would be logged as encrypted, so there the list has to be empty.
        for (const QString &command : server.commands())
            EXPECT_TRUE(command == "EHLO/plain" || command == "STARTTLS/plain")
                << what << " " << command.toStdString();
    }
}

// Each way a mail can fail says why, in the result line under the recipient's.
TEST_F(MailRun, AFailingServerGivesItsReason) {
    ASSERT_TRUE(madeCertificates);
    const QString nobody = QStringLiteral("1"); // nothing listens on port 1
    const QString missing = work.filePath(QStringLiteral("missing.txt"));
    // Each row breaks one thing. In the first, the server expects another password than the one
    // the mailer sends; in the refused rows, the address itself makes the server say no.
    const struct {
        const char *what;
        QStringList server; // the options of the server; none for the port nothing listens on
        MailSecurity security;
        QString sender, recipient;
        QStringList attachments;
        MailFailure failure;
    } cases[] = {
        {"wrong password",
         serverTls("--starttls") + login("pw-Other-2z"),
         MailSecurity::StartTls,
         kSender,
         "to@example.org",
         {},
         MailFailure::Login},
        {"nothing on the port",
         {},
         MailSecurity::StartTls,
         kSender,
         "to@example.org",
         {},
         MailFailure::Refused},
        {"TLS to a plain server",
         login(kPassword),
         MailSecurity::Tls,
         kSender,
         "to@example.org",
         {},
         MailFailure::TlsHandshake},
        {"recipient refused",
         {},
         MailSecurity::Plain,
         kSender,
         "refused@example.org",
         {},
         MailFailure::Recipient},
        {"sender refused",
         {},
         MailSecurity::Plain,
         "refused@example.org",
         "to@example.org",
         {},
         MailFailure::Sender},
        // As before, the password goes only encrypted: a server that wants it in plain text is told none.
        {"login only in plain text",
         login(kPassword),
         MailSecurity::WhenOffered,
         kSender,
         "to@example.org",
         {},
         MailFailure::LoginNeeded},
        {"attachment missing",
         {},
         MailSecurity::Plain,
         kSender,
         "to@example.org",
         {missing},
         MailFailure::Failed},
    };
    for (const auto &c : cases) {
        std::unique_ptr<SmtpServer> server;
        QString port = nobody;
        // The expected failure decides whether a server is started, not the empty options: other
        // rows without options get a plain server without a login. Only this row keeps port 1.
        if (c.failure != MailFailure::Refused) {
            server = std::make_unique<SmtpServer>(c.server);
            ASSERT_FALSE(server->port.isEmpty()) << c.what;
            port = server->port;
        }
        chooseConnection(c.security, port);
        const MailOutcome outcome = sendEmail(c.recipient, "s", c.attachments, kPassword, "lab", "127.0.0.1",
                                              mailPort(port), c.sender, " ", c.security);
        EXPECT_FALSE(outcome.sent) << c.what;
        EXPECT_EQ(outcome.failure, c.failure) << c.what;
        QString result;
        QStringList logLines;
        noteMailOutcome(outcome, "s", c.recipient, result, logLines);
        // Null for a failure that has no text of its own. The result is then the recipient's line
        // alone, without a second one.
        const char *reason = mailFailureKey(c.failure);
        EXPECT_EQ(result, msgf("msg134", {c.recipient}) + (reason ? msg(reason) + "\n" : QString()))
            << c.what;
        if (server) {
            EXPECT_TRUE(server->mails().isEmpty()) << c.what;
        }
    }
}

// The window's test mail goes with the port and security as typed, not as stored.
TEST_F(MailRun, TestMailFromTheWindowUsesTheTypedPortAndSecurity) {
    ASSERT_TRUE(madeCertificates);
    SmtpServer server(serverTls("--tls") + login(kPassword));
    ASSERT_FALSE(server.port.isEmpty());
    // Stores a connection unlike the one typed below, so a mail that used the stored values could
    // not reach this server.
    chooseConnection(MailSecurity::Plain, QStringLiteral("25"));
    mySysSettingsController dlg;
    // The window has to be visible before the security box can take the focus and the keys and
    // clicks below have their effect.
    dlg.show();
    dlg.nsMutaryOfDataObject = {myEmailAddressObject(QStringLiteral("a@example.org"))};
    dlg.myBoxPass->setText(kPassword);
    dlg.mySubject->setText(QStringLiteral("Over TLS"));
    ASSERT_EQ(dlg.mySmtpSecurity->currentData().toInt(), int(MailSecurity::Plain));
    dlg.mySmtpSecurity->setFocus();
    QTest::keyClick(dlg.mySmtpSecurity, Qt::Key_Up); // STARTTLS, TLS, none: up to TLS
    ASSERT_EQ(dlg.mySmtpSecurity->currentData().toInt(), int(MailSecurity::Tls));
    // Choosing TLS fills in its usual port. The field therefore has to be cleared before typing,
    // or the server's port would be added to these digits.
    EXPECT_EQ(dlg.mySmtpPort->text(), QStringLiteral("465"));
    dlg.mySmtpPort->clear();
    QTest::keyClicks(dlg.mySmtpPort, server.port);
    // Sends through the button itself, so its connection to the slot is tested too, unlike the
    // direct call in the earlier window test.
    QTest::mouseClick(dlg.findChild<QPushButton *>(QStringLiteral("mySendTestMail")), Qt::LeftButton);
    QMessageBox *sheet = nullptr;
    for (QMessageBox *b : dlg.findChildren<QMessageBox *>())
        if (b->isVisible())
            sheet = b;
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->informativeText(), msgf("msg135", {"a@example.org"}));
    const QList<Mail> got = server.mails();
    ASSERT_EQ(got.size(), 1);
    EXPECT_TRUE(got[0].tls);
    EXPECT_EQ(got[0].user, QStringLiteral("lab"));
    EXPECT_EQ(got[0].subject, QStringLiteral("Over TLS"));
    // Still the values chooseConnection() stored: neither the choice in the box nor the typed port
    // was saved by sending.
    EXPECT_EQ(settingValue(keys::tamselsmtpsecurity), QStringLiteral("none")); // nothing stored
    EXPECT_EQ(settingValue(keys::tamselsmtpport), QStringLiteral("25"));
}
