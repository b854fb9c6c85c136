#pragma once
// A growing little-endian byte buffer that BIFF8 records are written into. A record is a u16 id, a
// u16 body length and a body of at most kMaxRecordBody bytes; longer data is the caller's business
// (it goes on in CONTINUE records whose splitting rules depend on the record).
#include <QByteArray>
#include <QString>
#include <cstdint>

namespace xls {

class BiffBuffer {
public:
    static constexpr int kMaxRecordBody = 8224;

    void u8(unsigned v) { m_bytes.append(static_cast<char>(v & 0xFF)); }
    void u16(unsigned v) {
        u8(v);
        u8(v >> 8);
    }
    void u32(uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    void bytes(const QByteArray &b) { m_bytes.append(b); }
    void zeros(int n) { m_bytes.append(n, '\0'); }

    // Overwrites four bytes at an earlier position (offsets that are known only later).
    void patchU32(qsizetype at, uint32_t v);
    void patchU16(qsizetype at, unsigned v);

    // Starts a record and returns the position of its length field; endRecord() fills it in.
    qsizetype beginRecord(unsigned id);
    void endRecord(qsizetype lengthAt);
    // A whole record with a body of at most kMaxRecordBody bytes.
    void record(unsigned id, const QByteArray &body);

    // A short Unicode string (u8 character count, flags, characters) as sheet and font names use.
    void shortString(const QString &s);
    // The character bytes of a string: one byte per character when every UTF-16 unit is below
    // 0x100 (flags bit 0 clear), else UTF-16LE (flags bit 0 set).
    static bool needsWide(const QString &s);
    static QByteArray characters(const QString &s, bool wide);

    qsizetype size() const { return m_bytes.size(); }
    const QByteArray &data() const { return m_bytes; }
    void reserve(qsizetype n) { m_bytes.reserve(n); }

private:
    QByteArray m_bytes;
};

} // namespace xls
