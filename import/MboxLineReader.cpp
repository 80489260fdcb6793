#include "import/MboxLineReader.h"

#include <algorithm>
#include <cstring>

namespace korvane::importer {

MboxLineReader::MboxLineReader(QIODevice& ADevice, qsizetype ABlockSize)
    : FDevice(ADevice), FBlockSize(std::max<qsizetype>(ABlockSize, 1)) {}

bool MboxLineReader::Fill() {
    if (FEof) return false;
    // Consumed bytes make room first; the buffer grows only for a line longer than a block.
    if (FStart > 0) {
        std::memmove(FBuffer.data(), FBuffer.data() + FStart, static_cast<size_t>(FEnd - FStart));
        FEnd -= FStart;
        FScanned -= FStart;
        FNextCr = FNextCr >= FStart ? FNextCr - FStart : -1;
        FStart = 0;
    }
    // A buffer grown for a huge line (and the copy of one without its CRs) goes back to the size
    // of a few blocks once that line is consumed: it would otherwise stay for the rest of the
    // mailbox, beside the message being registered with that line.
    const size_t block = static_cast<size_t>(FBlockSize);
    const size_t kept = static_cast<size_t>(FEnd);
    if (FBuffer.size() > 4 * block && (kept + block) * 4 <= FBuffer.size()) {
        std::vector<char> smaller(std::max(kept + block, 2 * block));
        if (kept > 0) std::memcpy(smaller.data(), FBuffer.data(), kept);
        FBuffer.swap(smaller);
    }
    if (FScratch.capacity() > 4 * FBlockSize) FScratch = QByteArray();
    // "No CR before FEnd" says nothing about the bytes read now.
    if (FNextCr >= FEnd) FNextCr = -1;
    const size_t wanted = static_cast<size_t>(FEnd + FBlockSize);
    if (FBuffer.size() < wanted) FBuffer.resize(std::max(wanted, FBuffer.size() * 2));
    const qint64 got = FDevice.read(FBuffer.data() + FEnd, FBlockSize);
    if (got < 0) {
        FEof = true;
        FStart = FEnd = FScanned = 0;
        throw MailboxReadError(QString::fromUtf16(kMailboxReadError).arg(FDevice.errorString()));
    }
    if (got == 0) {
        FEof = true;
        // Nothing left to hand out: the buffer is of no more use.
        if (FStart == FEnd) {
            std::vector<char>().swap(FBuffer);
            FStart = FEnd = FScanned = 0;
            FNextCr = -1;
        }
        return false;
    }
    FEnd += got;
    FBytesRead += got;
    return true;
}

bool MboxLineReader::AtEnd() {
    while (FStart == FEnd) {
        if (!Fill()) return true;
    }
    return false;
}

QByteArrayView MboxLineReader::ReadLine() {
    for (;;) {
        const char* base = FBuffer.data();
        const void* lf = FScanned < FEnd ? std::memchr(base + FScanned, '\n',
                                                       static_cast<size_t>(FEnd - FScanned))
                                         : nullptr;
        if (lf != nullptr) {
            const qsizetype at = static_cast<const char*>(lf) - base;
            return Finish(at, at + 1);
        }
        FScanned = FEnd;
        if (!Fill()) {
            // The last line has no line end.
            if (FStart == FEnd) return {};
            return Finish(FEnd, FEnd);
        }
    }
}

QByteArrayView MboxLineReader::Finish(qsizetype ALineEnd, qsizetype ANext) {
    const char* base = FBuffer.data();
    if (FNextCr < FStart) {
        const void* cr = std::memchr(base + FStart, '\r', static_cast<size_t>(FEnd - FStart));
        FNextCr = cr != nullptr ? static_cast<const char*>(cr) - base : FEnd;
    }
    const bool hasCr = FNextCr < ALineEnd;
    const char* line = base + FStart;
    qsizetype length = ALineEnd - FStart;
    FStart = ANext;
    FScanned = ANext;
    // A CR right before the line end goes with it; any other CR is dropped.
    if (!hasCr) return QByteArrayView(line, length);
    if (length > 0 && line[length - 1] == '\r') --length;
    if (length == 0 || std::memchr(line, '\r', static_cast<size_t>(length)) == nullptr) {
        return QByteArrayView(line, length);
    }
    FScratch.resize(length);
    char* out = FScratch.data();
    for (qsizetype i = 0; i < length; ++i) {
        if (line[i] != '\r') *out++ = line[i];
    }
    FScratch.truncate(out - FScratch.data());
    return QByteArrayView(FScratch);
}

}  // namespace korvane::importer
