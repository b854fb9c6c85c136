#pragma once
// A database server that takes the connection and never answers on it, until it goes away: a listener
// on a free loopback port that never accepts.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "store/PgStore.h"

struct StalledServer {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int port = 0; // 0 when no listener could be made
    StalledServer() {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && ::listen(fd, 64) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
            port = ntohs(a.sin_port);
    }
    ~StalledServer() { goAway(); }
    StalledServer(const StalledServer &) = delete;
    StalledServer &operator=(const StalledServer &) = delete;
    // Closes the listener: the connections waiting on it are refused, and so is every new one.
    void goAway() {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    ServerConfig config() const {
        ServerConfig c;
        c.host = QStringLiteral("127.0.0.1");
        c.port = port;
        c.user = QStringLiteral("lab");
        c.sslmode = QStringLiteral("disable");
        return c;
    }
};
