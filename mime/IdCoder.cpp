/*
 * Holds the decoder base and the groups-of-four decoder. Each Decode overload hands one block to
 * the subclass's DecodeBlock, and text is first narrowed to bytes in a reused buffer. Decoded
 * output goes through WriteBytes, which appends to the buffer set by DecodeBeginToBuffer, else
 * writes to the device set by DecodeBegin, else discards it. DecodeEnd clears both destinations.
 */
#include "mime/IdCoder.h"

#include <algorithm>

#include "mime/IdGlobal.h"

namespace korvane::mime {

void ConstructDecodeTable(QByteArrayView ACodingTable, TIdDecodeTable& ADecodeArray) {
    // A character that occurs twice in ACodingTable keeps its later position; for example "ABA"
    // gives 'A' the value 2.
    ADecodeArray.fill(255);
    for (qsizetype k = 0; k < ACodingTable.size(); ++k) {
        ADecodeArray[static_cast<quint8>(ACodingTable[k])] = static_cast<quint8>(k);
    }
}

void TIdDecoder::DecodeBegin(QIODevice* ADestStream) { FStream = ADestStream; }

void TIdDecoder::DecodeEnd() {
    FStream = nullptr;
    FOutBuffer = nullptr;
}

void TIdDecoder::DecodeBeginToBuffer(QByteArray* ABuffer) {
    // The device is cleared first, so WriteBytes reaches only ABuffer.
    DecodeBegin(nullptr);
    FOutBuffer = ABuffer;
}

void TIdDecoder::Decode(QIODevice& ASrcStream, qint64 ABytes) {
    const QByteArray block = ABytes < 0 ? ASrcStream.readAll() : ASrcStream.read(ABytes);
    DecodeBlock(block);
}

void TIdDecoder::Decode(QStringView AIn) {
    // 8-bit text back to its bytes; a character that no byte stands for becomes "?".
    FTextBytes.resize(AIn.size());
    char* out = FTextBytes.data();
    const char16_t* in = AIn.utf16();
    for (qsizetype i = 0, n = AIn.size(); i < n; ++i) {
        const char16_t c = in[i];
        out[i] = c < 0x100 ? static_cast<char>(c) : '?';
    }
    DecodeBlock(QByteArrayView(FTextBytes.constData(), AIn.size()));
}

void TIdDecoder::Decode(QByteArrayView AIn) { DecodeBlock(AIn); }

void TIdDecoder::WriteBytes(const char* AData, qsizetype ALength) {
    if (ALength <= 0) return;
    // The buffer wins over the device when both are set.
    if (FOutBuffer != nullptr) {
        AppendBytes(*FOutBuffer, AData, ALength);
        return;
    }
    if (FStream == nullptr) return;
    // A short write raises after part of the block may already be on the device.
    if (FStream->write(AData, ALength) != ALength) throw DecoderWriteError();
}

TIdDecoder4to3::TIdDecoder4to3(QByteArrayView ACodingTable, const TIdDecodeTable& ADecodeTable,
                               char AFillChar)
    : FCodingTable(ACodingTable.toByteArray()), FDecodeTable(ADecodeTable), FFillChar(AFillChar) {}

void TIdDecoder4to3::DecodeGroupsRaw(const char* AIn, qsizetype AGroups, char* AOut) const {
    const quint8* table = FDecodeTable.data();
    const auto* in = reinterpret_cast<const quint8*>(AIn);
    auto* out = reinterpret_cast<quint8*>(AOut);
    // AOut must hold AGroups * 3 bytes.
    for (qsizetype g = 0; g < AGroups; ++g, in += 4, out += 3) {
        // Only the low six bits of a value are used, so 255 (not in the alphabet) counts as 63.
        const quint32 v = (quint32(table[in[0]] & 63) << 18) | (quint32(table[in[1]] & 63) << 12) |
                          (quint32(table[in[2]] & 63) << 6) | quint32(table[in[3]] & 63);
        // With a base64 table, "TWFu" has the values 19, 22, 5 and 46, so v = 0x4D616E, which
        // gives the bytes "Man".
        out[0] = static_cast<quint8>(v >> 16);
        out[1] = static_cast<quint8>(v >> 8);
        out[2] = static_cast<quint8>(v);
    }
}

int TIdDecoder4to3::FillerDrop(char ALast2, char ALast) const {
    // Only a fill character in the last place can drop bytes: "==" drops 2, "a=" drops 1, and "=a"
    // drops none.
    if (ALast != FFillChar) return 0;
    return ALast2 == FFillChar ? 2 : 1;
}

TIdBytes TIdDecoder4to3::DecodeGroups(QByteArrayView ABytes, bool AIgnoreFiller) const {
    const qsizetype groups = ABytes.size() / 4;
    TIdBytes result(groups * 3, Qt::Uninitialized);
    DecodeGroupsRaw(ABytes.data(), groups, result.data());
    // The check on groups keeps end - 2 inside the data.
    if (!AIgnoreFiller && groups > 0) {
        const qsizetype end = groups * 4;
        result.chop(FillerDrop(ABytes[end - 2], ABytes[end - 1]));
    }
    return result;
}

void TIdDecoder4to3::DecodeBlock(QByteArrayView ABlock) {
    const qsizetype groups = ABlock.size() / 4;
    // A block of fewer than four bytes writes nothing.
    if (groups == 0) return;
    // Large blocks are decoded in slices so the output buffer stays small.
    constexpr qsizetype kSliceGroups = 16384;
    FOut.resize(std::min(groups, kSliceGroups) * 3);
    const char* in = ABlock.data();
    for (qsizetype done = 0; done < groups;) {
        const qsizetype n = std::min(groups - done, kSliceGroups);
        DecodeGroupsRaw(in + done * 4, n, FOut.data());
        done += n;
        qsizetype length = n * 3;
        // Only the last slice ends the data, so the fill is checked there alone. For example,
        // 20000 groups are split into 16384 and 3616, which write 49152 bytes and then 10848 bytes
        // less the drop.
        if (done == groups) {
            const qsizetype end = groups * 4;
            length -= FillerDrop(in[end - 2], in[end - 1]);
        }
        WriteBytes(FOut.constData(), length);
    }
}

}  // namespace korvane::mime
