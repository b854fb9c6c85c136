#pragma once
// A fake sysfs and /dev for the adapter lookup, in a temporary directory.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

// The ttys' devices with the USB ids of the adapter above them.
struct FakeAdapters {
    QTemporaryDir dir;
    QString sys = dir.filePath("sys"), dev = dir.filePath("dev");
    int next = 1;

    FakeAdapters() {
        QDir().mkpath(sys + "/class/tty");
        QDir().mkpath(dev);
    }
    // A tty under a USB device with these ids; its device is the port of the USB interface (the
    // usb-serial drivers) or the interface itself (a vendor driver). node: what /dev holds for it.
    // socket: the USB device's name (the hub's socket, "1-1.4"); a socket of its own when empty.
    void add(const QString &name, const char *vendor, const char *product, bool usbSerial = true,
             bool node = true, const QString &socket = QString()) {
        const QString usb = QStringLiteral("%1/devices/pci0000:00/usb1/%2")
                                .arg(sys, socket.isEmpty() ? QStringLiteral("1-%1").arg(next++) : socket);
        const QString iface = usb + "/" + QFileInfo(usb).fileName() + ":1.0";
        const QString device = usbSerial ? iface + "/" + name : iface;
        QDir().mkpath(device + "/tty/" + name);
        write(usb + "/idVendor", vendor);
        write(usb + "/idProduct", product);
        QDir().mkpath(sys + "/class/tty/" + name);
        ASSERT_EQ(
            symlink(QFile::encodeName(device), QFile::encodeName(sys + "/class/tty/" + name + "/device")), 0);
        if (node)
            write(dev + "/" + name, "");
    }
    void remove(const QString &name) {
        QDir(sys + "/class/tty/" + name).removeRecursively();
        QFile::remove(dev + "/" + name);
    }
    static void write(const QString &path, const char *text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.write("\n");
    }
};
