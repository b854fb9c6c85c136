#include "settings/CredentialStore.h"

#include "core/tlog.h"
#include "settings/SettingsKeys.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <memory>
#include <qt6keychain/keychain.h>

namespace {
// A locked keyring may wait for the user; do not hang the caller for ever.
constexpr int kAnswerTimeoutMs = 30000;

QString serviceName() {
    return QStringLiteral("Tamsel");
}

struct Answer {
    bool done = false;
    QKeychain::Error error = QKeychain::OtherError;
    QString text;
    QPointer<QEventLoop> loop;
};

// Starts a job and waits in a local event loop until it has finished (or the timeout passed). The job
// deletes itself when it finishes, also after a timeout.
std::shared_ptr<Answer> runJob(QKeychain::Job *job, const QString &entry, bool isRead) {
    auto answer = std::make_shared<Answer>();
    if (!QCoreApplication::instance()) {
        delete job;
        return answer;
    }
    job->setAutoDelete(false);
    job->setInsecureFallback(false); // never fall back to a plain-text file
    job->setKey(entry);
    QObject::connect(job, &QKeychain::Job::finished, job, [answer, isRead](QKeychain::Job *j) {
        answer->done = true;
        answer->error = j->error();
        if (j->error() != QKeychain::NoError && j->error() != QKeychain::EntryNotFound)
            tlog(QStringLiteral("credential store: %1").arg(j->errorString()));
        if (isRead && j->error() == QKeychain::NoError)
            answer->text = static_cast<QKeychain::ReadPasswordJob *>(j)->textData();
        if (answer->loop)
            answer->loop->quit();
        j->deleteLater();
    });
    QEventLoop loop;
    answer->loop = &loop;
    QTimer::singleShot(kAnswerTimeoutMs, &loop, &QEventLoop::quit);
    job->start();
    if (!answer->done)
        loop.exec();
    answer->loop = nullptr;
    return answer;
}

// Reads the credential store only: NoError with the text, EntryNotFound, or a failure.
std::shared_ptr<Answer> readStored(const QString &entry) {
    return runJob(new QKeychain::ReadPasswordJob(serviceName()), entry, true);
}

bool writeStored(const QString &entry, const QString &secret) {
    auto *job = new QKeychain::WritePasswordJob(serviceName());
    job->setTextData(secret);
    const auto answer = runJob(job, entry, false);
    return answer->done && answer->error == QKeychain::NoError;
}

bool removeStored(const QString &entry) {
    const auto answer = runJob(new QKeychain::DeletePasswordJob(serviceName()), entry, false);
    return answer->done && (answer->error == QKeychain::NoError || answer->error == QKeychain::EntryNotFound);
}

const QString kMailEntry = QString::fromLatin1(keys::tamselmailpass);
} // namespace

// The credential store library is not safe across threads (its job queue belongs to the thread that
// first used it), so every job runs on the application's main thread; a caller on another thread
// waits for it there. The main thread must not be blocked waiting for that caller meanwhile.
template <class F> auto onMainThread(F f) -> decltype(f()) {
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return f();
    decltype(f()) result{};
    QMetaObject::invokeMethod(
        app, [&] { result = f(); }, Qt::BlockingQueuedConnection);
    return result;
}

static bool storeMailPasswordHere(const QString &password) {
    const bool stored = writeStored(kMailEntry, password);
    // No plain-text copy may stay behind in the settings file: once the credential store holds the
    // password it is redundant, and without a store it is an old password the user has just replaced.
    if (hasSetting(keys::tamselmailpass))
        removeSetting(keys::tamselmailpass);
    return stored;
}

bool storeMailPassword(const QString &password) {
    return onMainThread([&] { return storeMailPasswordHere(password); });
}

static QString readMailPasswordHere(bool *available) {
    const auto answer = readStored(kMailEntry);
    const bool answered =
        answer->done && (answer->error == QKeychain::NoError || answer->error == QKeychain::EntryNotFound);
    if (available)
        *available = answered;
    if (!answered)
        // Only the credential store holds the password. An old plain-text value may be one the user has
        // since replaced (a save without a credential store keeps no password), so it is never used.
        return QString();
    if (answer->error == QKeychain::NoError) {
        if (hasSetting(keys::tamselmailpass))
            removeSetting(keys::tamselmailpass);
        return answer->text;
    }
    // Nothing in the credential store: move a value left by an earlier installation.
    if (!hasSetting(keys::tamselmailpass))
        return QString();
    const QString old = settingValue(keys::tamselmailpass);
    storeMailPasswordHere(old);
    return old;
}

QString readMailPassword(bool *available) {
    bool answered = false;
    const QString password = onMainThread([&] { return readMailPasswordHere(&answered); });
    if (available)
        *available = answered;
    return password;
}

bool removeMailPassword() {
    return onMainThread([] { return removeStored(kMailEntry); });
}

bool moveOldMailPassword() {
    return onMainThread([] {
        if (!hasSetting(keys::tamselmailpass))
            return false;
        const auto answer = readStored(kMailEntry);
        if (!answer->done || answer->error != QKeychain::EntryNotFound)
            return false;
        return storeMailPasswordHere(settingValue(keys::tamselmailpass));
    });
}

bool storeSecret(const QString &entry, const QString &secret) {
    return onMainThread([&] { return writeStored(entry, secret); });
}

QString readSecret(const QString &entry, bool *available) {
    bool answered = false;
    const QString secret = onMainThread([&] {
        const auto answer = readStored(entry);
        answered = answer->done &&
                   (answer->error == QKeychain::NoError || answer->error == QKeychain::EntryNotFound);
        return answer->error == QKeychain::NoError ? answer->text : QString();
    });
    if (available)
        *available = answered;
    return secret;
}

bool removeSecret(const QString &entry) {
    return onMainThread([&] { return removeStored(entry); });
}
