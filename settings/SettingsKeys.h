#pragma once
// Every user-defaults key of the application, in one place. Every value is a text; on/off keys hold
// "1" or "0". The mail and database passwords are not among them: they live in the secure credential
// store.
#include <QString>

#include "analysis/MeanKinetic.h"

namespace keys {
inline constexpr const char *tamselsmtpsvr = "tamselsmtpsvr";
// The mail server's port and the connection's security ("starttls", "tls", "none", "offered"); see
// settings/MailServer.h for what their absence means.
inline constexpr const char *tamselsmtpport = "tamselsmtpport";
inline constexpr const char *tamselsmtpsecurity = "tamselsmtpsecurity";
inline constexpr const char *tamselmailpass =
    "tamselmailpass"; // credential name; only read here to move an old value
inline constexpr const char *tamselsubject = "tamselsubject";
inline constexpr const char *tamselsend = "tamselsend";
inline constexpr const char *tamselrecv[5] = {"tamselrecv1", "tamselrecv2", "tamselrecv3", "tamselrecv4",
                                              "tamselrecv5"};
inline constexpr const char *myExcel = "myExcel";
inline constexpr const char *mypdf = "mypdf";
inline constexpr const char *myTxt = "myTxt";
inline constexpr const char *myWord = "myWord";
inline constexpr const char *myTimeSubject = "myTimeSubject";
inline constexpr const char *myUserSubject = "myUserSubject";
inline constexpr const char *myautoupload = "myautoupload";
inline constexpr const char *myautoclock = "myautoclock";
inline constexpr const char *mydateformat = "mydateformat";
inline constexpr const char *mytimeformat = "mytimeformat";
inline constexpr const char *mydateformatstr = "mydateformatstr";
inline constexpr const char *mytimeformatstr = "mytimeformatstr";
inline constexpr const char *mainToolbar1 = "mainToolbar1";         // the toolbar's saved item order
inline constexpr const char *mylastsavefolder = "mylastsavefolder"; // where the save panels open
inline constexpr const char *mymktactivation =
    "mymktactivation"; // ΔH/R in K for the mean kinetic temperature
// The database: "server" for a database server, anything else (or absent) the file on this computer.
inline constexpr const char *tamseldbengine = "tamseldbengine";
inline constexpr const char *tamseldbhost = "tamseldbhost";
inline constexpr const char *tamseldbport = "tamseldbport";
inline constexpr const char *tamseldbname = "tamseldbname";
inline constexpr const char *tamseldbuser = "tamseldbuser";
inline constexpr const char *tamseldbtls = "tamseldbtls"; // disable, prefer, require, verify-full
inline constexpr const char *tamseldbcafile =
    "tamseldbcafile";                                       // the CA certificate verify-full checks against
inline constexpr const char *tamseldbpass = "tamseldbpass"; // credential name, never a settings key
} // namespace keys

// The user-defaults store (organisation and application "Tamsel"). Safe to call from any thread.
bool hasSetting(const char *key);
QString settingValue(const char *key); // "" when absent
void setSetting(const char *key, const QString &value);
void removeSetting(const char *key);
// True exactly when the key exists and holds "1".
bool settingIsOne(const char *key);

// ΔH/R for the mean kinetic temperature: the stored value when it is a number in the accepted range,
// else the default 10000 K.
inline constexpr double kActivationMin = 1000.0, kActivationMax = 100000.0;
double mktActivation();
// The typed ΔH/R when it is a number in the accepted range (a point for decimals), else none.
bool parseActivation(const QString &text, double *value);

// The shared date and time pattern: date part, one space, time part.
QString currentDateTimePattern();
