#include "mime/IdCoderUUE.h"

#include <algorithm>

namespace korvane::mime {

static_assert(sizeof(kUUECodingTable) == 65);

const TIdDecodeTable& UUEDecodeTable() {
    static const TIdDecodeTable table = [] {
        TIdDecodeTable t;
        ConstructDecodeTable(kUUECodingTable, t);
        t[quint8(' ')] = t[quint8('`')];
        return t;
    }();
    return table;
}

TIdDecoderUUE::TIdDecoderUUE() : TIdDecoder00E(kUUECodingTable, UUEDecodeTable(), '`') {}

void TIdDecoder00E::DecodeBlock(QByteArrayView ABlock) {
    if (ABlock.isEmpty()) return;
    const qsizetype count = FDecodeTable[quint8(ABlock[0])];
    if (count == 0) return;
    // Only the groups that hold the announced bytes matter; characters beyond them would be
    // decoded and thrown away.
    const qsizetype groups = (count + 2) / 3;
    char in[4 * 85];  // count is at most 255
    const QByteArrayView rest = ABlock.sliced(1);
    const qsizetype present = std::min(rest.size(), groups * 4);
    std::copy_n(rest.data(), present, in);
    std::fill(in + present, in + groups * 4, ' ');
    char out[3 * 85];
    DecodeGroupsRaw(in, groups, out);
    WriteBytes(out, count);
}

}  // namespace korvane::mime
