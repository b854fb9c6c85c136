#include "logger/usb2uart.h"

#include "core/tlog.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <iterator>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {
// A null path is logged the way the original tool printed a missing text.
QString shown(const QString &path) {
    return path.isNull() ? QStringLiteral("(null)") : path;
}

bool existsAt(const QString &path) {
    if (path.isEmpty())
        return false;
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0;
}

bool isPortCandidate(const QString &path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

QString withSlash(QString dir) {
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

// Raw mode at 115200 baud, 8 data bits, one stop bit, no parity; a read waits for 10 bytes or 2 s.
// extraFlags are added to the control flags. Logs the terminal call that failed.
bool makeRaw(int fd, tcflag_t extraFlags) {
    struct termios t {};
    if (tcgetattr(fd, &t) != 0) {
        tlog("tcgetattr");
        return false;
    }
    cfmakeraw(&t);
    t.c_cc[VMIN] = 10;
    t.c_cc[VTIME] = 20;
    cfsetispeed(&t, B115200);
    cfsetospeed(&t, B115200);
    t.c_cflag &= ~(CSIZE | CSTOPB | PARENB);
    t.c_cflag |= CS8 | extraFlags;
    if (tcsetattr(fd, TCSANOW, &t) != 0) {
        tlog("tcsetattr");
        return false;
    }
    return true;
}

// The ports TAMSEL_PORT names, separated by colons, each once; empty when it is not set.
QStringList namedPorts() {
    QStringList ports;
    for (const QString &p : qEnvironmentVariable("TAMSEL_PORT").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (!ports.contains(p))
            ports << p;
    return ports;
}

// Entry names in the order the file system lists them.
QStringList entries(const QString &dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                               QDir::Unsorted);
}
} // namespace

usb2uart::usb2uart() {
    tlog("usb2uart init");
}

usb2uart::usb2uart(const QString &first) : usb2uart() {
    fDescription = first;
}

usb2uart::~usb2uart() {
    close();
}

void usb2uart::addfDescription(const QString &path) {
    fDescription1 = path.isEmpty() ? QString() : path;
}

bool usb2uart::havewch() const {
    return !fDescription1.isEmpty();
}

bool usb2uart::IsExist() const {
    return existsAt(fDescription) || existsAt(fDescription1);
}

int usb2uart::openAlone(const QString &path, bool &busy) {
    busy = false;
    if (path.isEmpty())
        return -1;
    // O_NOCTTY keeps a terminal node from becoming this process's controlling terminal; O_CLOEXEC keeps
    // the port, and its lock, from the programs this one starts (the mailer).
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NDELAY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        busy = errno == EBUSY; // made exclusive by the program that has it
        return -1;
    }
    // The lock is taken before anything is set on the line, so a port another program holds keeps its
    // settings. Where the system cannot lock a device, exclusive use is all there is.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            busy = true;
            ::close(fd);
            return -1;
        }
        tlog("flock %@ failed", {path});
    }
    // Programs that open the port without locking it are refused it too (all but the super-user's).
    if (::ioctl(fd, TIOCEXCL) != 0)
        tlog("TIOCEXCL %@ failed", {path});
    return fd;
}

bool usb2uart::open() {
    if (iHandle > 0)
        return true;
    m_busy.clear();
    bool busy = false;
    const int fd = openAlone(fDescription, busy);
    if (fd < 0) {
        if (busy) {
            m_busy = fDescription;
            tlog("%@ is in use by another program", {fDescription});
        } else {
            tlog("open(%@, O_RDWR|O_NDELAY) error", {shown(fDescription)});
        }
        return open1();
    }
    iHandle = fd;
    if (!makeRaw(fd, 0)) {
        close();
        return open1();
    }
    m_open = fDescription;
    m_busy.clear();
    tlog("open %@ OK", {fDescription});
    return true;
}

