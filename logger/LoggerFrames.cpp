/*
 * Builds the requests sent to the logger and reads its answers: acknowledgements, status records,
 * the history header and history blocks. Each builder takes a zero-filled frame of fixed size with
 * head, station and command in its first three bytes, fills in its fields and seals it with the
 * byte sum at the end, so bytes that are not set go out as 0. The functions keep no state of their
 * own. decodeBlock() does not look at the checksum; that is the task of blockChecksumOk().
 */
#include "logger/LoggerFrames.h"

#include "core/textcodec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {
QByteArray frame(int size, uint8_t head, uint8_t station, uint8_t command) {
    QByteArray f(size, '\0');
    f[0] = static_cast<char>(head);
    f[1] = static_cast<char>(station);
    f[2] = static_cast<char>(command);
    return f;
}

uint8_t *bytes(QByteArray &f) {
    return reinterpret_cast<uint8_t *>(f.data());
}

QByteArray sealed(QByteArray f) {
    f[f.size() - 1] = static_cast<char>(check_buffer(bytes(f), static_cast<int>(f.size() - 1)));
    return f;
}
} // namespace

uint8_t check_buffer(const uint8_t *buffer, int length) {
    unsigned sum = 0;
    for (int i = 0; i < length; ++i)
        sum += buffer[i];
    return static_cast<uint8_t>(sum & 0xFF);
}

// Goes out as CC 00 06 00 D2, since 0xCC + 0x06 = 0xD2.
QByteArray buildStatusFrame() {
    return sealed(frame(5, 0xCC, 0, 0x06));
}
QByteArray buildHandshakeFrame() {
    return sealed(frame(5, 0xCC, 0, 0x0A));
}
QByteArray buildHistoryHeaderFrame(uint8_t station) {
    return sealed(frame(5, 0x33, station, 0x01));
}

QByteArray buildBlockFrame(uint8_t station, int block) {
    QByteArray f = frame(5, 0x33, station, 0x02);
    f[3] = static_cast<char>(block & 0xFF);
    return sealed(f);
}

QByteArray buildClockFrame(uint8_t station, const struct tm &local) {
    QByteArray f = frame(12, 0x33, station, 0x07);
    // struct tm counts years from 1900 and months from 0, while the frame carries the full year
    // and months from 1.
    setBe16(bytes(f) + 4, local.tm_year + 1900);
    f[6] = static_cast<char>(local.tm_mon + 1);
    f[7] = static_cast<char>(local.tm_mday);
    f[8] = static_cast<char>(local.tm_hour);
    f[9] = static_cast<char>(local.tm_min);
    f[10] = static_cast<char>(local.tm_sec);
    return sealed(f);
}

QByteArray buildStopFrame(uint8_t station) {
    return sealed(frame(5, 0x33, station, 0x08));
}

QByteArray buildUserInfFrame(uint8_t station, const QByteArray &gbk) {
    QByteArray f = frame(105, 0x33, station, 0x09);
    // The text takes bytes 4 to 103 and the sum byte 104. A longer text is cut so that it cannot
    // run over the sum; a shorter one is followed by the zeros from frame().
    std::memcpy(bytes(f) + 4, gbk.constData(), static_cast<size_t>(std::min<qsizetype>(gbk.size(), 100)));
    return sealed(f);
}

QByteArray buildNumberFrame(uint8_t station, const QByteArray &ascii) {
    QByteArray f = frame(15, 0x33, station, 0x0B);
    std::memcpy(bytes(f) + 4, ascii.constData(), static_cast<size_t>(std::min<qsizetype>(ascii.size(), 10)));
    return sealed(f);
}

namespace {
// A temperature limit in signed tenths of °C from a text in the chosen unit.
int limitTenthsC(const QString &text, bool fahrenheit) {
    // "194.0" in °F gives (1940 − 320) × 100 / 180 = 900, which is 90.0 °C.
    return static_cast<int>(fahrenheit ? fahrenheitToTenthsC(text) : numberTenths(text));
}

// The upper half of the byte holds the whole hours, the lower half is 1 when the tenths digit is
// not 0: "2.5" gives 25, then 2 × 16 + 1 = 33. Whole hours above 15 do not fit the upper half.
uint8_t delayByte(const QString &hours) {
    const long long d = scaledDecimal(hours, 10, 1);
    return static_cast<uint8_t>((d / 10) * 16 + (d % 10 != 0 ? 1 : 0));
}
} // namespace

