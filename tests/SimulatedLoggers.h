#pragma once
// Several simulated loggers, each with its number, user text, model and history, on links of their own.
#include "tools/LoggerSimulator.h"

#include <QDir>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

struct SimulatedLogger {
    const char *number, *user;
    int model, records;
};

// The loggers made, not yet started; links gets the link each is to start on, in dir.
inline std::vector<std::unique_ptr<LoggerSimulator>>
simulatedLoggers(std::initializer_list<SimulatedLogger> loggers, const QDir &dir, QStringList &links) {
    std::vector<std::unique_ptr<LoggerSimulator>> sims;
    for (const SimulatedLogger &l : loggers) {
        auto sim = std::make_unique<LoggerSimulator>();
        sim->setModel(l.model);
        sim->setNumberText(l.number);
        sim->setUserText(l.user);
        sim->generateHistory(l.records, 1718000000);
        links << dir.filePath(QStringLiteral("logger-%1").arg(QLatin1String(l.number)));
        sims.push_back(std::move(sim));
    }
    return sims;
}
