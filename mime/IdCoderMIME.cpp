#include "mime/IdCoderMIME.h"

#include <algorithm>

namespace korvane::mime {

static_assert(sizeof(kBase64CodingTable) == 65);

const TIdDecodeTable& Base64DecodeTable() {
    static const TIdDecodeTable table = [] {
        TIdDecodeTable t;
        ConstructDecodeTable(kBase64CodingTable, t);
        return t;
    }();
    return table;
}

TIdDecoderMIME::TIdDecoderMIME() : TIdDecoder4to3(kBase64CodingTable, Base64DecodeTable(), '=') {}

void TIdDecoderMIMELineByLine::DecodeBegin(QIODevice* ADestStream) {
    TIdDecoderMIME::DecodeBegin(ADestStream);
    FLeftFromLastTime.clear();
}

void TIdDecoderMIMELineByLine::DecodeEnd() {
    if (!FLeftFromLastTime.isEmpty()) {
        TIdBytes group = FLeftFromLastTime;
        group.append(4 - group.size(), '=');
        FLeftFromLastTime.clear();
        TIdDecoder4to3::DecodeBlock(group);
    }
    TIdDecoderMIME::DecodeEnd();
}

void TIdDecoderMIMELineByLine::DecodeBlock(QByteArrayView ABlock) {
    // The block is logically the carry followed by ABlock; only whole groups of that are decoded
    // and the remainder (always the tail of ABlock once a group is complete) is carried.
    const qsizetype carried = FLeftFromLastTime.size();
    const qsizetype total = carried + ABlock.size();
    const qsizetype kept = total - total % 4;
    if (kept == 0) {
        FLeftFromLastTime.append(ABlock.data(), ABlock.size());
        return;
    }
    const qsizetype keptOfBlock = kept - carried;  // >= 1, since carried < 4 <= kept
    auto keptChar = [&](qsizetype i) {
        return i < carried ? FLeftFromLastTime[i] : ABlock[i - carried];
    };
    const int drop = FillerDrop(keptChar(kept - 2), keptChar(kept - 1));

    FOut.resize(kept / 4 * 3);
    char* out = FOut.data();
    const char* in = ABlock.data();
    qsizetype used = 0;
    if (carried > 0) {
        char first[4];
        for (qsizetype i = 0; i < 4; ++i) first[i] = keptChar(i);
        DecodeGroupsRaw(first, 1, out);
        out += 3;
        used = 4 - carried;
    }
    DecodeGroupsRaw(in + used, (keptOfBlock - used) / 4, out);
    const qsizetype left = ABlock.size() - keptOfBlock;
    FLeftFromLastTime.resize(left);  // keeps its capacity: no allocation per line
    std::copy_n(in + keptOfBlock, left, FLeftFromLastTime.data());
    WriteBytes(FOut.constData(), FOut.size() - drop);
}

}  // namespace korvane::mime
