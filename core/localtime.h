#pragma once
// Local calendar arithmetic: date parts plus a number of seconds, daylight saving decided by the
// platform's conversion (mktime with tm_isdst = -1).
#include <ctime>

time_t tamselLocalTime(int year, int mon, int day, int hour, int min, long long sec);
