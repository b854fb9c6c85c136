/*
 * Turns a roster row into the seven texts of the logger list. Headings and row texts are matched
 * by position alone, so both must follow the order of LoggerColumn.
 */
#include "display/LoggerListText.h"

#include "core/mytamsel.h"
#include "core/textcodec.h"
#include "display/StatusDisplay.h"

#include <QFileInfo>

QStringList loggerListHeadings() {
    return {msg("msg661"), msg("msg662"), msg("msg663"), msg("msg664"),
            msg("msg665"), msg("msg666"), msg("msg667")};
}

namespace {
// Only a finished download reads differently when it is the data set on show. The counts and the
// reason are filled into the message, except for a logger that is gone, where a reason is appended
// after a colon.
QString stateText(const LoggerRoster::Row &r, bool onShow) {
    using State = LoggerRoster::State;
    switch (r.state) {
    case State::Reading:
        return msg("msg672");
    case State::Idle:
        return msg("msg671");
    case State::Downloading:
        return msgf("msg673", {r.received, r.announced});
    case State::Done:
        return msgf(onShow ? "msg680" : "msg674", {r.received});
    case State::Failed:
        return msgf("msg675", {r.reason});
    case State::Gone:
        return r.reason.isEmpty() ? msg("msg676") : msg("msg676") + QStringLiteral(": ") + r.reason;
    }
    return {};
}
} // namespace

QStringList loggerRowTexts(const LoggerRoster::Row &r, bool onShow) {
    QStringList t;
    t << QFileInfo(r.port).fileName(); // the device's name; the whole path goes in the tooltip
    if (r.haveStatus) {
        const int model = status::modelCode(r.status);
        const QString name = panel::modelNameText(model);
        t << QString::fromLatin1(fieldBytes(r.status.productinf, 10)).trimmed()
          << fromGB18030(fieldBytes(r.status.userinf, 100)).trimmed()
          << (name.isEmpty() ? QString::number(model) : name)
          << QString::number(status::recordItems(r.status));
    } else {
        // Four empty texts hold the places of number, user text, model and records, so the state
        // stays in its column.
        t << QString() << QString() << QString() << QString(); // not read: nothing is said of it
    }
    // The last, empty text fills the Progress column.
    t << stateText(r, onShow) << QString();
    return t;
}
