#pragma once
// A private PostgreSQL server with the store open on it, for the benchmarks of the server engine.
#include <cstdio>
#include <memory>

#include "store/PgStore.h"
#include "tests/store/PgServer.h"

namespace bench {

struct ServerStore {
    PgServer server{true};
    std::unique_ptr<PgStore> store;
};

// Null when there is nothing to measure on: *missing says whether that is because Debian's postgresql
// package is not installed (the line saying so is printed) rather than a server that would not start.
inline std::unique_ptr<ServerStore> startServer(const char *label, bool *missing) {
    *missing = PgServer::binDir().isEmpty();
    if (*missing) {
        std::printf("%s: not measured (Debian package postgresql missing)\n", label);
        return nullptr;
    }
    auto s = std::make_unique<ServerStore>();
    if (!s->server.start())
        return nullptr;
    s->store = std::make_unique<PgStore>(s->server.config());
    return s->store->open() ? std::move(s) : nullptr;
}

} // namespace bench