bool usb2uart::open1() {
    bool busy = false;
    const int fd = openAlone(fDescription1, busy);
    if (fd < 0) {
        if (busy) {
            m_busy = fDescription1;
            tlog("%@ is in use by another program", {fDescription1});
        } else {
            tlog("open(%@, O_RDWR|O_NDELAY)", {shown(fDescription1)});
        }
        return false;
    }
    iHandle = fd;
    if (!makeRaw(fd, CREAD | CLOCAL)) {
        close();
        return false;
    }
    m_open = fDescription1;
    m_busy.clear();
    tlog("open %@ OK", {fDescription1});
    return true;
}

bool usb2uart::writeData(const uint8_t *data, int len) {
    const ssize_t n = iHandle >= 0 ? ::write(iHandle, data, static_cast<size_t>(len)) : -1;
    if (n < 0) {
        tlog("write error");
        return false;
    }
    tlog("write data %d", {len});
    return true;
}

int usb2uart::readData(uint8_t *buffer, int capacity) {
    const ssize_t n = iHandle >= 0 ? ::read(iHandle, buffer, static_cast<size_t>(capacity)) : -1;
    if (n > 0) {
        tlog("read %d bytes", {static_cast<int>(n)});
        return static_cast<int>(n);
    }
    tlog("read error");
    return 0;
}

void usb2uart::close() {
    if (iHandle >= 1) {
        // A terminal that outlives this program's use (a pseudo-terminal) must not stay exclusive.
        ::ioctl(iHandle, TIOCNXCL);
        ::close(iHandle); // releases the lock
    }
    iHandle = -1;
    m_open.clear();
}

AdapterLookup::AdapterLookup(const QString &sysRoot, const QString &devRoot)
    : m_sys(sysRoot), m_dev(withSlash(devRoot)) {}

const std::vector<AdapterLookup::UsbId> &AdapterLookup::knownAdapters() {
    // The Silicon Labs CP210x bridges (single, dual and quad port) and the WCH CH340/CH341.
    static const std::vector<UsbId> ids{
        {0x10c4, 0xea60, Family::SiliconLabs}, {0x10c4, 0xea61, Family::SiliconLabs},
        {0x10c4, 0xea63, Family::SiliconLabs}, {0x10c4, 0xea70, Family::SiliconLabs},
        {0x10c4, 0xea71, Family::SiliconLabs}, {0x10c4, 0xea7a, Family::SiliconLabs},
        {0x10c4, 0xea7b, Family::SiliconLabs}, {0x1a86, 0x7523, Family::Wch},
        {0x1a86, 0x5523, Family::Wch},
    };
    return ids;
}

AdapterLookup::Family AdapterLookup::familyOf(uint16_t vendor, uint16_t product) {
    for (const UsbId &id : knownAdapters())
        if (id.vendor == vendor && id.product == product)
            return id.family;
    return Family::Other;
}

namespace {
bool readHexId(const QString &path, uint16_t &into) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    bool ok = false;
    const uint v = QString::fromLatin1(f.read(16)).trimmed().toUInt(&ok, 16);
    into = static_cast<uint16_t>(v);
    return ok && v <= 0xFFFF;
}
} // namespace

std::vector<AdapterLookup::Found> AdapterLookup::scan() const {
    std::vector<Found> found;
    const QString ttys = m_sys + QStringLiteral("/class/tty/");
    const QString top = QFileInfo(m_sys).canonicalFilePath();
    QStringList names = entries(ttys);
    names.sort();
    for (const QString &name : names) {
        // The tty's device is the serial port of a USB interface (usb-serial drivers) or the interface
        // itself; the USB device that carries the ids is a few levels up.
        QString dir = QFileInfo(ttys + name + QStringLiteral("/device")).canonicalFilePath();
        for (int up = 0; up < 4 && !dir.isEmpty() && dir != top && dir.startsWith(top); ++up) {
            uint16_t vendor = 0, product = 0;
            if (readHexId(dir + QStringLiteral("/idVendor"), vendor) &&
                readHexId(dir + QStringLiteral("/idProduct"), product)) {
                const Family family = familyOf(vendor, product);
                if (family != Family::Other && isPortCandidate(m_dev + name))
                    found.push_back({m_dev + name, dir, family});
                break;
            }
            dir = QFileInfo(dir).path();
        }
    }
    return found;
}

