/*
 * Reads a recorded exchange into requests and the events after each, and writes one line by line
 * while an exchange runs. Reading goes from file to text to lines, and the first line that does
 * not fit ends it with a reason in `why`. Writing goes through one mutex that guards the file and
 * both reference times: begin() must succeed before the other calls leave anything in the file,
 * request() restarts the time that later events are measured from, and finish() commits the file.
 */
#include "logger/ExchangeRecording.h"

#include "core/mytamsel.h"

#include <QFile>
#include <QRegularExpression>

#include <cctype>

namespace {
const QByteArray kMagic = QByteArrayLiteral("tamsel-exchange");

// T: digits, and a point with one to three more.
bool parseTime(const QByteArray &field, double &ms) {
    static const QRegularExpression time(QStringLiteral("^[0-9]{1,9}(\\.[0-9]{1,3})?$"));
    if (!time.match(QString::fromLatin1(field)).hasMatch())
        return false;
    bool ok = false;
    ms = field.toDouble(&ok);
    return ok;
}

// BYTES: at least one two-digit hexadecimal number.
bool parseHex(const QList<QByteArray> &fields, qsizetype from, QByteArray &into) {
    into.clear();
    for (qsizetype i = from; i < fields.size(); ++i) {
        const QByteArray &f = fields[i];
        const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
        // Both characters are tested first because toInt alone would also take a sign: "+5" reads
        // as 5.
        bool ok = f.size() == 2 && hex(f[0]) && hex(f[1]);
        const int v = ok ? f.toInt(&ok, 16) : 0;
        if (!ok)
            return false;
        into.append(static_cast<char>(v));
    }
    return !into.isEmpty();
}

QString timeText(double ms) {
    // A time below zero is written as 0.000, since parseTime takes no sign; three places are the
    // most it takes.
    return QString::number(std::max(0.0, ms), 'f', 3);
}
} // namespace

QByteArray recordingHex(const QByteArray &bytes) {
    return bytes.toHex(' ');
}

std::optional<ExchangeRecording> parseExchangeRecording(const QByteArray &text, const QString &name,
                                                        QString *why) {
    const auto refuse = [&](int line) -> std::optional<ExchangeRecording> {
        if (why)
            *why = msgf("msg432", {name, line});
        return std::nullopt;
    };
    const QList<QByteArray> lines = text.split('\n');
    ExchangeRecording r;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int number = static_cast<int>(i + 1);
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        const QList<QByteArray> f = line.simplified().split(' ');
        // The format line has to be the very first one: comments and empty lines are skipped only
        // after it.
        if (i == 0) {
            bool ok = false;
            const int version = f.size() == 2 && f[0] == kMagic ? f[1].toInt(&ok) : 0;
            // The number has to read back as the same text, so "01" and "+1" are refused although
            // both parse as 1. With a wrong field count `ok` stays false and f[1] is not touched.
            if (!ok || QByteArray::number(version) != f[1])
                return refuse(number);
            if (version != ExchangeRecording::kVersion) {
                if (why)
                    *why = msgf("msg434", {name, version, ExchangeRecording::kVersion});
                return std::nullopt;
            }
            continue;
        }
        if (line.trimmed().isEmpty() || line.startsWith('#'))
            continue;
        double ms = 0;
        if (f.size() < 3 || f[0].size() != 1 || !parseTime(f[1], ms))
            return refuse(number);
        // Chosen anew for each line: an event belongs to the newest request, or to the opening
        // while there is none. The reference must not be used after the push_back into r.requests
        // below, which may move the vectors.
        std::vector<RecordedEvent> &events = r.requests.empty() ? r.opening : r.requests.back().after;
        if (f[0] == ">") {
            RecordedRequest q{{}, ms, number, {}};
            if (!parseHex(f, 2, q.bytes))
                return refuse(number);
            r.requests.push_back(std::move(q));
            continue;
        }
        RecordedEvent e{RecordedEvent::Kind::Bytes, ms, {}, number};
        if (f[0] == "<") {
            if (!parseHex(f, 2, e.bytes))
                return refuse(number);
        } else if (f[0] == "!" && f.size() == 3 && (f[2] == "gone" || f[2] == "back")) {
            e.kind = f[2] == "gone" ? RecordedEvent::Kind::Gone : RecordedEvent::Kind::Back;
        } else {
            return refuse(number);
        }
        if (!events.empty() && ms < events.back().afterMs)
            return refuse(number); // the times after one request never go back
        events.push_back(std::move(e));
    }
    return r;
}

std::optional<ExchangeRecording> readExchangeRecording(const QString &path, QString *why) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxRecordingBytes) {
        if (why)
            *why = msgf("msg433", {path});
        return std::nullopt;
    }
    // One byte more than the limit is asked for, so that a file that grew after the size test is
    // still noticed.
    const QByteArray text = f.read(kMaxRecordingBytes + 1);
    if (text.size() > kMaxRecordingBytes || f.error() != QFileDevice::NoError) {
        if (why)
            *why = msgf("msg433", {path});
        return std::nullopt;
    }
    return parseExchangeRecording(text, path, why);
}

bool ExchangeRecorder::begin(const QString &path, const QStringList &comments) {
    std::lock_guard<std::mutex> l(m_lock);
    auto file = std::make_unique<QSaveFile>(path);
    if (!file->open(QIODevice::WriteOnly))
        return false;
    // Replaced only once the new file is open, so a failed begin() leaves a running recording
    // going. A successful one drops the uncommitted file of the recording before it.
    m_file = std::move(file);
    m_began = m_lastRequest = Clock::now();
    m_file->write(kMagic + ' ' + QByteArray::number(ExchangeRecording::kVersion) + '\n');
    // A line break inside a comment becomes a blank; otherwise the rest of it would stand as a
    // line of its own and be refused on reading.
    for (const QString &c : comments)
        m_file->write("# " + c.toUtf8().replace('\n', ' ') + '\n');
    return true;
}

bool ExchangeRecorder::recording() const {
    std::lock_guard<std::mutex> l(m_lock);
    return m_file != nullptr;
}

double ExchangeRecorder::msSince(Clock::time_point from) const {
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

void ExchangeRecorder::line(char kind, double ms, const QByteArray &rest) {
    // The inner parentheses matter: kind + ' ' would add two characters as numbers instead of
    // joining them to the text.
    if (m_file)
        m_file->write(kind + (' ' + timeText(ms).toLatin1()) + ' ' + rest + '\n');
}

void ExchangeRecorder::request(const QByteArray &bytes) {
    std::lock_guard<std::mutex> l(m_lock);
    m_lastRequest = Clock::now();
    line('>', msSince(m_began), recordingHex(bytes));
}

void ExchangeRecorder::sent(const QByteArray &bytes) {
    std::lock_guard<std::mutex> l(m_lock);
    // A "<" line without bytes would make parseHex refuse the recording, so nothing is written for
    // an empty sending.
    if (!bytes.isEmpty())
        line('<', msSince(m_lastRequest), recordingHex(bytes));
}

void ExchangeRecorder::gone() {
    std::lock_guard<std::mutex> l(m_lock);
    line('!', msSince(m_lastRequest), "gone");
}

void ExchangeRecorder::back() {
    std::lock_guard<std::mutex> l(m_lock);
    line('!', msSince(m_lastRequest), "back");
}

bool ExchangeRecorder::finish() {
    std::lock_guard<std::mutex> l(m_lock);
    if (!m_file)
        return false;
    // The results of the single writes are not looked at, because commit() fails if one of them
    // failed. The file object goes either way, so a second finish() answers false.
    const bool ok = m_file->commit();
    m_file.reset();
    return ok;
}
