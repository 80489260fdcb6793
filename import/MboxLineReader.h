// Reads a mailbox line by line, in large blocks, keeping bytes as bytes.
//
// Line rules: a line ends at LF or at CR LF, and the line end is not part of the line. A CR that is
// not followed by LF is dropped and does not end the line; a CR that is the last byte of the data
// is dropped and ends the line. A last line without a line end is read in full; data that ends
// with a line end yields no extra empty line. Every other byte, 0x1A included, is data. Lines
// have no length limit.
//
// The mailbox's bytes stand for text in the ANSI code page (Windows-1252 with its five unassigned
// bytes mapped to the characters of the same value), a one-to-one mapping: the line's bytes are
// that text's bytes exactly.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <vector>

#include "common/Exception.h"

namespace korvane::importer {

// The device failed while the mailbox was read; "%1" is the device's description of the error.
class MailboxReadError : public korvane::Exception {
public:
    using korvane::Exception::Exception;
};
inline constexpr char16_t kMailboxReadError[] = u"Error reading the mailbox: %1";

// Bytes asked of the device per read, unless the reader is told otherwise.
inline constexpr qsizetype kMailboxBlockSize = 1 << 20;

class MboxLineReader {
public:
    // ADevice must be open for reading and outlive the reader; reading starts at its current
    // position. ABlockSize (at least 1) bytes are asked for per read.
    explicit MboxLineReader(QIODevice& ADevice, qsizetype ABlockSize = kMailboxBlockSize);

    // True when no line is left. May read from the device to find out; raises MailboxReadError
    // when the device fails, and is true from then on.
    bool AtEnd();
    // The next line, valid until the next call of AtEnd or ReadLine. At the end: an empty view
    // (AtEnd tells the two apart). Raises MailboxReadError when the device fails; the line being
    // read is then lost and the reader is at its end.
    QByteArrayView ReadLine();

    // Bytes taken from the device so far.
    qint64 BytesRead() const { return FBytesRead; }
    // Bytes of the lines returned so far, their line ends included: where the next line starts.
    qint64 BytesConsumed() const { return FBytesRead - (FEnd - FStart); }

private:
    // Reads one more block behind the unconsumed bytes; false when the device has no more.
    bool Fill();
    QByteArrayView Finish(qsizetype ALineEnd, qsizetype ANext);

    QIODevice& FDevice;
    qsizetype FBlockSize;
    std::vector<char> FBuffer;
    // Unconsumed bytes are [FStart, FEnd); the search for LF has looked at [FStart, FScanned).
    qsizetype FStart = 0;
    qsizetype FEnd = 0;
    qsizetype FScanned = 0;
    bool FEof = false;
    // The first CR at or after FStart, FEnd when there is none before FEnd, -1 when not known:
    // lines before it need no look for CRs (a mailbox with LF line ends has none at all).
    qsizetype FNextCr = -1;
    QByteArray FScratch;  // a line with its lone CRs taken out
    qint64 FBytesRead = 0;
};

}  // namespace korvane::importer
