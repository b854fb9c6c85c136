#pragma once
// The texts of one row of the list of loggers present: port (its name), number, user text, model,
// records and state, in that order.
#include <QStringList>

#include "logger/LoggerRoster.h"

enum class LoggerColumn { Port, Number, UserText, Model, Records, State, Progress, Count };

// The column headings.
QStringList loggerListHeadings();
// onShow: the row's download is the data set on show.
QStringList loggerRowTexts(const LoggerRoster::Row &row, bool onShow);
