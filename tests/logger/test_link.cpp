#include "logger/LoggerFrames.h"
#include "logger/usb2uart.h"
#include "tools/LoggerSimulator.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {
// Reads what arrives within a short while (the link's reads return at once).
QByteArray readFor(usb2uart &u, int expected, int ms = 2000) {
    QByteArray got;
    uint8_t buf[512];
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (got.size() < expected && std::chrono::steady_clock::now() < end) {
        const int n = u.readData(buf, sizeof buf);
        if (n > 0)
            got.append(reinterpret_cast<const char *>(buf), n);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return got;
}

bool sendStatusRequest(usb2uart &u) {
    const QByteArray f = buildStatusFrame();
    return u.writeData(reinterpret_cast<const uint8_t *>(f.constData()), static_cast<int>(f.size()));
}

// Unsets an environment variable for one test and puts it back afterwards.
struct EnvGuard {
    QByteArray name, old;
    bool had;
    EnvGuard(const char *n, const QByteArray &value)
        : name(n), old(qgetenv(n)), had(qEnvironmentVariableIsSet(n)) {
        if (value.isNull())
            qunsetenv(n);
        else
            qputenv(n, value);
    }
    ~EnvGuard() {
        if (had)
            qputenv(name.constData(), old);
        else
            qunsetenv(name.constData());
    }
};
} // namespace

TEST(SerialLink, OpensRawAt115200AndExchangesFrames) {
    QTemporaryDir dir;
    LoggerSimulator sim;
    sim.setStation(3);
    sim.setUserText("hello");
    ASSERT_TRUE(sim.start(dir.filePath("logger")));
    usb2uart u(dir.filePath("logger"));
    EXPECT_TRUE(u.IsExist());
    EXPECT_FALSE(u.havewch());
    ASSERT_TRUE(u.open());
    ASSERT_GT(u.iHandle, 0);
    EXPECT_TRUE(u.open()) << "an open link stays open";

    struct termios t {};
    ASSERT_EQ(tcgetattr(u.iHandle, &t), 0);
    EXPECT_EQ(cfgetispeed(&t), B115200);
    EXPECT_EQ(cfgetospeed(&t), B115200);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_cc[VMIN], 10);
    EXPECT_EQ(t.c_cc[VTIME], 20);
    EXPECT_NE(fcntl(u.iHandle, F_GETFL) & O_NONBLOCK, 0);

    uint8_t buf[16];
    EXPECT_EQ(u.readData(buf, sizeof buf), 0) << "nothing has arrived: the read returns at once";
    ASSERT_TRUE(sendStatusRequest(u));
    const QByteArray answer = readFor(u, 160);
    ASSERT_EQ(answer.size(), 160);
    status_response s{};
    ASSERT_TRUE(acceptStatusAnswer(s, reinterpret_cast<const uint8_t *>(answer.constData()), 160));
    EXPECT_EQ(s.iStation, 3);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(s.userinf), 5), QByteArray("hello"));

    u.close();
    EXPECT_EQ(u.iHandle, -1);
    EXPECT_FALSE(u.writeData(buf, 1));
    sim.unplug();
    EXPECT_FALSE(u.IsExist());
}

TEST(SerialLink, FallsBackToTheSecondPort) {
    QTemporaryDir dir;
    LoggerSimulator first, second;
    const QString a = dir.filePath("first"), b = dir.filePath("second"), none = dir.filePath("absent");
    ASSERT_TRUE(first.start(a));
    ASSERT_TRUE(second.start(b));
    struct Case {
        const char *name;
        QString one, two;
        bool opens;
        LoggerSimulator *answers;
    } cases[] = {
        {"only the second present", none, b, true, &second},
        {"both present: the first is used", a, b, true, &first},
        {"only the first present", a, QString(), true, &first},
        {"neither present", none, QString(), false, nullptr},
        {"neither present, second named", none, dir.filePath("absent2"), false, nullptr},
    };
    for (const auto &c : cases) {
        first.clearRequests();
        second.clearRequests();
        usb2uart u(c.one);
        u.addfDescription(c.two);
        EXPECT_EQ(u.havewch(), !c.two.isEmpty()) << c.name;
        EXPECT_EQ(u.IsExist(), c.opens) << c.name;
        ASSERT_EQ(u.open(), c.opens) << c.name;
        if (!c.opens) {
            EXPECT_EQ(u.iHandle, -1) << c.name;
            continue;
        }
        ASSERT_TRUE(sendStatusRequest(u));
        EXPECT_EQ(readFor(u, 160).size(), 160) << c.name;
        EXPECT_EQ(c.answers->requestCount(0x06), 1) << c.name;
        EXPECT_EQ((c.answers == &first ? second : first).requestCount(0x06), 0) << c.name;
    }
    usb2uart cleared(a);
    cleared.addfDescription(b);
    cleared.addfDescription(QString());
    EXPECT_FALSE(cleared.havewch());
}

TEST(SerialLink, PortScanFindsTheSecondAdapterAndSkipsDirectories) {
    QTemporaryDir dir;
    const QString root = dir.path() + "/";
    auto touch = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly);
    };
    EnvGuard port("TAMSEL_PORT", QByteArray());
    EnvGuard port2("TAMSEL_PORT2", QByteArray());

    EXPECT_TRUE(showusb2serdevicelist(root).isNull()) << "an empty directory has no port";
    ASSERT_TRUE(touch(root + "ttyUSB0"));
    ASSERT_TRUE(QDir(root).mkdir("ttyCH341USB0")); // a matching directory
    EXPECT_TRUE(showusb2serdevicelist(root).isNull()) << "the matching directory is skipped";
    ASSERT_TRUE(touch(root + "ttyCH341USB1"));
    EXPECT_EQ(showusb2serdevicelist(root), root + "ttyCH341USB1");
    EXPECT_EQ(showusb2serdevicelist(dir.path()), root + "ttyCH341USB1") << "the trailing slash is optional";

    // The adapter's by-id link wins; a dangling one does not exist.
    ASSERT_TRUE(QDir(root).mkpath("serial/by-id"));
    ASSERT_EQ(
        symlink("/nonexistent/tty", QFile::encodeName(root + "serial/by-id/usb-1a86_USB_Serial-if00-port0")),
        0);
    EXPECT_EQ(showusb2serdevicelist(root), root + "ttyCH341USB1");
    ASSERT_EQ(symlink(QFile::encodeName(root + "ttyUSB0"),
                      QFile::encodeName(root + "serial/by-id/usb-1a86_USB2.0-Serial-if00-port1")),
              0);
    EXPECT_EQ(showusb2serdevicelist(root), root + "serial/by-id/usb-1a86_USB2.0-Serial-if00-port1");

    // With the port named by the environment only the second named port counts.
    {
        EnvGuard set("TAMSEL_PORT", "/nonexistent/first");
        EXPECT_TRUE(showusb2serdevicelist(root).isNull());
        EnvGuard set2("TAMSEL_PORT2", (root + "ttyUSB0").toUtf8());
        EXPECT_EQ(showusb2serdevicelist(root), root + "ttyUSB0");
        EXPECT_EQ(defaultFirstPort(), QString("/nonexistent/first"));
    }
    {
        EnvGuard set("TAMSEL_PORT", "/nonexistent/first");
        EnvGuard set2("TAMSEL_PORT2", (root + "absent").toUtf8());
        EXPECT_TRUE(showusb2serdevicelist(root).isNull());
    }
}
