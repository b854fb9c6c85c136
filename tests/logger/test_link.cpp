#include "FakeAdapters.h"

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
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {
// Reads until the expected bytes have arrived, waiting on the port; the deadline is only a backstop.
QByteArray readFor(usb2uart &u, int expected) {
    QByteArray got;
    uint8_t buf[512];
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (got.size() < expected && std::chrono::steady_clock::now() < end) {
        pollfd p{u.iHandle, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        if (const int n = u.readData(buf, sizeof buf); n > 0)
            got.append(reinterpret_cast<const char *>(buf), n);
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

TEST(SerialLink, AdaptersAreFoundByTheirUsbIds) {
    EnvGuard port("TAMSEL_PORT", QByteArray());
    EnvGuard port2("TAMSEL_PORT2", QByteArray());
    FakeAdapters fake;
    const AdapterLookup lookup(fake.sys, fake.dev);
    EXPECT_TRUE(lookup.ports(AdapterLookup::Family::SiliconLabs).isEmpty()) << "no adapters";
    EXPECT_TRUE(lookupPorts(lookup).first.isNull());
    EXPECT_TRUE(lookupPorts(lookup).second.isNull());

    fake.add("ttyUSB0", "0403", "6001");              // another maker's USB-serial adapter
    fake.add("ttyUSB1", "1a86", "7523");              // CH340
    fake.add("ttyUSB2", "10c4", "ea60");              // CP210x
    fake.add("ttyUSB3", "10c4", "ea70");              // a dual-port CP210x
    fake.add("ttyCH341USB0", "1a86", "5523", false);  // CH341 under the vendor driver
    fake.add("ttyUSB4", "10c4", "ea60", true, false); // its node is not there (yet)
    QDir().mkpath(fake.sys + "/class/tty/ttyS0");     // no device at all
    QDir().mkpath(fake.dev + "/ttyUSB5");
    fake.add("ttyUSB5", "10c4", "ea60", true, false); // its "node" is a directory
    EXPECT_EQ(lookup.ports(AdapterLookup::Family::SiliconLabs),
              QStringList({fake.dev + "/ttyUSB2", fake.dev + "/ttyUSB3"}));
    EXPECT_EQ(lookup.ports(AdapterLookup::Family::Wch),
              QStringList({fake.dev + "/ttyCH341USB0", fake.dev + "/ttyUSB1"}));
    const PortCandidates ports = lookupPorts(lookup);
    EXPECT_EQ(ports.first, fake.dev + "/ttyUSB2");
    EXPECT_EQ(ports.second, fake.dev + "/ttyCH341USB0");
    EXPECT_TRUE(ports.present());

    // Looked up again, the ports follow what is plugged in.
    fake.remove("ttyUSB2");
    fake.remove("ttyCH341USB0");
    EXPECT_EQ(lookupPorts(lookup).first, fake.dev + "/ttyUSB3");
    EXPECT_EQ(lookupPorts(lookup).second, fake.dev + "/ttyUSB1");
    fake.remove("ttyUSB1");
    fake.remove("ttyUSB3");
    EXPECT_FALSE(lookupPorts(lookup).present()) << "the other maker's adapter is never a candidate";
    EXPECT_TRUE(lookupPorts(lookup).first.isNull());

    // The environment names the ports instead; a second one only counts when it exists.
    {
        EnvGuard set("TAMSEL_PORT", "/nonexistent/first");
        EXPECT_EQ(lookupPorts(lookup).first, QString("/nonexistent/first"));
        EXPECT_TRUE(lookupPorts(lookup).second.isNull());
        EXPECT_EQ(defaultFirstPort(), QString("/nonexistent/first"));
        EnvGuard set2("TAMSEL_PORT2", (fake.dev + "/ttyUSB0").toUtf8());
        EXPECT_EQ(lookupPorts(lookup).second, fake.dev + "/ttyUSB0");
        EXPECT_EQ(showusb2serdevicelist(), fake.dev + "/ttyUSB0");
    }
}

TEST(SerialLink, NaturalOrderReadsNumbersAsNumbers) {
    const struct {
        const char *a, *b;
    } less[] = {
        {"ttyUSB9", "ttyUSB10"},  {"ttyUSB2", "ttyUSB9"},
        {"1-1.2", "1-1.10"},      {"1-1.9/x", "1-1.10/a"},
        {"ttyACM0", "ttyUSB0"},   {"ttyUSB", "ttyUSB0"},
        {"usb1/1-2", "usb2/1-1"}, {"ttyUSB007", "ttyUSB8"},
        {"ttyUSB07", "ttyUSB7"},  {"a99999999999999999999", "a100000000000000000000"},
    };
    for (const auto &c : less) {
        EXPECT_TRUE(naturalLess(c.a, c.b)) << c.a << " < " << c.b;
        EXPECT_FALSE(naturalLess(c.b, c.a)) << c.b << " < " << c.a;
    }
    EXPECT_FALSE(naturalLess("ttyUSB3", "ttyUSB3"));
}

// Several loggers through a hub: every adapter of the known kinds, by the hub's socket and then by
// number, whatever order sysfs lists them in; the environment may name several ports.
TEST(SerialLink, EveryAdapterIsListedInAStableOrder) {
    EnvGuard port("TAMSEL_PORT", QByteArray());
    EnvGuard port2("TAMSEL_PORT2", QByteArray());
    FakeAdapters fake;
    const AdapterLookup lookup(fake.sys, fake.dev);
    EXPECT_TRUE(lookup.allPorts().isEmpty());
    fake.add("ttyUSB10", "10c4", "ea70", true, true, "1-1.2"); // a dual-port CP210x: two ttys
    fake.add("ttyUSB9", "10c4", "ea70", true, true, "1-1.2");
    fake.add("ttyUSB0", "0403", "6001", true, true, "1-1.1"); // another maker's: never listed
    fake.add("ttyUSB1", "1a86", "7523", true, true, "1-1.10");
    fake.add("ttyUSB3", "10c4", "ea60", true, true, "1-1.9");
    fake.add("ttyCH341USB0", "1a86", "5523", false, true, "1-1.3");
    const QStringList expected{fake.dev + "/ttyUSB9", fake.dev + "/ttyUSB10", fake.dev + "/ttyCH341USB0",
                               fake.dev + "/ttyUSB3", fake.dev + "/ttyUSB1"};
    EXPECT_EQ(lookup.allPorts(), expected);
    EXPECT_EQ(loggerPorts(lookup), expected);
    // One logger's port stays what it was: the first of each kind.
    EXPECT_EQ(lookupPorts(lookup).first, fake.dev + "/ttyUSB10");
    EXPECT_EQ(lookupPorts(lookup).second, fake.dev + "/ttyCH341USB0");

    fake.remove("ttyUSB10");
    EXPECT_EQ(loggerPorts(lookup), expected.mid(0, 1) + expected.mid(2));

    {
        EnvGuard set("TAMSEL_PORT",
                     (fake.dev + "/ttyUSB3:" + fake.dev + "/ttyUSB1::/nonexistent/x:" + fake.dev + "/ttyUSB3")
                         .toUtf8());
        EXPECT_EQ(loggerPorts(lookup),
                  QStringList({fake.dev + "/ttyUSB3", fake.dev + "/ttyUSB1", "/nonexistent/x"}))
            << "the named ports in their order, each once, also one not there";
        EXPECT_EQ(lookupPorts(lookup).first, fake.dev + "/ttyUSB3");
        EXPECT_EQ(lookupPorts(lookup).second, fake.dev + "/ttyUSB1");
        EnvGuard set2("TAMSEL_PORT2", (fake.dev + "/ttyUSB0").toUtf8());
        EXPECT_EQ(loggerPorts(lookup).last(), fake.dev + "/ttyUSB0");
        EXPECT_EQ(lookupPorts(lookup).second, fake.dev + "/ttyUSB0");
    }
}

// One program per port: a port another program has locked is refused before anything on its line is
// changed, the second candidate is taken instead, and a port this link holds is exclusive until it
// lets it go.
TEST(SerialLink, APortAnotherProgramHoldsIsRefusedAndLeftAsItWas) {
    QTemporaryDir dir;
    LoggerSimulator held, free;
    const QString a = dir.filePath("held"), b = dir.filePath("free");
    ASSERT_TRUE(held.start(a));
    ASSERT_TRUE(free.start(b));

    // The other program: its own line settings, and the lock a serial program takes.
    const int other = ::open(QFile::encodeName(a).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    struct termios mine {};
    ASSERT_EQ(tcgetattr(other, &mine), 0);
    cfmakeraw(&mine);
    mine.c_cc[VMIN] = 3;
    cfsetspeed(&mine, B9600);
    ASSERT_EQ(tcsetattr(other, TCSANOW, &mine), 0);

    usb2uart u(a);
    EXPECT_FALSE(u.open());
    EXPECT_EQ(u.iHandle, -1);
    EXPECT_EQ(u.busyPort(), a);
    struct termios after {};
    ASSERT_EQ(tcgetattr(other, &after), 0);
    EXPECT_EQ(after.c_cc[VMIN], 3) << "the refused open changed the other program's line";
    EXPECT_EQ(cfgetospeed(&after), B9600);

    u.addfDescription(b);
    ASSERT_TRUE(u.open());
    EXPECT_EQ(u.openPort(), b);
    EXPECT_TRUE(u.busyPort().isEmpty());
    u.close();

    // Let go, the port is this link's alone: exclusive to programs that do not lock, refused to those
    // that do, and neither once it is closed again.
    ASSERT_EQ(::close(other), 0);
    // Opened before the link takes the port, which makes later opens fail (but the super-user's).
    const int probe = ::open(QFile::encodeName(a).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(probe, 0);
    usb2uart first(a), second(a);
    ASSERT_TRUE(first.open());
    EXPECT_FALSE(second.open());
    EXPECT_EQ(second.busyPort(), a);
    int exclusive = 0;
    ASSERT_EQ(::ioctl(probe, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1);
    first.close();
    ASSERT_EQ(::ioctl(probe, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0) << "a closed port stays exclusive";
    EXPECT_EQ(::flock(probe, LOCK_EX | LOCK_NB), 0) << "a closed port stays locked";
    ::close(probe);
    EXPECT_TRUE(second.open());
}
