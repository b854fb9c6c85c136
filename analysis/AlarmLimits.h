#pragma once
// The alarm limits of a data set and the one rule that says whether a value has reached them. The
// data table's red cells, the curve, the log table, the reports and the alarm events all go through
// here, so they can never disagree.
#include "logger/status_response.h"

struct AlarmLimits {
    int tempUp = 0, tempDown = 0; // in the data set's unit
    int humiUp = 0, humiDown = 0; // signed tenths
};

// The status record's limits; a Fahrenheit logger's temperature limits in tenths of °F.
inline AlarmLimits alarmLimits(const status_response &s) {
    AlarmLimits l;
    l.tempUp = status::limitInUnit(s, status::upTemp(s));
    l.tempDown = status::limitInUnit(s, status::downTemp(s));
    l.humiUp = status::upHumiSigned(s);
    l.humiDown = status::downHumiSigned(s);
    return l;
}

// A value equal to a limit counts as having reached it. The limits are those above (a Fahrenheit
// limit truncated to whole tenths), or their heights on a chart's value scale.
namespace limitrule {
inline bool atOrAboveUpper(double v, double upper) {
    return v >= upper;
}
inline bool atOrBelowLower(double v, double lower) {
    return v <= lower;
}
inline bool atOrBeyond(double v, double upper, double lower) {
    return atOrAboveUpper(v, upper) || atOrBelowLower(v, lower);
}
inline bool tempAtOrBeyond(double v, const AlarmLimits &l) {
    return atOrBeyond(v, l.tempUp, l.tempDown);
}
inline bool humiAtOrBeyond(double v, const AlarmLimits &l) {
    return atOrBeyond(v, l.humiUp, l.humiDown);
}
} // namespace limitrule
