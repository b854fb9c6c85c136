#pragma once
// What the database said about the data set on show: whether its rows still give the digest stored
// with them, and how many records the logger had announced when it was stored short. Header-only so that the
// shared application state can carry it.
#include <QByteArray>

struct RecordCheck {
    enum Kind {
        NotStored, // a download: the digest is that of the record in memory
        Verified,  // reopened, and its rows give the stored digest
        Changed,   // reopened, and its rows no longer give the stored digest
        NoDigest,  // reopened, stored before digests were kept
        Unread,    // reopened, but its stored digest could not be read (the database failed, or the
                   // digest kept is no digest)
    } kind = NotStored;
    QByteArray stored; // the digest kept in the database (Verified and Changed)
    // The records the logger announced, kept with a set stored before all of them had arrived; 0 for a
    // set stored whole or before this was kept (and for a download: its header says it).
    int announced = 0;
};
