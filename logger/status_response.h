#pragma once
// The logger's 160-byte status record, kept exactly as received: its 16-bit fields stay big-endian in
// memory and every reader goes through the accessors below, which swap them.
#include <QString>
#include <cstdint>
#include <cstring>

#include "logger/ModelTable.h"

#pragma pack(push, 1)
struct status_response {
    uint8_t cmdtype;
    uint8_t iStation;
    uint8_t product_type[2];
    uint8_t iVersion;
    uint8_t iHour1, iMin1, iSecs1;
    uint8_t iUptemp[2];
    uint8_t iDowntemp[2];
    uint8_t iYear2[2];
    uint8_t iMon2, iDay2, iHour2, iMin2, iSecs2;
    uint8_t iWorkstats;
    uint8_t iYear3[2];
    uint8_t iMon3, iDay3, iHour3, iMin3, iSecs3;
    uint8_t iStop;
    uint8_t iPPower;
    uint8_t iRecorditems[2];
    uint8_t iYear4[2];
    uint8_t iMon4, iDay4, iHour4, iMin4, iSecs4;
    uint8_t userinf[100];
    uint8_t productinf[10];
    uint8_t iDelay;
    uint8_t iSound;
    uint8_t iVolume;
    uint8_t iTemp;
    int8_t iTempfix;
    uint8_t iupshidu[2];
    uint8_t idownshidu[2];
    uint8_t ishidufix[2];
    uint8_t ichecksum;
};
#pragma pack(pop)
static_assert(sizeof(status_response) == 160, "the status record is 160 bytes");

// Big-endian 16-bit fields.
inline uint16_t be16u(const uint8_t *p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
inline int16_t be16s(const uint8_t *p) {
    return static_cast<int16_t>(be16u(p));
}
inline void setBe16(uint8_t *p, int v) {
    p[0] = static_cast<uint8_t>((v >> 8) & 0xFF);
    p[1] = static_cast<uint8_t>(v & 0xFF);
}

// Unit byte 0x13 means the logger works in Fahrenheit.
constexpr uint8_t kFahrenheitUnit = 0x13;
// A sample of this value is a failed reading; it is never converted.
constexpr int kSensorFailure = 8888;

namespace status {
inline int modelCode(const status_response &s) {
    return s.product_type[1];
}
inline int station(const status_response &s) {
    return s.iStation;
}
inline int upTemp(const status_response &s) {
    return be16s(s.iUptemp);
}
inline int downTemp(const status_response &s) {
    return be16s(s.iDowntemp);
}
inline int upHumiUnsigned(const status_response &s) {
    return be16u(s.iupshidu);
}
inline int upHumiSigned(const status_response &s) {
    return be16s(s.iupshidu);
}
inline int downHumiSigned(const status_response &s) {
    return be16s(s.idownshidu);
}
inline int downHumiUnsigned(const status_response &s) {
    return be16u(s.idownshidu);
}
inline int humiFix(const status_response &s) {
    return be16s(s.ishidufix);
}
inline int recordItems(const status_response &s) {
    return be16u(s.iRecorditems);
}
inline int year2(const status_response &s) {
    return be16u(s.iYear2);
}
inline int year3(const status_response &s) {
    return be16u(s.iYear3);
}
inline int year4(const status_response &s) {
    return be16u(s.iYear4);
}
inline bool fahrenheit(const status_response &s) {
    return s.iTemp == kFahrenheitUnit;
}
// Recording interval in seconds from the record's hours, minutes and seconds.
inline int intervalSeconds(const status_response &s) {
    return s.iHour1 * 3600 + s.iMin1 * 60 + s.iSecs1;
}

// A temperature limit (signed tenths of °C) in the data set's unit: tenths of °F for a Fahrenheit
// logger (value × 1.8 + 320, truncated, taken as a signed 16-bit number).
inline int limitInUnit(const status_response &s, int tenthsC) {
    if (!fahrenheit(s))
        return tenthsC;
    return static_cast<int16_t>(static_cast<int>(tenthsC * 1.8 + 320.0));
}

// The model table's properties by code.
inline const char *modelNameKey(int code) {
    return loggerModel(code).nameKey;
}
inline int capacity(int code) {
    return loggerModel(code).capacity;
}
inline bool hasHumidityFields(int code) {
    return loggerModel(code).humidityFields;
}
inline bool sendsHumidity(int code) {
    return loggerModel(code).sendsHumidity;
}

// Replaces carriage returns and line feeds of the user text by spaces.
inline void cleanUserText(status_response &s) {
    for (auto &b : s.userinf)
        if (b == 13 || b == 10)
            b = ' ';
}
} // namespace status
