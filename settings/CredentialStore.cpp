#include "settings/CredentialStore.h"

#include "settings/SettingsKeys.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <qt6keychain/keychain.h>

namespace {
// A locked keyring may wait for the user; do not hang the caller for ever.
constexpr int kAnswerTimeoutMs = 30000;

QString serviceName() { return QStringLiteral("Tamsel"); }
QString entryName() { return QString::fromLatin1(keys::tamselmailpass); }

struct Answer {
    bool done = false;
    QKeychain::Error error = QKeychain::OtherError;
    QString text;
    QPointer<QEventLoop> loop;
};

// Starts a job and waits in a local event loop until it has finished (or the timeout passed). The job
// deletes itself when it finishes, also after a timeout.
std::shared_ptr<Answer> runJob(QKeychain::Job *job, bool isRead) {
    auto answer = std::make_shared<Answer>();
    if (!QCoreApplication::instance()) {
        delete job;
        return answer;
    }
    job->setAutoDelete(false);
    job->setInsecureFallback(false); // never fall back to a plain-text file
    job->setKey(entryName());
    QObject::connect(job, &QKeychain::Job::finished, job, [answer, isRead](QKeychain::Job *j) {
        answer->done = true;
        answer->error = j->error();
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
std::shared_ptr<Answer> readStored() { return runJob(new QKeychain::ReadPasswordJob(serviceName()), true); }

bool writeStored(const QString &password) {
    auto *job = new QKeychain::WritePasswordJob(serviceName());
    job->setTextData(password);
    const auto answer = runJob(job, false);
    return answer->done && answer->error == QKeychain::NoError;
}
} // namespace

bool storeMailPassword(const QString &password) {
    if (!writeStored(password))
        return false;
    // The credential store holds it now: no copy may stay behind in the settings file.
    if (hasSetting(keys::tamselmailpass))
        removeSetting(keys::tamselmailpass);
    return true;
}

QString readMailPassword(bool *available) {
    const auto answer = readStored();
    const bool answered =
        answer->done && (answer->error == QKeychain::NoError || answer->error == QKeychain::EntryNotFound);
    if (available)
        *available = answered;
    if (!answered)
        // Without a credential store an old value cannot be moved; it is still the user's password.
        return hasSetting(keys::tamselmailpass) ? settingValue(keys::tamselmailpass) : QString();
    if (answer->error == QKeychain::NoError) {
        if (hasSetting(keys::tamselmailpass))
            removeSetting(keys::tamselmailpass);
        return answer->text;
    }
    // Nothing in the credential store: move a value left by an earlier installation.
    if (!hasSetting(keys::tamselmailpass))
        return QString();
    const QString old = settingValue(keys::tamselmailpass);
    storeMailPassword(old);
    return old;
}

bool moveOldMailPassword() {
    if (!hasSetting(keys::tamselmailpass))
        return false;
    const auto answer = readStored();
    if (!answer->done || answer->error != QKeychain::EntryNotFound)
        return false;
    return storeMailPassword(settingValue(keys::tamselmailpass));
}
