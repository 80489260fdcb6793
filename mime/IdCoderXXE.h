// xxencode line decoder: the length-prefixed line decoding of TIdDecoder00E with the xxencode
// alphabet, in which a blank is not a character (a short line's padding counts as 63).
#pragma once

#include "mime/IdCoderUUE.h"

namespace korvane::mime {

inline constexpr char kXXECodingTable[] =
    "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
const TIdDecodeTable& XXEDecodeTable();

class TIdDecoderXXE : public TIdDecoder00E {
public:
    TIdDecoderXXE();
};

}  // namespace korvane::mime
