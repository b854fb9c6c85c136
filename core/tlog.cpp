#include "core/tlog.h"

#include <QByteArray>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#ifdef __linux__
#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

Q_LOGGING_CATEGORY(lcTamsel, "tamsel")
Q_LOGGING_CATEGORY(lcTamselCore, "tamsel.core")
Q_LOGGING_CATEGORY(lcTamselLogger, "tamsel.logger")
Q_LOGGING_CATEGORY(lcTamselPoll, "tamsel.logger.poll")
Q_LOGGING_CATEGORY(lcTamselAnalysis, "tamsel.analysis")
Q_LOGGING_CATEGORY(lcTamselStore, "tamsel.store")
Q_LOGGING_CATEGORY(lcTamselReports, "tamsel.reports")
Q_LOGGING_CATEGORY(lcTamselViews, "tamsel.views")
Q_LOGGING_CATEGORY(lcTamselSettings, "tamsel.settings")
Q_LOGGING_CATEGORY(lcTamselApp, "tamsel.app")
Q_LOGGING_CATEGORY(lcTamselCli, "tamsel.cli")
Q_LOGGING_CATEGORY(lcTamselTools, "tamsel.tools")

const QLoggingCategory &tlogCategory(const char *sourceFile) {
    struct Part {
        const char *folder;
        const QLoggingCategory &(*category)();
    };
    static const Part parts[] = {
        {"/core/", lcTamselCore},
        {"/logger/", lcTamselLogger},
        {"/analysis/", lcTamselAnalysis},
        {"/store/", lcTamselStore},
        {"/reports/", lcTamselReports},
        {"/views/", lcTamselViews},
        {"/settings/", lcTamselSettings},
        {"/app/", lcTamselApp},
        {"/cli/", lcTamselCli},
        {"/tools/", lcTamselTools},
        // What the views show, worked out without a widget, is the views'; the widget helpers and the
        // window's commands are the application's.
        {"/display/", lcTamselViews},
        {"/widgets/", lcTamselApp},
        {"/commands/", lcTamselApp},
    };
    // The part whose folder comes last in the path: the one the file is in.
    const Part *found = nullptr;
    const char *foundAt = nullptr;
    for (const Part &p : parts)
        for (const char *at = sourceFile ? std::strstr(sourceFile, p.folder) : nullptr; at;
             at = std::strstr(at + 1, p.folder))
            if (at > foundAt) {
                found = &p;
                foundAt = at;
            }
    return found ? found->category() : lcTamsel();
}

namespace {
// The journal's native protocol: one datagram of fields, "KEY=value\n", or for a value with a line
// feed "KEY\n", its length as 64-bit little-endian, the value and "\n".
void field(QByteArray &out, const char *key, const QByteArray &value) {
    out.append(key);
    if (!value.contains('\n')) {
        out.append('=').append(value).append('\n');
        return;
    }
    out.append('\n');
    quint64 n = static_cast<quint64>(value.size());
    for (int i = 0; i < 8; ++i, n >>= 8)
        out.append(static_cast<char>(n & 0xFF));
    out.append(value).append('\n');
}

class Sink {
public:
    Sink() {
#ifdef __linux__
        // systemd names the stream it gave a program as its standard error: "device:inode".
        const QByteArray stream = qgetenv("JOURNAL_STREAM");
        struct stat st {};
        if (stream.isEmpty() || ::fstat(STDERR_FILENO, &st) != 0)
            return;
        const QByteArray ours = QByteArray::number(static_cast<qulonglong>(st.st_dev)) + ':' +
                                QByteArray::number(static_cast<qulonglong>(st.st_ino));
        if (stream != ours)
            return;
        m_socket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (m_socket < 0)
            return;
        const QByteArray path = qEnvironmentVariableIsSet("TAMSEL_JOURNAL_SOCKET")
                                    ? qgetenv("TAMSEL_JOURNAL_SOCKET")
                                    : QByteArray("/run/systemd/journal/socket");
        if (path.size() >= static_cast<int>(sizeof m_address.sun_path)) {
            ::close(m_socket);
            m_socket = -1;
            return;
        }
        m_address.sun_family = AF_UNIX;
        std::memcpy(m_address.sun_path, path.constData(), path.size());
        m_identifier = program_invocation_short_name;
        // A journal keeps what it is given: the once-a-second poll only when asked for (the rules of
        // QT_LOGGING_RULES and QT_LOGGING_CONF still win).
        QLoggingCategory::setFilterRules(QStringLiteral("tamsel.logger.poll.debug=false"));
#endif
    }
    bool journal() const {
        return m_socket >= 0;
    }

    // Sends one line to the journal; false when it was not taken.
    bool send(const QLoggingCategory &category, const QByteArray &line, const std::source_location &where) {
#ifdef __linux__
        QByteArray d;
        field(d, "MESSAGE", line);
        field(d, "PRIORITY", "7");
        field(d, "SYSLOG_IDENTIFIER", m_identifier);
        field(d, "TAMSEL_CATEGORY", category.categoryName());
        field(d, "CODE_FILE", where.file_name());
        field(d, "CODE_LINE", QByteArray::number(where.line()));
        field(d, "CODE_FUNC", where.function_name());
        ssize_t sent;
        do {
            sent = ::sendto(m_socket, d.constData(), static_cast<size_t>(d.size()), MSG_NOSIGNAL,
                            reinterpret_cast<const sockaddr *>(&m_address), sizeof m_address);
        } while (sent < 0 && errno == EINTR);
        return sent == d.size();
#else
        (void)category, (void)line, (void)where;
        return false;
#endif
    }

private:
    int m_socket = -1;
#ifdef __linux__
    sockaddr_un m_address{};
#endif
    QByteArray m_identifier;
};

Sink &sink() {
    static Sink s;
    return s;
}
} // namespace

bool tlogToJournal() {
    return sink().journal();
}

void tlog(const QLoggingCategory &category, const QString &line, std::source_location where) {
    Sink &out = sink(); // first: in the journal its default rules apply from the first line on
    if (!category.isDebugEnabled())
        return;
    static std::mutex lock;
    const QByteArray bytes = line.toUtf8();
    std::lock_guard<std::mutex> l(lock);
    if (out.journal() && out.send(category, bytes, where))
        return;
    std::fwrite(bytes.constData(), 1, bytes.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}
