// One desk on the server, driven line by line on standard input by the two-desk tests:
//   begin NAME        claims the name and leaves the store's transaction open
//   finish N          writes N samples and commits the store begun
//   store NAME N      both at once
//   watch NAME        reads NAME until it loads whole; "broken" as soon as it is there but not whole;
//                     "absent" at the first read, "still absent" every 50 reads after
// Each command answers one line on standard output.
#include "StoreFixture.h"
#include "store/PgStore.h"

#include <cstdio>
#include <iostream>
#include <string>

namespace {
const char *text(StoreStart s) {
    switch (s) {
    case StoreStart::Ok:
        return "Ok";
    case StoreStart::NameTaken:
        return "NameTaken";
    case StoreStart::NameFailed:
        return "NameFailed";
    case StoreStart::Busy:
        return "Busy";
    case StoreStart::Failed:
        break;
    }
    return "Failed";
}
const char *text(DbResult r) {
    switch (r) {
    case DbResult::Ok:
        return "Ok";
    case DbResult::NotFound:
        return "NotFound";
    case DbResult::Busy:
        return "Busy";
    case DbResult::Failed:
        break;
    }
    return "Failed";
}
void answer(const std::string &line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}
} // namespace

int main(int argc, char **argv) {
    if (argc < 2)
        return 2;
    ServerConfig config;
    config.uri = QString::fromUtf8(argv[1]);
    PgStore store(config);
    if (!store.open()) {
        answer("open " + store.lastCheck().detail.toStdString());
        return 1;
    }
    answer("ready");
    const status_response rec = makeRecord();
    auto dev = std::make_unique<tamseldevice>();
    int id = -1;
    std::string command;
    while (std::cin >> command) {
        if (command == "begin" || command == "store") {
            std::string name;
            std::cin >> name;
            const StoreStart s = store.beginStore(QByteArray::fromStdString(name), rec, &id);
            if (command == "begin" || s != StoreStart::Ok) {
                if (command == "store")
                    std::cin >> name; // the count
                answer(command + " " + text(s));
                continue;
            }
            command = "finish";
        }
        if (command == "finish") {
            int n = 0;
            std::cin >> n;
            fillDevice(*dev, n);
            answer(std::string("finish ") + text(store.finishStore(id, *dev)));
        } else if (command == "watch") {
            std::string name;
            std::cin >> name;
            const QByteArray wanted = QByteArray::fromStdString(name);
            for (long long polls = 0;; ++polls) {
                int found = -1;
                QByteArray foundName;
                const DbResult r = store.find(&wanted, &found, &foundName);
                if (r == DbResult::NotFound) {
                    if (polls % 50 == 0)
                        answer(polls == 0 ? "absent" : "still absent");
                    continue;
                }
                status_response st;
                tamseldevice loaded;
                bool ft = false, fh = false;
                const DbResult l = r == DbResult::Ok ? store.load(found, st, loaded, ft, fh) : r;
                answer(l == DbResult::Ok ? "whole " + std::to_string(loaded.iDowntempCount)
                                         : std::string("broken ") + text(l));
                break;
            }
        }
    }
    return 0;
}
