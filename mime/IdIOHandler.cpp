#include "mime/IdIOHandler.h"

#include <algorithm>
#include <cstring>

namespace korvane::mime {

namespace {

const QByteArray& LineFeed() {
    static const QByteArray kLF("\n");
    return kLF;
}

// The terminator as bytes; LF (the common case) is passed as an empty array so no conversion is
// made per line.
QByteArray TerminatorBytes(const QString& ATerminator) {
    static const QByteArray kCRLF("\r\n");
    if (ATerminator.isEmpty() || ATerminator == u"\n") return QByteArray();
    if (ATerminator == u"\r\n") return kCRLF;
    return ATerminator.toLatin1();
}

[[noreturn]] void RaiseLineTooLong() {
    throw EIdReadLnMaxLineLengthExceeded(QString::fromUtf16(kReadLnMaxLineLengthExceeded));
}

}  // namespace

void TIdIOHandler::Open() {
    FBuffer.truncate(0);
    FStart = 0;
    FEndLineOffset = -1;
    FOpened = true;
    FClosedGracefully = false;
    FLastLineWasEndOfMessage = false;
}

QString TIdIOHandler::ReadLn(const QString& ATerminator, int AMaxLineLength) {
    return QString::fromLatin1(ReadLnView(TerminatorBytes(ATerminator), AMaxLineLength));
}

QByteArray TIdIOHandler::ReadLnBytes(const QByteArray& ATerminator, int AMaxLineLength) {
    return TIdIOHandler::ReadLnView(ATerminator, AMaxLineLength).toByteArray();
}

QByteArrayView TIdIOHandler::ReadLnView(const QByteArray& ATerminator, int AMaxLineLength) {
    const QByteArray& terminator = ATerminator.isEmpty() ? LineFeed() : ATerminator;
    const qsizetype terminatorSize = terminator.size();
    const bool lineFeed = terminatorSize == 1 && terminator[0] == '\n';
    const qsizetype maxLength = AMaxLineLength < 0 ? FMaxLineLength : AMaxLineLength;
    // A partial line may end with the first bytes of the terminator (or a CR before LF), which
    // will not belong to the line.
    const qsizetype slack = std::max<qsizetype>(1, terminatorSize - 1);
    FLastLineWasEndOfMessage = false;
    // The line handed out last is consumed now.
    if (FStart > 0 && FStart == FBuffer.size()) {
        FBuffer.truncate(0);
        FStart = 0;
    }

    // Bytes from FStart up to FStart + scanned have been searched already.
    qsizetype scanned = 0;
    for (;;) {
        if (FEndLineOffset >= 0 && FEndLineOffset == FStart) {
            // The supplied end-of-message line: "." CR LF, always the last bytes of the buffer.
            FBuffer.truncate(0);
            FStart = 0;
            FEndLineOffset = -1;
            FLastLineWasEndOfMessage = true;
            return QByteArrayView(".");
        }

        const qsizetype from = FStart + std::max<qsizetype>(0, scanned - (terminatorSize - 1));
        qsizetype found = -1;
        if (lineFeed) {
            const char* data = FBuffer.constData();
            const void* hit = from < FBuffer.size()
                                  ? std::memchr(data + from, '\n', size_t(FBuffer.size() - from))
                                  : nullptr;
            if (hit != nullptr) found = static_cast<const char*>(hit) - data;
        } else {
            found = FBuffer.indexOf(terminator, from);
        }
        // The data ends where the end-of-message line starts; a terminator must end there or
        // before, so the supplied line is never swallowed by a data line.
        const qsizetype dataEnd = FEndLineOffset >= 0 ? FEndLineOffset : FBuffer.size();
        if (found >= 0 && found + terminatorSize <= dataEnd) {
            qsizetype lineEnd = found;
            if (lineFeed && lineEnd > FStart && FBuffer.constData()[lineEnd - 1] == '\r') --lineEnd;
            if (lineEnd - FStart > maxLength) {
                RaiseLineTooLong();
            }
            return TakeLine(lineEnd, found + terminatorSize);
        }
        if (FEndLineOffset >= 0) {
            // The last data line has no terminator of the kind asked for (a file ending in LF read
            // with CR LF): the data up to the end-of-message line is that line.
            if (FEndLineOffset - FStart > maxLength) {
                RaiseLineTooLong();
            }
            return TakeLine(FEndLineOffset, FEndLineOffset);
        }
        if (FBuffer.size() - FStart - slack > maxLength) {
            RaiseLineTooLong();
        }
        scanned = FBuffer.size() - FStart;
        if (!FillBuffer()) {
            FClosedGracefully = true;
            FOpened = false;
            throw EIdConnClosedGracefully(QString::fromUtf16(kConnClosedGracefully));
        }
    }
}

QString TIdIOHandler::ReadLnRFC(bool& VMsgEnd, const QString& ALineTerminator,
                                const QString& ADelim) {
    const QByteArrayView line = ReadLnView(TerminatorBytes(ALineTerminator));
    if (FLastLineWasEndOfMessage) {
        const QString text = QString::fromLatin1(line);
        if (text == ADelim) {
            VMsgEnd = true;
            return ADelim;
        }
        VMsgEnd = false;
        return text;
    }
    VMsgEnd = false;
    return QString::fromLatin1(line);
}

QByteArray TIdIOHandler::ReadLnRFCBytes(bool& VMsgEnd, const QByteArray& ALineTerminator,
                                        const QByteArray& ADelim) {
    return ReadLnRFCView(VMsgEnd, ALineTerminator, ADelim).toByteArray();
}

QByteArrayView TIdIOHandler::ReadLnRFCView(bool& VMsgEnd, const QByteArray& ALineTerminator,
                                           const QByteArray& ADelim) {
    const QByteArrayView line = ReadLnView(ALineTerminator);
    VMsgEnd = FLastLineWasEndOfMessage && line == QByteArrayView(ADelim);
    return line;
}

bool TIdIOHandler::FillBuffer() {
    const qsizetype waiting = FBuffer.size() - FStart;
    // Consumed bytes are dropped only when they are at least as many as the waiting ones, so each
    // byte is moved at most a bounded number of times however long a line grows.
    if (FStart > 0 && FStart >= waiting) {
        if (waiting > 0) std::memmove(FBuffer.data(), FBuffer.constData() + FStart, waiting);
        FBuffer.truncate(waiting);
        if (FEndLineOffset >= 0) FEndLineOffset -= FStart;
        FStart = 0;
    }
    const qsizetype needed = FBuffer.size() + FRecvBufferSize + 8;
    if (FBuffer.capacity() < needed) FBuffer.reserve(std::max(needed, 2 * FBuffer.capacity()));
    return ReadDataFromSource(FBuffer, FRecvBufferSize) > 0;
}

QByteArrayView TIdIOHandler::TakeLine(qsizetype ALineEnd, qsizetype ANext) {
    const QByteArrayView line(FBuffer.constData() + FStart, ALineEnd - FStart);
    FStart = ANext;
    return line;
}

TIdIOHandlerStreamMsg::TIdIOHandlerStreamMsg(QIODevice* AReceiveStream, QIODevice* ASendStream)
    : FReceiveStream(AReceiveStream), FSendStream(ASendStream) {
    SetMaxLineLength(kIdMaxLineLength);
}

void TIdIOHandlerStreamMsg::Open() {
    TIdIOHandler::Open();
    FTerminatorWasRead = false;
    FLastByteRecv = 0;
}

QByteArray TIdIOHandlerStreamMsg::ReadLnBytes(const QByteArray& ATerminator, int AMaxLineLength) {
    return ReadLnView(ATerminator, AMaxLineLength).toByteArray();
}

QByteArrayView TIdIOHandlerStreamMsg::ReadLnView(const QByteArray& ATerminator,
                                                 int AMaxLineLength) {
    const QByteArrayView line = TIdIOHandler::ReadLnView(ATerminator, AMaxLineLength);
    if (!FEscapeLines || !line.startsWith('.') || LastLineWasEndOfMessage()) return line;
    FEscaped.resize(0);
    FEscaped.reserve(line.size() + 1);
    FEscaped.append('.');
    FEscaped.append(line);
    return QByteArrayView(FEscaped);
}

qsizetype TIdIOHandlerStreamMsg::ReadDataFromSource(QByteArray& ABuffer, qsizetype ARequested) {
    if (FTerminatorWasRead) return 0;
    const qsizetype old = ABuffer.size();
    qint64 count = 0;
    if (FReceiveStream != nullptr) {
        ABuffer.resize(old + ARequested);
        count = FReceiveStream->read(ABuffer.data() + old, ARequested);
        if (count < 0) {
            ABuffer.truncate(old);
            throw StreamReadError(
                QString::fromUtf16(kStreamReadError).arg(FReceiveStream->errorString()));
        }
        ABuffer.truncate(old + count);
    }
    if (count > 0) {
        FLastByteRecv = ABuffer[old + count - 1];
        return count;
    }
    // The data is exhausted: complete an unterminated last line, then supply the end line.
    if (FLastByteRecv == '\r') {
        ABuffer.append('\n');
    } else if (FLastByteRecv != '\n') {
        ABuffer.append("\r\n");
    }
    MarkEndOfMessageLine(ABuffer.size());
    ABuffer.append(".\r\n");
    FTerminatorWasRead = true;
    return ABuffer.size() - old;
}

}  // namespace korvane::mime
