// Line sources: bytes from a stream cut into lines.
//
// `TIdIOHandler` holds the input buffer and the line-reading rules; a subclass supplies the bytes.
// `TIdIOHandlerStreamMsg` reads a message from a stream and, once the stream is exhausted, supplies
// an end-of-message line (".") after the data, completing an unterminated last line first.
//
// Lines are 8-bit text: each byte becomes the character of the same code (U+0000 to U+00FF); no
// charset is applied here. The `...Bytes` forms return the same lines as raw bytes.
//
// Message files are taken as they stand in the mailbox: they are not dot-stuffed. So only the
// end-of-message line that the line source supplies after the data ends a message; a "." line
// inside the data is an ordinary line, and a line beginning with ".." keeps both dots. The
// supplied line is always a line of its own, whatever terminator the reader asks for.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QString>

#include "mime/IdException.h"

namespace korvane::mime {

// A line was asked for after the end-of-message line had been read and no bytes were left.
class EIdConnClosedGracefully : public EIdException {
public:
    using EIdException::EIdException;
};
inline constexpr char16_t kConnClosedGracefully[] = u"Connection Closed Gracefully.";

// A line is longer than the maximum line length of the read.
class EIdReadLnMaxLineLengthExceeded : public EIdException {
public:
    using EIdException::EIdException;
};
inline constexpr char16_t kReadLnMaxLineLengthExceeded[] = u"Max line length exceeded.";

// The receive stream reported an error while bytes were read from it; "%1" is the device's
// description of the error.
class StreamReadError : public EIdException {
public:
    using EIdException::EIdException;
};
inline constexpr char16_t kStreamReadError[] = u"Error reading message stream: %1";

// Largest line length; the default of every line source.
inline constexpr int kIdMaxLineLength = 2147483647;
// Most bytes taken from the source per read.
inline constexpr int kIdRecvBufferSize = 32768;

class TIdIOHandler {
public:
    TIdIOHandler() = default;
    virtual ~TIdIOHandler() = default;
    TIdIOHandler(const TIdIOHandler&) = delete;
    TIdIOHandler& operator=(const TIdIOHandler&) = delete;

    // Empties the input buffer and marks the line source open.
    virtual void Open();
    bool Opened() const { return FOpened; }
    // True once a read found no more bytes after the end of the data.
    bool ClosedGracefully() const { return FClosedGracefully; }

    // Reads one line that ends with ATerminator (LF when empty); the terminator is not part of the
    // line. With the terminator LF one CR right before it is dropped too; a CR anywhere else stays.
    // AMaxLineLength < 0 means `MaxLineLength`. Raises EIdReadLnMaxLineLengthExceeded for a longer
    // line and EIdConnClosedGracefully when no line is left.
    QString ReadLn(const QString& ATerminator = QString(), int AMaxLineLength = -1);
    virtual QByteArray ReadLnBytes(const QByteArray& ATerminator = QByteArray(),
                                   int AMaxLineLength = -1);
    // The same line as ReadLnBytes without a copy: the view points into the input buffer (or a
    // buffer of the line source) and stays valid only until the next read or Open.
    virtual QByteArrayView ReadLnView(const QByteArray& ATerminator = QByteArray(),
                                      int AMaxLineLength = -1);

    // Reads one line with `ReadLn`. VMsgEnd is set, and ADelim returned, only for the
    // end-of-message line that the line source supplied after the data; every other line is
    // returned unchanged.
    QString ReadLnRFC(bool& VMsgEnd, const QString& ALineTerminator = QStringLiteral("\n"),
                      const QString& ADelim = QStringLiteral("."));
    QByteArray ReadLnRFCBytes(bool& VMsgEnd, const QByteArray& ALineTerminator = "\n",
                              const QByteArray& ADelim = ".");
    // ReadLnRFCBytes without a copy; the view is valid until the next read (see ReadLnView).
    QByteArrayView ReadLnRFCView(bool& VMsgEnd, const QByteArray& ALineTerminator,
                                 const QByteArray& ADelim);

