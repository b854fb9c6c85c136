#pragma once
// The administrator's rules for every desk of one database, kept in the database beside the proof:
// whether the window asks for a sign-in, after how many idle minutes it locks, and whether each delete
// and restore needs a reason. A value no administrator could have set is refused, never taken as off.
#include <QString>

#include "proof/Identity.h"
#include "proof/SqlLink.h"

namespace proof {

struct Policy {
    bool signInRequired = false;
    int idleMinutes = 0; // 0: the window never locks by itself
    bool reasonsRequired = false;
    bool operator==(const Policy &) const = default;
};
// The longest idle time that can be set: a working day.
inline constexpr int kMaxIdleMinutes = 1440;

struct PolicyRead {
    enum State {
        Unread,  // the table could not be read
        Refused, // it holds a row no administrator could have written (named in refusal)
        Read,
    } state = Unread;
    Policy policy; // only meaningful when Read
    QString refusal;
    bool usable() const { return state == Read; }
};
PolicyRead readPolicy(SqlLink &link);

// "on" or "off"; false for anything else.
bool parseSwitch(const QString &text, bool *on);
// A whole number of minutes from 0 to kMaxIdleMinutes, written plainly; false for anything else.
bool parseIdleMinutes(const QString &text, int *minutes);

// How long the window may go without input before it locks, in seconds; 0: never. testSeconds (the
// environment's TAMSEL_IDLE_SECONDS, for tests) shortens an idle lock the policy sets, never makes one.
int idleLimitSeconds(const Policy &policy, const QByteArray &testSeconds);

// Writes policy whole (a refused row goes) in one transaction, with one trail entry for each value that
// changed (all three when the one before was refused). *changed: how many entries that made.
bool writePolicy(SqlLink &link, const Identity &who, const Policy &policy, int *changed = nullptr);

// Whether a delete or restore without a reason is refused: the policy asks for one, or it cannot be
// read (then nothing says a reason may be left out).
bool reasonMissing(SqlLink &link, const QString &reason);

} // namespace proof
