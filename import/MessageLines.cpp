#include "import/MessageLines.h"

namespace korvane::importer {

void MessageLines::Clear() {
    if (FBytes.capacity() > kMessageLinesKeptRoom) {
        FBytes = QByteArray();
    } else {
        FBytes.resize(0);
    }
    FCount = 0;
}

QList<QByteArray> MessageLines::Lines() const {
    QList<QByteArray> lines;
    lines.reserve(FCount);
    qsizetype start = 0;
    while (start < FBytes.size()) {
        const qsizetype end = FBytes.indexOf("\r\n", start);
        lines.append(FBytes.mid(start, end - start));
        start = end + 2;
    }
    return lines;
}

}  // namespace korvane::importer
