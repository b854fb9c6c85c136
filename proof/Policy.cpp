/*
 * Reads and writes the policy as name and value rows, with the text forms checked by the two
 * parsers. readPolicy() accepts the table whole or not at all, and writePolicy() compares its
 * result with the new values to decide which audit entries to add. A further policy value needs a
 * name constant, a line in rowsOf(), a branch in readPolicy() and a place in the delete statement
 * of writePolicy().
 */
#include "proof/Policy.h"

#include "proof/Proof.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace proof {
namespace {
const char *const kSignIn = "signin";
const char *const kIdle = "idleminutes";
const char *const kReasons = "reasons";

QString switchText(bool on) {
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

// The rows as the policy writes them.
struct PolicyRow {
    const char *name;
    QString value;
};
// The order is fixed, which lets writePolicy() compare old and new values by index.
std::vector<PolicyRow> rowsOf(const Policy &p) {
    return {{kSignIn, switchText(p.signInRequired)},
            {kIdle, QString::number(p.idleMinutes)},
            {kReasons, switchText(p.reasonsRequired)}};
}
} // namespace

bool parseSwitch(const QString &text, bool *on) {
    if (text != QLatin1String("on") && text != QLatin1String("off"))
        return false;
    *on = text == QLatin1String("on");
    return true;
}

// The pattern refuses signs and leading zeros, so "+5" and "007" fail, and its four digits keep
// toInt() from overflowing. 1440 passes; 1441 fits the pattern but fails the limit.
bool parseIdleMinutes(const QString &text, int *minutes) {
    static const QRegularExpression plain(QStringLiteral("^(0|[1-9][0-9]{0,3})$"));
    if (!plain.match(text).hasMatch())
        return false;
    const int n = text.toInt();
    if (n > kMaxIdleMinutes)
        return false;
    *minutes = n;
    return true;
}

// 15 minutes give 900 seconds; with testSeconds "20" the answer is 20, while "0" or text that is
// no number leaves 900.
int idleLimitSeconds(const Policy &policy, const QByteArray &testSeconds) {
    if (policy.idleMinutes <= 0)
        return 0;
    bool ok = false;
    const int seconds = testSeconds.toInt(&ok);
    return ok && seconds > 0 ? seconds : policy.idleMinutes * 60;
}

PolicyRead readPolicy(SqlLink &link) {
    PolicyRead read;
    Rows rows;
    if (!link.exec("select name,value from proofpolicy", {}, &rows))
        return read;
    // An empty table is a valid policy: names without a row keep the defaults of Policy.
    read.state = PolicyRead::Read;
    QSet<QByteArray> seen;
    for (const Row &r : rows) {
        const QByteArray name = r.value(0);
        const QString value = QString::fromUtf8(r.value(1));
        // A repeated name or a null value counts as a bad row, just like an unknown name.
        const bool once = !seen.contains(name) && !r.value(1).isNull();
        seen.insert(name);
        bool ok = false;
        if (name == kSignIn)
            ok = once && parseSwitch(value, &read.policy.signInRequired);
        else if (name == kIdle)
            ok = once && parseIdleMinutes(value, &read.policy.idleMinutes);
        else if (name == kReasons)
            ok = once && parseSwitch(value, &read.policy.reasonsRequired);
        if (!ok) {
            read.state = PolicyRead::Refused;
            read.refusal = QString::fromUtf8(name) + QLatin1Char('=') + value;
            // Earlier rows may already have filled in fields, so they are reset before the refusal
            // goes back.
            read.policy = Policy{};
            return read;
        }
    }
    return read;
}

// Call it with no transaction open, since its COMMIT or ROLLBACK would end the caller's. The
// entries join the transaction begun here, so values and trail change together.
bool writePolicy(SqlLink &link, const Identity &who, const Policy &policy, int *changed) {
    int made = 0;
    const bool ok = [&] {
        if (!link.exec(link.engine() == SqlLink::Engine::File ? "BEGIN IMMEDIATE" : "BEGIN"))
            return false;
        // Read inside the transaction: two administrators at once each see what the other wrote.
        if (link.engine() == SqlLink::Engine::Server &&
            !link.exec("lock table proofpolicy in exclusive mode"))
            return false;
        const PolicyRead before = readPolicy(link);
        if (before.state == PolicyRead::Unread)
            return false;
        const std::vector<PolicyRow> was = rowsOf(before.policy), now = rowsOf(policy);
        const QByteArray at = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toLatin1();
        if (!link.exec("delete from proofpolicy where name not in ('signin','idleminutes','reasons')"))
            return false;
        for (std::size_t i = 0; i < now.size(); ++i) {
            // Each row is written even when its value is unchanged, so changedat moves for all
            // three; only the audit entry below depends on a difference. Idle minutes going from 0
            // to 15 give "idleminutes=15 was=0".
            if (!link.exec("insert into proofpolicy(name,value,changedat) values(?,?,?) on conflict(name) do "
                           "update set value=excluded.value,changedat=excluded.changedat",
                           {now[i].name, now[i].value.toUtf8(), at}))
                return false;
            if (before.usable() && was[i].value == now[i].value)
                continue;
            const QString from = before.usable() ? was[i].value : QStringLiteral("refused");
            const QString detail =
                QStringLiteral("%1=%2 was=%3").arg(QLatin1String(now[i].name), now[i].value, from);
            if (!appendAudit(link, who, {Action::Policy, -1, QByteArray(), detail}))
                return false;
            ++made;
        }
        return link.exec("COMMIT");
    }();
    if (!ok) {
        link.exec("ROLLBACK");
        made = 0;
    }
    if (changed)
        *changed = made;
    return ok;
}

// A reason of blanks counts as none. With a real reason the database is not read at all.
bool reasonMissing(SqlLink &link, const QString &reason) {
    if (!reason.trimmed().isEmpty())
        return false;
    const PolicyRead read = readPolicy(link);
    return !read.usable() || read.policy.reasonsRequired;
}

} // namespace proof
