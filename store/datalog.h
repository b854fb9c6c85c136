#pragma once
// One entry of the stored data-set list: the data set's name, or " " as the placeholder.
#include <QByteArray>

class datalog {
public:
    explicit datalog(const QByteArray &name) : nsStrName1(name) {}
    QByteArray nsStrName1;
};
