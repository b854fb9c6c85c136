#include "core/localtime.h"

time_t tamselLocalTime(int year, int mon, int day, int hour, int min, long long sec) {
    struct tm t {};
    // Whole days go into the day field so that 64000 samples at long intervals cannot overflow tm_sec;
    // mktime normalises both the same way as seconds alone would.
    long long days = sec / 86400;
    long long rest = sec % 86400;
    t.tm_year = year - 1900;
    t.tm_mon = mon - 1;
    t.tm_mday = static_cast<int>(day + days);
    t.tm_hour = hour;
    t.tm_min = min;
    t.tm_sec = static_cast<int>(rest);
    t.tm_isdst = -1;
    return mktime(&t);
}