QByteArray buildSettingsFrame(uint8_t station, const RecordSettings &s) {
    QByteArray f = frame(25, 0x33, station, 0x05);
    uint8_t *p = bytes(f);
    p[4] = static_cast<uint8_t>(s.hours);
    p[5] = static_cast<uint8_t>(s.minutes);
    p[6] = static_cast<uint8_t>(s.seconds);
    setBe16(p + 7, limitTenthsC(s.tempUp, s.fahrenheit));
    setBe16(p + 9, limitTenthsC(s.tempDown, s.fahrenheit));
    p[11] = static_cast<uint8_t>(s.station);
    p[12] = s.stopIndex == 0 ? 0x13 : 0x31;
    p[13] = delayByte(s.delayHours);
    p[14] = s.soundIndex == 0 ? 0x13 : 0x31;
    p[15] = s.alarmIndex == 0 ? 3 : (s.alarmIndex == 1 ? 10 : 0);
    p[16] = s.fahrenheit ? kFahrenheitUnit : 0x31;
    // A correction is a difference, so the 32 of the °F scale is not taken off. "-1.5" gives -15
    // for a °C logger and -7 for a °F one, cut toward zero. The result travels as a signed byte,
    // which holds -128 to 127.
    p[17] = static_cast<uint8_t>(static_cast<int8_t>(scaledDecimal(s.tempFix, s.fahrenheit ? 5 : 10, 1)));
    setBe16(p + 18, static_cast<int>(scaledDecimal(s.humiUp, 10, 1)));
    setBe16(p + 20, static_cast<int>(scaledDecimal(s.humiDown, 10, 1)));
    setBe16(p + 22, static_cast<int>(scaledDecimal(s.humiFix, 10, 1)));
    return sealed(f);
}

bool isAck(const uint8_t *answer, int len, uint8_t code) {
    return len == 3 && answer[1] == code;
}

bool statusChecksumOk(const uint8_t *answer, int len) {
    return len == static_cast<int>(sizeof(status_response)) && blockChecksumOk(answer, len);
}

bool acceptStatusAnswer(status_response &into, const uint8_t *answer, int len) {
    // Tested before the copy: the length then equals the size of the record, so memcpy does not
    // read past a shorter answer.
    if (!statusChecksumOk(answer, len))
        return false;
    std::memcpy(&into, answer, sizeof(status_response));
    status::cleanUserText(into);
    return true;
}

QString shortenUserText(const status_response &status) {
    QByteArray text = fieldBytes(status.userinf, sizeof status.userinf);
    if (text.size() > 10) {
        // With nine ASCII letters followed by the character B0 A1, only B0 lies within the ten
        // bytes: the count is 1 and eleven bytes are kept.
        int high = 0;
        for (int i = 0; i < 10; ++i)
            if (static_cast<uint8_t>(text[i]) >= 0x80)
                ++high;
        // An odd count means the tenth byte opens a two-byte character that the eleventh completes.
        text = text.left(high % 2 ? 11 : 10) + "...";
    }
    return fromGB18030(text);
}

bool parseHistoryHeader(const uint8_t *a, int len, HistoryHeader &into) {
    if (len != kHeaderLength)
        return false;
    into.count = be16u(a + 1);
    into.year = be16u(a + 3);
    into.mon = a[5];
    into.day = a[6];
    into.hour = a[7];
    into.min = a[8];
    into.sec = a[9];
    return true;
}

bool blockChecksumOk(const uint8_t *answer, int len) {
    // Two bytes at least: an empty answer has no last byte, and a lone 0 would equal the sum of
    // nothing.
    return len >= 2 && check_buffer(answer, len - 1) == answer[len - 1];
}

int historySampleSize(int modelCode) {
    return status::sendsHumidity(modelCode) ? 4 : 2;
}
int historyBlockSize(int modelCode) {
    return loggerModel(modelCode).historyBlockSize;
}

int16_t storedTemperature(int16_t received, bool fahrenheit) {
    // The failure mark must not be converted, or it would no longer be recognised as one.
    if (received == kSensorFailure || !fahrenheit)
        return received;
    // A value too large for the converted sample cannot be a reading: it is kept as a failed one.
    const double converted = std::trunc(received * 1.8 + 320.0);
    // A received 250 becomes 770, which is 77.0 °F; 18027 would become 32768, one past the range.
    // The test stands before the cast because converting a double that does not fit is undefined.
    if (converted > std::numeric_limits<int16_t>::max() || converted < std::numeric_limits<int16_t>::min())
        return kSensorFailure;
    return static_cast<int16_t>(converted);
}

int decodeBlock(const uint8_t *answer, int len, int modelCode, bool fahrenheit, int block,
                tamseldevice &into) {
    const int s = historySampleSize(modelCode);
    const int b = historyBlockSize(modelCode);
    if (len < 2)
        return 0;
    // One byte before the records and the checksum after them are not samples: 42 bytes at 4 per
    // record hold 10 records. Bytes left over from a division with a remainder are ignored.
    const int q = (len - 2) / s;
    for (int i = 0; i < q; ++i) {
        // Worked out as long long so that the product cannot overflow an int. The block number
        // must not be negative, since only the upper end is tested.
        const long long pos = static_cast<long long>(block) * b + i;
        if (pos >= tamseldevice::kCapacity)
            break;
        const uint8_t *rec = answer + 1 + s * i;
        into.temp[pos] = storedTemperature(be16s(rec), fahrenheit);
        if (s == 4)
            into.humi[pos] = be16s(rec + 2);
    }
    into.havehumi = s == 4 ? 1 : 0;
    // Records dropped at the capacity are counted too, so the answer can be larger than the number
    // of samples stored.
    return q;
}
