// Decoders for lines that begin with a length character: uuencode (and, in IdCoderXXE.h,
// xxencode).
//
// Decode takes one line per call. The first character's value is the number of bytes the line
// holds (255 when the character is outside the alphabet); the rest of the line is decoded in
// groups of four, padded with blanks when it is too short, and that many bytes are written. The
// fill character has no meaning here, so a line holding only the grave accent (an empty file's
// data line) writes nothing. An empty line writes nothing.
#pragma once

#include "mime/IdCoder.h"

namespace korvane::mime {

class TIdDecoder00E : public TIdDecoder4to3 {
protected:
    using TIdDecoder4to3::TIdDecoder4to3;

    void DecodeBlock(QByteArrayView ABlock) override;
};

// The grave accent for 0, then the characters "!" to "_" for 1 to 63; a blank also counts as 0.
inline constexpr char kUUECodingTable[] =
    "`!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_";
const TIdDecodeTable& UUEDecodeTable();

class TIdDecoderUUE : public TIdDecoder00E {
public:
    TIdDecoderUUE();
};

}  // namespace korvane::mime