QStringList AdapterLookup::ports(Family family) const {
    QStringList found;
    for (const Found &f : scan())
        if (f.family == family)
            found << f.node;
    return found;
}

QStringList AdapterLookup::allPorts() const {
    std::vector<Found> found = scan();
    std::stable_sort(found.begin(), found.end(), [](const Found &a, const Found &b) {
        if (a.usb != b.usb)
            return naturalLess(a.usb, b.usb);
        return naturalLess(a.node, b.node);
    });
    QStringList nodes;
    for (const Found &f : found)
        nodes << f.node;
    return nodes;
}

bool naturalLess(const QString &a, const QString &b) {
    int i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            int ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            // Compared as numbers of any length: leading zeros aside, the longer run is the larger.
            QStringView x = QStringView(a).mid(i, ei - i), y = QStringView(b).mid(j, ej - j);
            while (x.size() > 1 && x.front() == QLatin1Char('0'))
                x = x.mid(1);
            while (y.size() > 1 && y.front() == QLatin1Char('0'))
                y = y.mid(1);
            if (x.size() != y.size())
                return x.size() < y.size();
            if (const int c = x.compare(y); c != 0)
                return c < 0;
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j];
        ++i;
        ++j;
    }
    if ((a.size() - i) != (b.size() - j))
        return a.size() - i < b.size() - j;
    return a < b; // equal as numbers ("07" and "7"): still one order
}

bool PortCandidates::present() const {
    return existsAt(first) || existsAt(second);
}

PortCandidates lookupPorts(const AdapterLookup &lookup) {
    const QStringList named = namedPorts();
    if (!named.isEmpty()) {
        QString second = qEnvironmentVariable("TAMSEL_PORT2");
        if (second.isEmpty())
            second = named.value(1);
        return {named.first(), !second.isEmpty() && isPortCandidate(second) ? second : QString()};
    }
#if defined(Q_OS_MACOS)
    (void)lookup;
    return {QStringLiteral("/dev/cu.SLAB_USBtoUART"), showusb2serdevicelist()};
#else
    const QStringList first = lookup.ports(AdapterLookup::Family::SiliconLabs);
    const QStringList second = lookup.ports(AdapterLookup::Family::Wch);
    return {first.isEmpty() ? QString() : first.first(), second.isEmpty() ? QString() : second.first()};
#endif
}

QStringList loggerPorts(const AdapterLookup &lookup) {
    QStringList ports = namedPorts();
    if (!ports.isEmpty()) {
        const QString second = qEnvironmentVariable("TAMSEL_PORT2");
        if (!second.isEmpty() && !ports.contains(second))
            ports << second;
        return ports;
    }
#if defined(Q_OS_MACOS)
    (void)lookup;
    for (const QString &p : {QStringLiteral("/dev/cu.SLAB_USBtoUART"), showusb2serdevicelist()})
        if (!p.isEmpty() && existsAt(p))
            ports << p;
    return ports;
#else
    return lookup.allPorts();
#endif
}

QString defaultFirstPort() {
    return lookupPorts().first;
}

QString showusb2serdevicelist(const QString &dir) {
#if defined(Q_OS_MACOS)
    if (!qEnvironmentVariable("TAMSEL_PORT").isEmpty())
        return lookupPorts().second;
    const QString base = withSlash(dir);
    for (const QString &name : entries(base)) {
        const QString path = base + name;
        if (path.contains(QLatin1String("/dev/cu.wch")) && isPortCandidate(path))
            return path;
    }
    return QString();
#else
    (void)dir;
    return lookupPorts().second;
#endif
}
