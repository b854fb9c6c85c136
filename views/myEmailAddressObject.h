#pragma once
// One recipient row of the settings window: an owned copy of the address.
#include <QString>

class myEmailAddressObject {
public:
    myEmailAddressObject() = default;
    explicit myEmailAddressObject(const QString &address) : nsStrName1(address) {}
    static myEmailAddressObject initWithString1(const QString &address) {
        return myEmailAddressObject(address);
    }

    QString nsStrName1;
};
