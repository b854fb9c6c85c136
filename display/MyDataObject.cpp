/*
 * Maps column numbers 0 to 3 onto the four text fields of a table row, for reading and writing.
 */
#include "display/MyDataObject.h"

QString MyDataObject::column(int c) const {
    switch (c) {
    case 0:
        return nsStrName1;
    case 1:
        return nsStrName2;
    case 2:
        return nsStrName3;
    case 3:
        return nsStrName4;
    default:
        return QString();
    }
}

// A column outside 0 to 3 is ignored and the row stays unchanged.
void MyDataObject::setColumn(int c, const QString &s) {
    switch (c) {
    case 0:
        nsStrName1 = s;
        break;
    case 1:
        nsStrName2 = s;
        break;
    case 2:
        nsStrName3 = s;
        break;
    case 3:
        nsStrName4 = s;
        break;
    default:
        break;
    }
}
