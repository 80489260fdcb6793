// Transfer decoders: the common base, the groups-of-four decoder shared by base64, BinHex 4,
// uuencode and xxencode, and the decode tables of their alphabets.
//
// A decoder turns encoded text into bytes and writes them to a destination device set by
// DecodeBegin. The device is not owned and must outlive the decoding (up to DecodeEnd); a decoder
// without a destination decodes and discards. Text input is 8-bit text: each character below
// U+0100 stands for the byte of the same value, any other character for "?". Byte input
// (QByteArrayView) gives the same result without that conversion and is the fast path for bodies
// read as bytes.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QString>
#include <QStringView>
#include <array>

#include "mime/IdException.h"

namespace korvane::mime {

// Value of each byte in an alphabet: 0..63, or 255 for a byte outside it. The table covers all
// 256 byte values; code 0 and codes 128..255 are never in an alphabet, so they decode like any
// other stray character.
using TIdDecodeTable = std::array<quint8, 256>;

// Fills ADecodeArray with 255, then gives the character at position k of ACodingTable the value k.
void ConstructDecodeTable(QByteArrayView ACodingTable, TIdDecodeTable& ADecodeArray);

// Raised when a decoded block cannot be written completely to the destination device.
inline constexpr char kDecoderWriteErrorText[] = "Stream write error";

class DecoderWriteError : public EIdException {
public:
    DecoderWriteError() : EIdException(QString::fromLatin1(kDecoderWriteErrorText)) {}
};

class TIdDecoder {
public:
    TIdDecoder() = default;
    virtual ~TIdDecoder() = default;
    TIdDecoder(const TIdDecoder&) = delete;
    TIdDecoder& operator=(const TIdDecoder&) = delete;

    // Remembers the destination (nullptr: decode and discard).
    virtual void DecodeBegin(QIODevice* ADestStream);
    // Finishes pending input, then forgets the destination.
    virtual void DecodeEnd();
    // Starts like DecodeBegin without a device: the decoded bytes are appended to *ABuffer (not
    // owned; it must outlive the decoding), which the caller may empty between blocks. Saves a
    // device write per block when the blocks are small (a line each).
    void DecodeBeginToBuffer(QByteArray* ABuffer);

    // Reads ABytes bytes (-1: all that remains) from ASrcStream and decodes them as one block.
    void Decode(QIODevice& ASrcStream, qint64 ABytes = -1);
    // Decodes 8-bit text as one block.
    void Decode(QStringView AIn);
    // Decodes bytes as one block.
    void Decode(QByteArrayView AIn);

    // Class-level helpers: each runs a fresh decoder of class TDecoder over AIn.
    template <class TDecoder>
    static void DecodeStream(QStringView AIn, QIODevice* ADestStream) {
        TDecoder decoder;
        decoder.DecodeBegin(ADestStream);
        decoder.Decode(AIn);
        decoder.DecodeEnd();
    }
    template <class TDecoder>
    static TIdBytes DecodeBytes(QStringView AIn) {
        TIdBytes result;
        QBuffer buffer(&result);
        buffer.open(QIODevice::WriteOnly);
        DecodeStream<TDecoder>(AIn, &buffer);
        return result;
    }
    // The decoded bytes as text: through AByteEncoding (an IIdTextEncodingPtr, or any handle
    // whose GetString takes TIdBytes), or as 8-bit text when it is null or not given.
    template <class TDecoder>
    static QString DecodeString(QStringView AIn) {
        return QString::fromLatin1(DecodeBytes<TDecoder>(AIn));
    }
    template <class TDecoder, class TEncodingPtr>
    static QString DecodeString(QStringView AIn, const TEncodingPtr& AByteEncoding) {
        const TIdBytes bytes = DecodeBytes<TDecoder>(AIn);
        return AByteEncoding ? AByteEncoding->GetString(bytes) : QString::fromLatin1(bytes);
    }

protected:
    // Decodes one block and writes the result.
    virtual void DecodeBlock(QByteArrayView ABlock) = 0;
    // Writes to the destination, if any; raises DecoderWriteError on a short write.
    void WriteBytes(const char* AData, qsizetype ALength);
    void WriteBytes(QByteArrayView AData) { WriteBytes(AData.data(), AData.size()); }

    QIODevice* FStream = nullptr;

private:
    QByteArray* FOutBuffer = nullptr;
    QByteArray FTextBytes;  // reused buffer for the bytes of text input
};

// Decodes groups of four characters of a 64-character alphabet into three bytes each.
class TIdDecoder4to3 : public TIdDecoder {
public:
    const TIdBytes& CodingTable() const { return FCodingTable; }
    const TIdDecodeTable& DecodeTable() const { return FDecodeTable; }
    char FillChar() const { return FFillChar; }

    // Decodes the complete groups of ABytes (one to three trailing bytes are ignored). A character
    // outside the alphabet counts as 63. Unless AIgnoreFiller, a fill character as the last
    // character of the last group drops the last byte, and a second one before it drops another.
    TIdBytes DecodeGroups(QByteArrayView ABytes, bool AIgnoreFiller) const;

protected:
    TIdDecoder4to3(QByteArrayView ACodingTable, const TIdDecodeTable& ADecodeTable, char AFillChar);

    // Decodes the block's groups with the fill character honoured, and writes them.
    void DecodeBlock(QByteArrayView ABlock) override;

    // Decodes AGroups groups from AIn into AOut (3 bytes each); no fill handling.
    void DecodeGroupsRaw(const char* AIn, qsizetype AGroups, char* AOut) const;
    // Bytes to drop at the end of a decoding whose last two characters are ALast2 and ALast.
    int FillerDrop(char ALast2, char ALast) const;

    TIdBytes FCodingTable;
    TIdDecodeTable FDecodeTable;
    char FFillChar;
    QByteArray FOut;  // reused output buffer
};

}  // namespace korvane::mime
