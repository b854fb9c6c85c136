#pragma once
// The serial link to the logger: two candidate ports, raw 115200 8N1, single non-blocking reads and
// writes. After launch only the logger worker calls open, read, write and close.
#include <QString>
#include <cstdint>
#include <memory>

#include "logger/tamseldevice.h"

class usb2uart {
public:
    usb2uart();
    explicit usb2uart(const QString &first);
    ~usb2uart();
    usb2uart(const usb2uart &) = delete;
    usb2uart &operator=(const usb2uart &) = delete;

    // Second port path; the empty text clears it.
    void addfDescription(const QString &path);
    bool havewch() const;
    // A file exists at the first or at the second port path.
    bool IsExist() const;

    bool open();  // the first port, falling back to the second
    bool open1(); // the second port
    bool writeData(const uint8_t *data, int len);
    int readData(uint8_t *buffer, int capacity);
    void close();
    // Drops whatever has arrived and not been read, so a late answer is never taken for the next one.
    void discardInput();

    QString fDescription;  // first port path
    QString fDescription1; // second port path, or null
    int iHandle = -1;
    std::unique_ptr<tamseldevice> rdevice; // the application's one data set, made with the link
};

// The first candidate port: TAMSEL_PORT when set; the Silicon Labs adapter's node otherwise.
QString defaultFirstPort();

// The port scan for the second candidate (a WCH adapter): the first matching entry of dir that exists
// and is not a directory, or null. With TAMSEL_PORT set only TAMSEL_PORT2 is looked at.
QString showusb2serdevicelist(const QString &dir = QStringLiteral("/dev/"));
