#pragma once
// The loggers' own texts are GBK / GB 18030 byte strings.
#include <QByteArray>
#include <QString>
#include <cstdint>

// The bytes of a fixed-size text field up to its first zero byte, at most max bytes.
QByteArray fieldBytes(const uint8_t *field, int max);

// GBK form of a text; characters GBK cannot hold make the whole conversion fail (ok = false, empty result).
QByteArray toGBK(const QString &text, bool *ok = nullptr);

// Decodes GB 18030 bytes; "" when they do not decode.
QString fromGB18030(const QByteArray &bytes);
