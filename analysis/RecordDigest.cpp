#include "analysis/RecordDigest.h"

#include "logger/status_response.h"
#include "logger/tamseldevice.h"

#include <QCryptographicHash>
#include <algorithm>
#include <cstring>

// Byte order of the digested message. Every number is big-endian, every field has a fixed width:
//
//   1. the tag "tamsel-record-v1" (16 bytes);
//   2. the status record: its first 159 bytes as the logger sent them (its 16-bit fields stay
//      big-endian), the checksum byte left out. In the user text (100 bytes) and the number text
//      (10 bytes) every byte after the first zero byte is taken as zero, because the database keeps
//      a text only up to its first zero byte;
//   3. the header: sample count (4 bytes), year (2), month, day, hour, minute, second (4 each),
//      humidity flag (1);
//   4. each sample in order: temperature (2 bytes, signed), then its humidity (2 bytes, signed) only
//      when the humidity flag is set;
//   5. only for a data set that did not arrive whole: the number of records the logger announced
//      (4 bytes). A whole data set's message ends with its samples, as it always did.

namespace {
constexpr char kTag[] = "tamsel-record-v1";
static_assert(sizeof kTag == 17);

void put16(QByteArray &b, int v) {
    b.append(static_cast<char>((v >> 8) & 0xFF));
    b.append(static_cast<char>(v & 0xFF));
}
void put32(QByteArray &b, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int shift = 24; shift >= 0; shift -= 8)
        b.append(static_cast<char>((u >> shift) & 0xFF));
}
void zeroAfterFirstZero(uint8_t *field, std::size_t size) {
    auto *end = field + size;
    auto *zero = std::find(field, end, uint8_t{0});
    std::fill(zero, end, uint8_t{0});
}
} // namespace

DigestHeader digestHeader(const tamseldevice &dev) {
    DigestHeader h;
    h.count = std::clamp(dev.iDowntempCount, 0, tamseldevice::kCapacity);
    h.year = dev.year;
    h.mon = dev.mon;
    h.day = dev.day;
    h.hour = dev.hour;
    h.min = dev.min;
    h.sec = dev.sec;
    h.havehumi = dev.havehumi ? 1 : 0;
    return h;
}

RecordDigest::RecordDigest(const status_response &rec, const DigestHeader &header)
    : m_havehumi(header.havehumi != 0) {
    status_response r;
    std::memcpy(&r, &rec, sizeof r);
    zeroAfterFirstZero(r.userinf, sizeof r.userinf);
    zeroAfterFirstZero(r.productinf, sizeof r.productinf);
    m_buffer.reserve(1 << 16);
    m_buffer.append(kTag, 16);
    m_buffer.append(reinterpret_cast<const char *>(&r), offsetof(status_response, ichecksum));
    put32(m_buffer, header.count);
    put16(m_buffer, header.year);
    for (int32_t v : {header.mon, header.day, header.hour, header.min, header.sec})
        put32(m_buffer, v);
    m_buffer.append(static_cast<char>(header.havehumi ? 1 : 0));
}

void RecordDigest::addSample(int16_t temp, int16_t humi) {
    put16(m_buffer, temp);
    if (m_havehumi)
        put16(m_buffer, humi);
    if (m_buffer.size() >= (1 << 16) - 8) {
        m_hash.addData(m_buffer);
        m_buffer.clear();
    }
}

QByteArray RecordDigest::result() {
    m_hash.addData(m_buffer);
    m_buffer.clear();
    return m_hash.result();
}

void RecordDigest::addAnnounced(int32_t announced) {
    put32(m_buffer, announced);
}

QByteArray recordDigest(const status_response &rec, const tamseldevice &dev, int announced) {
    const DigestHeader h = digestHeader(dev);
    RecordDigest d(rec, h);
    for (int i = 0; i < h.count; ++i)
        d.addSample(dev.temp[i], dev.humi[i]);
    if (announced > h.count)
        d.addAnnounced(announced);
    return d.result();
}

QString digestHex(const QByteArray &digest) {
    return QString::fromLatin1(digest.toHex());
}

QString digestShortHex(const QByteArray &digest) {
    return digestHex(digest).left(16);
}
