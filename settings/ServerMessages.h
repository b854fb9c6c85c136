#pragma once
// What the window says about a database server that cannot be used: one plain-words text for each
// reason, shared by the settings window's connection test and the database commands.
#include <QString>

#include "core/mytamsel.h"
#include "store/PgStore.h"

inline const char *serverProblemKey(ServerProblem problem) {
    switch (problem) {
    case ServerProblem::None:
        return "msg285";
    case ServerProblem::Unreachable:
        return "msg286";
    case ServerProblem::Refused:
        return "msg287";
    case ServerProblem::WrongPassword:
        return "msg288";
    case ServerProblem::NoDatabase:
        return "msg289";
    case ServerProblem::Tls:
        return "msg290";
    case ServerProblem::NoTables:
        return "msg291";
    case ServerProblem::BadAddress:
        return "msg322";
    case ServerProblem::Failed:
        break;
    }
    return "msg292";
}

// The reason, with the server's own words as a second line where they are all there is to go by.
inline QString serverProblemText(const ServerCheck &check) {
    QString text = msg(serverProblemKey(check.problem));
    if (check.problem == ServerProblem::Failed && !check.detail.isEmpty())
        text += QLatin1Char('\n') + check.detail;
    return text;
}

// The file's texts say "local database"; on a server the same news names the server.
inline const char *serverWording(const char *key) {
    static const char *const onServer[][2] = {
        {"msg042", "msg276"}, {"msg007", "msg277"}, {"msg008", "msg278"}, {"msg020", "msg279"},
        {"msg195", "msg280"}, {"msg196", "msg281"}, {"msg197", "msg282"}, {"msg200", "msg283"},
    };
    for (const auto &pair : onServer)
        if (qstrcmp(key, pair[0]) == 0)
            return pair[1];
    return key;
}
