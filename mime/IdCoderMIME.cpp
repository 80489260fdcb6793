#include "mime/IdCoderMIME.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>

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

namespace {

// Marks a character outside the alphabet (or "=") in the group tables.
constexpr quint32 kNotInAlphabet = 0x80000000u;

// For each position k of a group of four: what the character there contributes to the three
// decoded bytes, laid out as they follow each other in memory (first byte lowest), or
// kNotInAlphabet.
using GroupTables = std::array<std::array<quint32, 256>, 4>;

const GroupTables& Base64GroupTables() {
    static const GroupTables tables = [] {
        const TIdDecodeTable& decode = Base64DecodeTable();
        GroupTables t;
        for (int k = 0; k < 4; ++k) {
            for (int c = 0; c < 256; ++c) {
                const quint8 value = decode[c];
                if (value == 255) {
                    t[k][c] = kNotInAlphabet;
                    continue;
                }
                const quint32 v = quint32(value) << (18 - 6 * k);
                t[k][c] = ((v >> 16) & 0xFF) | (((v >> 8) & 0xFF) << 8) | ((v & 0xFF) << 16);
            }
        }
        return t;
    }();
    return tables;
}

}  // namespace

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
    // The usual line: whole groups, nothing carried, every byte in the alphabet (no "=", so no
    // fill either). It is decoded in one pass that also notes any byte outside the alphabet; when
    // there is one, the decoding is thrown away and the general path below takes the block.
    if (FLeftFromLastTime.isEmpty() && ABlock.size() % 4 == 0 && !ABlock.isEmpty()) {
        const qsizetype groups = ABlock.size() / 4;
        // Each group is stored as four bytes (the fourth is overwritten by the next group), so
        // the buffer has one byte to spare.
        if (FOut.size() < groups * 3 + 1) FOut.resize(groups * 3 + 1);
        const GroupTables& tables = Base64GroupTables();
        const auto* in = reinterpret_cast<const quint8*>(ABlock.data());
        char* out = FOut.data();
        quint32 any = 0;
        for (qsizetype g = 0; g < groups; ++g, in += 4, out += 3) {
            const quint32 w = tables[0][in[0]] | tables[1][in[1]] | tables[2][in[2]] |
                              tables[3][in[3]];
            any |= w;
            const quint32 bytes = qToLittleEndian(w);
            std::memcpy(out, &bytes, 4);
        }
        if ((any & kNotInAlphabet) == 0) {
            WriteBytes(FOut.constData(), groups * 3);
            return;
        }
    }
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