    // True when the line returned last is the end-of-message line supplied after the data.
    bool LastLineWasEndOfMessage() const { return FLastLineWasEndOfMessage; }

    int MaxLineLength() const { return FMaxLineLength; }
    void SetMaxLineLength(int AValue) { FMaxLineLength = AValue; }
    int RecvBufferSize() const { return FRecvBufferSize; }
    // At least 1.
    void SetRecvBufferSize(int AValue) { FRecvBufferSize = AValue < 1 ? 1 : AValue; }

protected:
    // Appends at most ARequested bytes to ABuffer and returns how many were appended; 0 when the
    // source has nothing more.
    virtual qsizetype ReadDataFromSource(QByteArray& ABuffer, qsizetype ARequested) = 0;
    // Called by ReadDataFromSource: the byte at AOffset of ABuffer (as passed to it) starts the
    // end-of-message line.
    void MarkEndOfMessageLine(qsizetype AOffset) { FEndLineOffset = AOffset; }

private:
    // Asks the source for more bytes, dropping consumed bytes first when that is cheap. Returns
    // false when no byte came.
    bool FillBuffer();
    // Takes bytes [FStart, ALineEnd) as the line and consumes up to ANext. The view stays valid
    // until the buffer is next changed (the consumed bytes are dropped at the next read).
    QByteArrayView TakeLine(qsizetype ALineEnd, qsizetype ANext);

    // Bytes before FStart are consumed; the rest is waiting to be read.
    QByteArray FBuffer;
    qsizetype FStart = 0;
    // Offset in FBuffer where the end-of-message line starts, -1 before it was supplied.
    qsizetype FEndLineOffset = -1;
    bool FOpened = false;
    bool FClosedGracefully = false;
    bool FLastLineWasEndOfMessage = false;
    int FMaxLineLength = kIdMaxLineLength;
    int FRecvBufferSize = kIdRecvBufferSize;
};

// Reads a message from a receive stream. The streams are never owned; they must outlive the line
// source. Reading starts at the stream's current position.
class TIdIOHandlerStreamMsg : public TIdIOHandler {
public:
    explicit TIdIOHandlerStreamMsg(QIODevice* AReceiveStream, QIODevice* ASendStream = nullptr);

    void Open() override;
    // Applies `EscapeLines` on top of the base rules.
    QByteArray ReadLnBytes(const QByteArray& ATerminator = QByteArray(),
                           int AMaxLineLength = -1) override;
    QByteArrayView ReadLnView(const QByteArray& ATerminator = QByteArray(),
                              int AMaxLineLength = -1) override;

    QIODevice* ReceiveStream() const { return FReceiveStream; }
    QIODevice* SendStream() const { return FSendStream; }
    // The end-of-message line has been supplied.
    bool TerminatorWasRead() const { return FTerminatorWasRead; }
    // When set, a line starting with "." gets one more "." in front (the supplied end line
    // excepted). Off for loading.
    bool EscapeLines() const { return FEscapeLines; }
    void SetEscapeLines(bool AValue) { FEscapeLines = AValue; }
    // Used only when writing messages; kept for the interface.
    bool UnescapeLines() const { return FUnescapeLines; }
    void SetUnescapeLines(bool AValue) { FUnescapeLines = AValue; }

protected:
    qsizetype ReadDataFromSource(QByteArray& ABuffer, qsizetype ARequested) override;

private:
    QIODevice* FReceiveStream;
    QIODevice* FSendStream;
    bool FTerminatorWasRead = false;
    bool FEscapeLines = false;
    bool FUnescapeLines = false;
    char FLastByteRecv = 0;
    // An escaped line (one more "." in front) handed out as a view.
    QByteArray FEscaped;
};

}  // namespace korvane::mime
