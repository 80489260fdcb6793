// BinHex 4.0 transfer decoder.
//
// Decode takes the whole body as one block. The data between the first two colons (line breaks
// left out) is decoded with the BinHex alphabet, runs are expanded, and the data fork is written,
// or the resource fork when the data fork is empty. Check values, the file name, type, creator and
// flags are not used. Data shorter than its header, or than the fork length the header gives,
// writes what is there.
#pragma once

#include "mime/IdCoder.h"

namespace korvane::mime {

inline constexpr char kBinHex4CodingTable[] =
    "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";
const TIdDecodeTable& BinHex4DecodeTable();

inline constexpr char kMissingStartingColonText[] =
    "Block passed to TIdDecoderBinHex4.Decode is missing a starting colon :";
inline constexpr char kMissingTerminatingColonText[] =
    "Block passed to TIdDecoderBinHex4.Decode is missing a terminating colon :";

class EIdMissingColon : public EIdException {
public:
    using EIdException::EIdException;
};

class TIdDecoderBinHex4 : public TIdDecoder4to3 {
public:
    TIdDecoderBinHex4();

    // Expands the runs of decoded BinHex data: 0x90 0x00 is a literal 0x90, 0x90 0x01 is removed,
    // and 0x90 n (n >= 2) repeats the byte before it so that it occurs n times in a row. A marker
    // with no byte before it repeats nothing; a marker as the last byte stays as it is.
    static TIdBytes ExpandRuns(QByteArrayView ADecoded);

protected:
    // Raises EIdMissingColon when the block lacks either colon.
    void DecodeBlock(QByteArrayView ABlock) override;
};

}  // namespace korvane::mime
