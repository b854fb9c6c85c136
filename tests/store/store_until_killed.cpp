// Stores data sets of 32000 samples into the database named by its argument, one after another,
// until it is killed, and prints "stored <k>" after each. Set k is named "set<k>" and holds
// killTestTemp/killTestHumi(k, i); the kill test checks that every set it finds afterwards is whole.
#include "StoreFixture.h"
#include "store/SqliteDatabase.h"

#include <cstdio>

int main(int argc, char **argv) {
    if (argc < 2)
        return 2;
    sqlite3 *db = nullptr;
    if (!createdatabase(QString::fromLocal8Bit(argv[1]), &db))
        return 1;
    tamseldevice dev;
    const status_response rec = makeRecord();
    for (int k = 0;; ++k) {
        fillKillTestSet(dev, k);
        const QByteArray name = "set" + QByteArray::number(k);
        int id = -1;
        if (startstore(db, name, rec, &id) == StoreStart::Ok && savedatalog(db, id, dev) == DbResult::Ok)
            std::printf("stored %d\n", k), std::fflush(stdout);
    }
}
