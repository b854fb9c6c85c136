#pragma once
// The proof of the data sets on the store's interface: what the window, the reports and the command
// line ask of it. Each call runs on the store's link, under its lock.
#include <QString>
#include <vector>

#include "logger/status_response.h"
#include "logger/tamseldevice.h"
#include "proof/Policy.h"
#include "proof/Proof.h"
#include "store/DataStore.h"

// The signature and approvals of data set id as loaded whole into rec and dev: checked against the
// digest its rows give now, not the one stored beside them. announced: the count kept with a set stored
// short, as its check read it (RecordCheck::announced).
proof::SetProof setProof(DataStore &store, int id, const status_response &rec, const tamseldevice &dev,
                         int announced);

// Appends an entry for something done outside the store (export, print, mail, a write to a logger,
// a change of the settings). False when the trail could not take it.
bool recordAudit(DataStore &store, const proof::AuditEvent &event);

// The trail with its check.
proof::ChainCheck readTrail(DataStore &store, std::vector<proof::AuditEntry> *entries);

// Puts the store's own key into the trusted list. The file trusts its installation's key; on a server
// only a role allowed to change the list does (the others' keys are added by its administrator).
bool trustOwnKey(DataStore &store);

// Signs data set id (loaded whole into rec and dev, with its kept count announced) for user with a
// meaning, after the password check.
proof::ApproveResult approveSet(DataStore &store, int id, const status_response &rec, const tamseldevice &dev,
                                int announced, const QString &user, const QByteArray &password,
                                proof::Meaning meaning, const QString &comment);

// The database's sign-in policy, read and checked (proof/Policy.h).
proof::PolicyRead storePolicy(DataStore &store);
// Writes the policy with the store's identity; *changed: the trail entries it made.
bool setStorePolicy(DataStore &store, const proof::Policy &policy, int *changed = nullptr);
// Checks user and password against the accounts and records the outcome (done: a sign-in or an unlock).
proof::SignInResult signInAt(DataStore &store, const QString &user, const QByteArray &password,
                             proof::Action done);
