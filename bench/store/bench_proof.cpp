// What the proof adds to storing and reopening a full data set of 64000 samples in the embedded file:
// signing (the Ed25519 signature over the digest and the time, its row and the trail's entry, inside
// the store's transaction) and checking (the signature, the trusted keys and the approvals, after the
// digest the reopening computes anyway). Each is the median of 21 runs on a fresh database; the
// developer log goes to standard error (run with 2>/dev/null).
#include "analysis/RecordDigest.h"
#include "proof/Proof.h"
#include "store/SqliteDatabase.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sqlite3.h>
#include <vector>

namespace {
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
} // namespace

int main() {
    constexpr int kSamples = 64000, kRuns = 21;
    auto dev = std::make_unique<tamseldevice>();
    dev->data_number = static_cast<int16_t>(kSamples);
    dev->iDowntempCount = dev->iDownhumiCount = kSamples;
    dev->havehumi = 1;
    dev->year = 2024;
    dev->mon = dev->day = 1;
    for (int i = 0; i < kSamples; ++i) {
        dev->temp[i] = static_cast<int16_t>(i % 700 - 300);
        dev->humi[i] = static_cast<int16_t>(i % 1000);
    }
    status_response rec;
    std::memset(&rec, 0, sizeof rec);
    const proof::Identity who = proof::Identity::ofThisComputer(proof::KeyPair::generate());
    const QByteArray digest = digestHex(recordDigest(rec, *dev)).toLatin1();
    std::vector<double> signing, checking, digesting;
    for (int run = 0; run < kRuns; ++run) {
        QTemporaryDir dir;
        sqlite3 *db = nullptr;
        if (!createdatabase(dir.filePath(QStringLiteral("b.db")), &db))
            return 1;
        int id = -1;
        startstore(db, "bench", rec, &id);
        proof::SqliteLink link(db);
        proof::trustKey(link, who.key.publicKey(), QStringLiteral("bench"));
        QElapsedTimer t;
        t.start();
        const bool signedOk = proof::recordStore(link, who, id, digest);
        signing.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        t.restart();
        const QByteArray again = digestHex(recordDigest(rec, *dev)).toLatin1();
        digesting.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        t.restart();
        const proof::SetProof p = proof::checkSet(link, id, again);
        checking.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        sqlite3_close(db);
        if (!signedOk || p.state != proof::SetProof::Signed) {
            std::fprintf(stderr, "the set was not signed and checked\n");
            return 1;
        }
    }
    std::printf("proof of a %d-sample data set (median of %d runs):\n", kSamples, kRuns);
    std::printf("  signing at store (signature, its row, the trail's entry): %.3f ms\n", median(signing));
    std::printf("  checking at reopening (signature, trusted keys, approvals): %.3f ms\n", median(checking));
    std::printf("  for comparison, the digest a reopening computes anyway:    %.3f ms\n", median(digesting));
    return 0;
}
