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
    // Bytes outside the alphabet (trailing blanks, stray CRs, junk) are not data: they are
    // skipped before grouping, so one of them cannot shift every group after it. "=" stays, as
    // padding. A clean block, the usual case, is decoded where it lies.
    {
        const quint8* table = FDecodeTable.data();
        const auto* in = reinterpret_cast<const quint8*>(ABlock.data());
        const qsizetype size = ABlock.size();
        // Values in the alphabet are below 64 and every other byte has 255, so one OR over the
        // block tells whether anything (a stray byte or a "=") needs a closer look.
        quint8 any = 0;
        for (qsizetype i = 0; i < size; ++i) any |= table[in[i]];
        qsizetype stray = size;
        if (any & 0x80) {
            stray = 0;
            while (stray < size && (table[in[stray]] != 255 || in[stray] == '=')) ++stray;
        }
        if (stray < size) {
            static thread_local QByteArray clean;
            clean.resize(size);
            char* out = clean.data();
            qsizetype kept = stray;
            std::copy_n(ABlock.data(), stray, out);
            for (qsizetype i = stray + 1; i < size; ++i) {
                if (table[in[i]] != 255 || in[i] == '=') out[kept++] = static_cast<char>(in[i]);
            }
            ABlock = QByteArrayView(clean.constData(), kept);
        }
    }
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
