#pragma once
// The small rules of the mail settings: addresses, the account user name, the subject.
#include <QString>

// Address rule (recipients and sender): not empty, no space, contains "@" and ".", and the first "."
// comes after the first "@".
bool isMailAddress(const QString &text);

// The account user name: the sender up to its first "@" (the whole text when it has none).
QString mailUserName(const QString &sender);

// The subject of one report mail: "%@( %@ %@ )" of the stored subject, the time text and the user text.
QString mailSubject(const QString &subject, const QString &timeText, const QString &userText);

// Bytes the subject takes in the GBK encoding (a character GBK cannot hold counts as the four bytes
// GB 18030 gives it), and the limit the settings window enforces.
int subjectGbkBytes(const QString &subject);
inline constexpr int kMaxSubjectGbkBytes = 120;

// The recipients of the mail run: at most five addresses.
inline constexpr int kMaxRecipients = 5;
