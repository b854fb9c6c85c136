#pragma once
// The serial link to the logger: two candidate ports, raw 115200 8N1, single non-blocking reads and
// writes. After launch only the logger worker calls open, read, write and close. A port is held by one
// program at a time: open takes an exclusive lock on it (flock) before it touches the line settings and
// makes it exclusive (TIOCEXCL), so a second program, or a second run of this one, is refused the port
// instead of reading the other's answers.
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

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
    // The port the last open found held by another program (empty when none was): there, but locked.
    const QString &busyPort() const { return m_busy; }
    // The port that is open now (empty when closed).
    const QString &openPort() const { return m_open; }
    bool writeData(const uint8_t *data, int len);
    int readData(uint8_t *buffer, int capacity);
    void close();

    QString fDescription;  // first port path
    QString fDescription1; // second port path, or null
    int iHandle = -1;

private:
    // Opens path for this program alone; -1 when it did not open (busy: another program holds it).
    int openAlone(const QString &path, bool &busy);
    QString m_busy, m_open;
};

// The USB-serial adapters the loggers use, found by the USB vendor and product id of their device in
// sysfs, never by a node's name, so that another kind of USB-serial device is never opened. Both roots
// can be replaced, so that tests can present fake adapters.
class AdapterLookup {
public:
    enum class Family { SiliconLabs, Wch, Other };
    explicit AdapterLookup(const QString &sysRoot = QStringLiteral("/sys"),
                           const QString &devRoot = QStringLiteral("/dev"));

    static Family familyOf(uint16_t vendor, uint16_t product);
    // Every adapter the link looks for (the udev rule that gives the user access names the same).
    struct UsbId {
        uint16_t vendor, product;
        Family family;
    };
    static const std::vector<UsbId> &knownAdapters();
    // The device nodes of one family's adapters present now, in name order.
    QStringList ports(Family family) const;
    // Every adapter of the known kinds present now, in an order that does not change while they stay
    // plugged in: by the path of the USB device (the hub and its socket), then by number, so that
    // ttyUSB9 comes before ttyUSB10.
    QStringList allPorts() const;

private:
    struct Found {
        QString node, usb; // the device node and the sysfs path of the USB device above it
        Family family;
    };
    // The ttys under a USB device of a known kind, in name order.
    std::vector<Found> scan() const;
    QString m_sys, m_dev;
};

// Text order that reads runs of digits as numbers: "ttyUSB9" before "ttyUSB10", "1-1.2" before "1-1.10".
bool naturalLess(const QString &a, const QString &b);

// The two candidate ports as the worker looks them up before every attempt to open: the first port
// TAMSEL_PORT names and TAMSEL_PORT2 (else the second port TAMSEL_PORT names) when TAMSEL_PORT is set; on
// macOS the Silicon Labs node and the "/dev/cu.wch" scan; on Linux the first Silicon Labs (CP210x) and the
// first WCH (CH340/CH341) adapter found in sysfs.
struct PortCandidates {
    QString first, second; // null when there is none
    bool present() const;  // a file exists at either path
};
PortCandidates lookupPorts(const AdapterLookup &lookup = AdapterLookup());

// Every logger's port, for the programs that work with several loggers at once: the ports TAMSEL_PORT
// names, separated by colons (then TAMSEL_PORT2), when it is set; on macOS the two candidates; on Linux
// every adapter of the known kinds (AdapterLookup::allPorts). Each port once.
QStringList loggerPorts(const AdapterLookup &lookup = AdapterLookup());

// The first candidate port (see lookupPorts).
QString defaultFirstPort();

// The port scan for the second candidate, a WCH adapter (see lookupPorts); on macOS the first entry of
// dir that contains "/dev/cu.wch", exists and is not a directory. Null when there is none.
QString showusb2serdevicelist(const QString &dir = QStringLiteral("/dev/"));
