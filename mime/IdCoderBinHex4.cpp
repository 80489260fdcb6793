#include "mime/IdCoderBinHex4.h"

#include <algorithm>

namespace korvane::mime {

static_assert(sizeof(kBinHex4CodingTable) == 65);

namespace {

constexpr quint8 kRunMarker = 0x90;

// The 32-bit big-endian number at AOffset, or 0 where the data is too short to hold it.
qint64 BigEndian32At(const TIdBytes& AData, qint64 AOffset) {
    if (AOffset < 0 || AOffset + 4 > AData.size()) return 0;
    const auto* p = reinterpret_cast<const quint8*>(AData.constData()) + AOffset;
    return (qint64(p[0]) << 24) | (qint64(p[1]) << 16) | (qint64(p[2]) << 8) | qint64(p[3]);
}

}  // namespace

const TIdDecodeTable& BinHex4DecodeTable() {
    static const TIdDecodeTable table = [] {
        TIdDecodeTable t;
        ConstructDecodeTable(kBinHex4CodingTable, t);
        return t;
    }();
    return table;
}

TIdDecoderBinHex4::TIdDecoderBinHex4()
    : TIdDecoder4to3(kBinHex4CodingTable, BinHex4DecodeTable(), '=') {}

TIdBytes TIdDecoderBinHex4::ExpandRuns(QByteArrayView ADecoded) {
    TIdBytes out;
    out.reserve(ADecoded.size());
    const qsizetype n = ADecoded.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = ADecoded[i];
        if (quint8(c) != kRunMarker || i + 1 >= n) {
            out.append(c);
            continue;
        }
        const quint8 count = quint8(ADecoded[i + 1]);
        ++i;  // the count byte is consumed in every case
        if (count == 0) {
            out.append(char(kRunMarker));
        } else if (count >= 2 && !out.isEmpty()) {
            out.append(qsizetype(count) - 1, out.back());
        }
    }
    return out;
}

void TIdDecoderBinHex4::DecodeBlock(QByteArrayView ABlock) {
    const qsizetype start = ABlock.indexOf(':');
    if (start < 0) throw EIdMissingColon(QString::fromLatin1(kMissingStartingColonText));
    const qsizetype stop = ABlock.indexOf(':', start + 1);
    if (stop < 0) throw EIdMissingColon(QString::fromLatin1(kMissingTerminatingColonText));

    TIdBytes encoded;
    encoded.reserve(stop - start - 1);
    for (qsizetype i = start + 1; i < stop; ++i) {
        const char c = ABlock[i];
        if (c != '\r' && c != '\n') encoded.append(c);
    }
    if (encoded.isEmpty()) return;

    const TIdBytes data = ExpandRuns(DecodeGroups(encoded, false));
    if (data.isEmpty()) return;
    // Header: name length n, name, version, type, creator, flags, data fork length at n + 12,
    // resource fork length at n + 16, header check; the data fork starts at n + 22 and is followed
    // by its two check bytes and the resource fork.
    const qint64 nameLength = quint8(data[0]);
    const qint64 dataLength = BigEndian32At(data, nameLength + 12);
    const qint64 resourceLength = BigEndian32At(data, nameLength + 16);
    const qint64 offset = dataLength > 0 ? nameLength + 22 : nameLength + 24;
    const qint64 wanted = dataLength > 0 ? dataLength : resourceLength;
    const qint64 available = std::clamp<qint64>(data.size() - offset, 0, wanted);
    WriteBytes(data.constData() + std::min<qint64>(offset, data.size()), available);
}

}  // namespace korvane::mime
