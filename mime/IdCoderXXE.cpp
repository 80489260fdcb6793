/*
 * Builds the xxencode decode table once, on first use, from the 64-character alphabet, and hands
 * both tables and '+' to the TIdDecoder00E base.
 */
#include "mime/IdCoderXXE.h"

namespace korvane::mime {

static_assert(sizeof(kXXECodingTable) == 65);

const TIdDecodeTable& XXEDecodeTable() {
    static const TIdDecodeTable table = [] {
        TIdDecodeTable t;
        ConstructDecodeTable(kXXECodingTable, t);
        return t;
    }();
    return table;
}

TIdDecoderXXE::TIdDecoderXXE() : TIdDecoder00E(kXXECodingTable, XXEDecodeTable(), '+') {}

}  // namespace korvane::mime
