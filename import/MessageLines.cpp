#include "import/MessageLines.h"

#include <algorithm>

namespace korvane::importer {

void MessageLines::Clear() {
    const qsizetype room = FBytes.capacity();
    if (room > kMessageLinesKeptRoom) {
        FBytes = QByteArray();
    } else if (FBytes.isDetached()) {
        // Kept as it is: the next lines overwrite it, and Bytes() cuts it to what they fill.
    } else if (!FSpare.isEmpty()) {
        // The roomiest spare: buffers then grow to the usual message size once and stay there.
        const auto roomiest = std::max_element(
            FSpare.begin(), FSpare.end(),
            [](const QByteArray& a, const QByteArray& b) { return a.capacity() < b.capacity(); });
        FBytes = std::move(*roomiest);
        FSpareRoom -= FBytes.capacity();
        *roomiest = std::move(FSpare.last());
        FSpare.removeLast();
    } else {
        // The bytes were handed on (to a decoder): a new buffer of the same room, no copy.
        FBytes = QByteArray();
        FBytes.reserve(room);
    }
    FSize = 0;
    FCount = 0;
}

void MessageLines::Recycle(QByteArray&& ABuffer) {
    if (!ABuffer.isDetached() || ABuffer.capacity() > kMessageLinesRecycledRoom ||
        FSpareRoom + ABuffer.capacity() > kMessageLinesSpareRoom) {
        return;
    }
    FSpareRoom += ABuffer.capacity();
    FSpare.append(std::move(ABuffer));
}

QList<QByteArray> MessageLines::Lines() const {
    QList<QByteArray> lines;
    lines.reserve(FCount);
    const QByteArray& bytes = Bytes();
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype end = bytes.indexOf("\r\n", start);
        lines.append(bytes.mid(start, end - start));
        start = end + 2;
    }
    return lines;
}

}  // namespace korvane::importer
