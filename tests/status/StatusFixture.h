/*
 * Builds one complete status record that the tests in both test sources start from and then change
 * field by field.
 */
#pragma once
// A status record as a logger in the field would send it, for the status tests.
#include "logger/status_response.h"

#include <cstring>

inline status_response sampleStatus(int model = 41) {
    // Zeroed first, so the texts copied below without their terminator still end in a zero byte.
    status_response s{};
    s.cmdtype = 0x06;
    s.iStation = 7;
    setBe16(s.product_type, model);
    s.iHour1 = 0, s.iMin1 = 1, s.iSecs1 = 0;
    // Temperatures and humidity are in tenths: 300 is shown as 30.0, -105 as -10.5 and iupshidu
    // 850 as 85.0.
    setBe16(s.iUptemp, 300);
    setBe16(s.iDowntemp, -105);
    setBe16(s.iYear2, 2026);
    s.iMon2 = 5, s.iDay2 = 31, s.iHour2 = 18, s.iMin2 = 20, s.iSecs2 = 5;
    s.iWorkstats = 1;
    setBe16(s.iYear3, 2026);
    s.iMon3 = 6, s.iDay3 = 1, s.iHour3 = 8, s.iMin3 = 0, s.iSecs3 = 0;
    s.iStop = 0x13;
    setBe16(s.iRecorditems, 1234);
    setBe16(s.iYear4, 2026);
    s.iMon4 = 6, s.iDay4 = 2, s.iHour4 = 9, s.iMin4 = 30, s.iSecs4 = 58;
    const char user[] = "Cold store 3, shelf B"; // ASCII is GBK too
    std::memcpy(s.userinf, user, sizeof user - 1);
    std::memcpy(s.productinf, "TS-0042", 7);
    s.iDelay = 0x00;
    s.iSound = 0x31;
    s.iVolume = 10;
    s.iTemp = 0x31;
    s.iTempfix = -3;
    setBe16(s.iupshidu, 850);
    setBe16(s.idownshidu, 200);
    setBe16(s.ishidufix, 15);
    return s;
}
