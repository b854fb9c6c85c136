/*
 * Appends BIFF8 records to the buffer and fills in values that are known only later: beginRecord()
 * leaves a zero length, the caller appends the body, and endRecord() patches the length from how
 * far the buffer has grown.
 */
#include "reports/xls/BiffBuffer.h"

namespace xls {

void BiffBuffer::patchU16(qsizetype at, unsigned v) {
    m_bytes[at] = static_cast<char>(v & 0xFF);
    m_bytes[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void BiffBuffer::patchU32(qsizetype at, uint32_t v) {
    patchU16(at, v & 0xFFFF);
    patchU16(at + 2, v >> 16);
}

qsizetype BiffBuffer::beginRecord(unsigned id) {
    u16(id);
    const qsizetype at = size();
    u16(0);
    return at;
}

void BiffBuffer::endRecord(qsizetype lengthAt) {
    // The 2 is the length field itself: with the field at position 2 and four body bytes after it,
    // size() is 8 and 8 - 2 - 2 = 4.
    const qsizetype body = size() - lengthAt - 2;
    Q_ASSERT(body <= kMaxRecordBody);
    patchU16(lengthAt, static_cast<unsigned>(body));
}

void BiffBuffer::record(unsigned id, const QByteArray &body) {
    Q_ASSERT(body.size() <= kMaxRecordBody);
    u16(id);
    u16(static_cast<unsigned>(body.size()));
    bytes(body);
}

bool BiffBuffer::needsWide(const QString &s) {
    for (QChar c : s)
        if (c.unicode() >= 0x100)
            return true;
    return false;
}

QByteArray BiffBuffer::characters(const QString &s, bool wide) {
    QByteArray out;
    out.reserve(s.size() * (wide ? 2 : 1));
    for (QChar c : s) {
        const char16_t u = c.unicode();
        out.append(static_cast<char>(u & 0xFF));
        if (wide)
            out.append(static_cast<char>(u >> 8));
    }
    return out;
}

void BiffBuffer::shortString(const QString &s) {
    // Cut first, so that the count fits its byte and the width is chosen from the characters kept.
    const QString t = s.left(255);
    const bool wide = needsWide(t);
    u8(static_cast<unsigned>(t.size()));
    u8(wide ? 1 : 0);
    bytes(characters(t, wide));
}

} // namespace xls
