// The lines collected for the message being read, held the way its message file stores them: each
// line followed by CR LF. The file's bytes are then the buffer as it stands.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <algorithm>
#include <cstring>

namespace korvane::importer {

class MessageLines {
public:
    // One copy per line: this runs for every mailbox line. The buffer's size runs ahead of the
    // bytes held (it is set to its whole room whenever it must grow), so most lines need no call
    // into QByteArray; Bytes() cuts it to what is held.
    void Add(QByteArrayView ALine) {
        const qsizetype need = FSize + ALine.size() + 2;
        if (need > FBytes.size()) FBytes.resize(std::max(need, FBytes.capacity()));
        char* out = FBytes.data() + FSize;
        if (!ALine.isEmpty()) std::memcpy(out, ALine.data(), static_cast<size_t>(ALine.size()));
        out[ALine.size()] = '\r';
        out[ALine.size() + 1] = '\n';
        FSize = need;
        ++FCount;
    }
    // Empties the list. The buffer's room is kept for the next message unless it is large, so a
    // single huge message does not pin its memory for the rest of the import. When the bytes were
    // handed on (they are shared), a recycled buffer or a new one of the same room takes over.
    void Clear();
    // Takes back a buffer handed on earlier, once nobody else holds it, for a later Clear to reuse:
    // an import that hands every message on then keeps reusing a few buffers instead of getting
    // new memory for each message.
    void Recycle(QByteArray&& ABuffer);

    int Count() const { return FCount; }
    bool IsEmpty() const { return FCount == 0; }
    // Every line followed by CR LF.
    const QByteArray& Bytes() const {
        if (FBytes.size() != FSize) FBytes.resize(FSize);
        return FBytes;
    }
    // The lines one by one, without their line ends.
    QList<QByteArray> Lines() const;

private:
    mutable QByteArray FBytes;  // [0, FSize) holds the lines
    qsizetype FSize = 0;
    int FCount = 0;
    QList<QByteArray> FSpare;
    qsizetype FSpareRoom = 0;
};

// A collected message larger than this gives its room back when cleared.
inline constexpr qsizetype kMessageLinesKeptRoom = 16 << 20;
// The recycled buffers kept hold at most this much room together, and only buffers of at most
// kMessageLinesRecycledRoom are kept: a few large ones would otherwise take all the room and leave
// the usual messages to fresh memory.
inline constexpr qsizetype kMessageLinesSpareRoom = 16 << 20;
inline constexpr qsizetype kMessageLinesRecycledRoom = 1 << 20;

}  // namespace korvane::importer
