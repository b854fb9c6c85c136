/*
 * Converts whole byte strings through iconv, all or nothing: convert() hands out bytes only when
 * the entire input was taken. The QString side goes through UTF-8 in both directions.
 */
#include "core/textcodec.h"

#include <cerrno>
#include <iconv.h>
#include <vector>

namespace {
bool convert(const char *to, const char *from, const QByteArray &in, QByteArray &out) {
    out.clear();
    // Empty input succeeds without opening a converter.
    if (in.isEmpty())
        return true;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    // There is no second try with a larger buffer, so it must suffice at once: a two-byte GBK
    // character becomes three UTF-8 bytes, and 2 * 4 + 16 leaves room.
    std::vector<char> buf(in.size() * 4 + 16);
    char *src = const_cast<char *>(in.constData());
    size_t srcLeft = in.size();
    char *dst = buf.data();
    size_t dstLeft = buf.size();
    const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    bool ok = r != static_cast<size_t>(-1) && srcLeft == 0;
    if (ok) // flush any shift state; also catches a truncated multi-byte sequence
        ok = iconv(cd, nullptr, nullptr, &dst, &dstLeft) != static_cast<size_t>(-1);
    iconv_close(cd);
    if (!ok)
        return false;
    out = QByteArray(buf.data(), static_cast<int>(buf.size() - dstLeft));
    return true;
}
} // namespace

QByteArray fieldBytes(const uint8_t *field, int max) {
    int n = 0;
    // A completely filled field has no zero byte; testing n first keeps field[max] from being
    // read.
    while (n < max && field[n] != 0)
        ++n;
    return QByteArray(reinterpret_cast<const char *>(field), n);
}

QByteArray toGBK(const QString &text, bool *ok) {
    QByteArray out;
    const bool good = convert("GBK", "UTF-8", text.toUtf8(), out);
    if (ok)
        *ok = good;
    return good ? out : QByteArray();
}

QString fromGB18030(const QByteArray &bytes) {
    QByteArray out;
    if (!convert("UTF-8", "GB18030", bytes, out))
        return QString();
    return QString::fromUtf8(out);
}
