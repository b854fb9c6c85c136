#pragma once
// The logger's request frames, the answers the system accepts, and the decoding of history blocks.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <ctime>

#include "logger/DecimalText.h"
#include "logger/RecordSettings.h"
#include "logger/status_response.h"
#include "logger/tamseldevice.h"

// Checksum of every frame: the byte sum modulo 256.
uint8_t check_buffer(const uint8_t *buffer, int length);

// Open requests (head 0xCC, station 0).
QByteArray buildStatusFrame();
QByteArray buildHandshakeFrame();
// Addressed requests (head 0x33, the logger's station).
QByteArray buildHistoryHeaderFrame(uint8_t station);
QByteArray buildBlockFrame(uint8_t station, int block); // the block number travels as one byte
QByteArray buildClockFrame(uint8_t station, const struct tm &local);
QByteArray buildStopFrame(uint8_t station);
QByteArray buildUserInfFrame(uint8_t station, const QByteArray &gbk);  // at most 100 bytes used
QByteArray buildNumberFrame(uint8_t station, const QByteArray &ascii); // at most 10 bytes used
QByteArray buildSettingsFrame(uint8_t station, const RecordSettings &settings);

// Answer lengths and acknowledgement codes.
constexpr int kHeaderLength = 11;
constexpr uint8_t kAckClock = 0xA3, kAckStop = 0xAA, kAckUserInf = 0xAB, kAckNumber = 0xA7;
// An answer of exactly 3 bytes whose byte 1 is the code.
bool isAck(const uint8_t *answer, int len, uint8_t code);

// A status record is 160 bytes whose last is the sum of the others: only such an answer is a record.
bool statusChecksumOk(const uint8_t *answer, int len);
// A status answer that is a whole record with its checksum is copied into the record and its user text
// cleaned of line breaks; any other leaves the record as it was.
bool acceptStatusAnswer(status_response &into, const uint8_t *answer, int len);

// The user text as window titles show it: at most 10 bytes (11 when the tenth starts a two-byte
// character) and "..." when it is longer, decoded as GB 18030 ("" when it does not decode).
QString shortenUserText(const status_response &status);

struct HistoryHeader {
    int count = 0; // records, unsigned
    int year = 0, mon = 0, day = 0, hour = 0, min = 0, sec = 0;
};
// Only an answer of exactly 11 bytes is a history header.
bool parseHistoryHeader(const uint8_t *answer, int len, HistoryHeader &into);

// A history block's last byte is the sum of the bytes before it.
bool blockChecksumOk(const uint8_t *answer, int len);

// Bytes per record (4 for the temperature-and-humidity models) and records per block.
int historySampleSize(int modelCode);
int historyBlockSize(int modelCode);

// A temperature sample in the data set's unit: tenths of °F for a Fahrenheit logger; 8888 stays.
int16_t storedTemperature(int16_t received, bool fahrenheit);

// Decodes the records of block k into the data set at positions k × blockSize onward (records past
// the capacity are dropped) and answers the number of records the block held.
int decodeBlock(const uint8_t *answer, int len, int modelCode, bool fahrenheit, int block,
                tamseldevice &into);
