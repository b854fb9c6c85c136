/*
 * Gives each distinct text one index and writes the texts in index order, so that the index a cell
 * stores is the text's position in the SST. The hash finds a text already held, the list keeps the
 * order. write() fills each record up to the body limit, goes on in CONTINUE records and notes
 * where the first string of each bucket starts, which the EXTSST after them then lists.
 */
#include "reports/xls/SharedStringTable.h"

#include <algorithm>
#include <vector>

namespace xls {

namespace {
constexpr unsigned kSst = 0x00FC;
constexpr unsigned kContinue = 0x003C;
constexpr unsigned kExtSst = 0x00FF;
constexpr int kRecordHeader = 4;
} // namespace

uint32_t SharedStringTable::add(const QString &text) {
    // Cut before the lookup, so that texts differing only past kMaxChars share one entry.
    const QString t = text.size() > kMaxChars ? text.left(kMaxChars) : text;
    auto it = m_index.constFind(t);
    if (it != m_index.constEnd())
        return *it;
    const auto i = static_cast<uint32_t>(m_strings.size());
    m_strings.append(t);
    m_index.insert(t, i);
    return i;
}

// Rounds up: 1025 strings give (1025 + 127) / 128 = 9 per bucket, which makes 114 buckets.
int SharedStringTable::bucketSize(int uniqueCount) {
    // 128 buckets at most keeps EXTSST far below the record limit.
    return std::max(8, (uniqueCount + 127) / 128);
}

void SharedStringTable::write(BiffBuffer &out, qsizetype streamBase, uint32_t cellCount) const {
    struct Bucket {
        uint32_t streamPos;
        uint16_t recordOffset;
    };
    std::vector<Bucket> buckets;
    const int perBucket = bucketSize(uniqueCount());
    const int max = BiffBuffer::kMaxRecordBody;

    qsizetype lengthAt = out.beginRecord(kSst);
    out.u32(cellCount);
    out.u32(static_cast<uint32_t>(m_strings.size()));
    int used = 8; // bytes of the current record's body
    auto nextRecord = [&] {
        out.endRecord(lengthAt);
        lengthAt = out.beginRecord(kContinue);
        used = 0;
    };

    for (int i = 0; i < m_strings.size(); ++i) {
        const QString &s = m_strings[i];
        const bool wide = BiffBuffer::needsWide(s);
        const int unit = wide ? 2 : 1;
        const int n = static_cast<int>(s.size());
        // The header and the first character stay together.
        if (used + 3 + (n > 0 ? unit : 0) > max)
            nextRecord();
        // Noted after any change of record above, so that both positions belong to the record the
        // string header really lands in. The very first string has used = 8 and so the offset 12.
        if (i % perBucket == 0)
            buckets.push_back({static_cast<uint32_t>(streamBase + out.size()),
                               static_cast<uint16_t>(used + kRecordHeader)});
        out.u16(static_cast<unsigned>(n));
        out.u8(wide ? 1 : 0);
        used += 3;
        const QByteArray chars = BiffBuffer::characters(s, wide);
        int done = 0;
        while (done < n) {
            // Whole characters only: with 3 bytes left a wide string puts one character here, and
            // the last byte stays unused.
            int room = (max - used) / unit;
            if (room == 0) {
                // Characters go on in a CONTINUE record that repeats the flags byte.
                nextRecord();
                out.u8(wide ? 1 : 0);
                used = 1;
                room = (max - used) / unit;
            }
            const int take = std::min(room, n - done);
            out.bytes(chars.mid(qsizetype(done) * unit, qsizetype(take) * unit));
            used += take * unit;
            done += take;
        }
    }
    out.endRecord(lengthAt);

    lengthAt = out.beginRecord(kExtSst);
    out.u16(static_cast<unsigned>(perBucket));
    for (const Bucket &b : buckets) {
        out.u32(b.streamPos);
        out.u16(b.recordOffset);
        out.u16(0);
    }
    out.endRecord(lengthAt);
}

} // namespace xls
