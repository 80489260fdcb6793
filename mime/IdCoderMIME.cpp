#include "mime/IdCoderMIME.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <string_view>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KORVANE_BASE64_SSE 1
#endif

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

#ifdef KORVANE_BASE64_SSE
// Whether the processor runs the vector decoding below (SSSE3 and SSE4.1).
bool VectorDecodingAvailable() {
    static const bool available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1") &&
               std::string_view(kBase64CodingTable) ==
                   "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    }();
    return available;
}

// Decodes ABlocks blocks of 16 alphabet characters from AIn, 12 bytes each to AOut; each block's
// store writes 4 bytes more, which the next block overwrites, so AOut needs 4 bytes to spare.
// Returns the number of blocks decoded: fewer than ABlocks when a block holds a character outside
// the alphabet (or "="), which is then left to the caller.
__attribute__((target("ssse3,sse4.1"))) qsizetype DecodeBase64Blocks(const quint8* AIn,
                                                                       qsizetype ABlocks,
                                                                       char* AOut) {
    // A character is in the alphabet when the bits its low nibble selects in kLowBits and its
    // high nibble selects in kHighBits have none in common. kShift then turns it into its value,
    // chosen by its high nibble ("/" shares that of "+" and is told apart by the compare).
    const __m128i kLowBits = _mm_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                           0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m128i kHighBits = _mm_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10,
                                            0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    const __m128i kShift =
        _mm_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m128i kSlash = _mm_set1_epi8(0x2F);
    const __m128i kPairs = _mm_set1_epi32(0x01400140);  // a << 6 | b for each pair of values
    const __m128i kQuads = _mm_set1_epi32(0x00011000);  // ab << 12 | cd for each pair of pairs
    const __m128i kOrder = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    for (qsizetype b = 0; b < ABlocks; ++b) {
        __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(AIn + 16 * b));
        const __m128i high = _mm_and_si128(_mm_srli_epi32(chars, 4), kSlash);
        const __m128i low = _mm_and_si128(chars, kSlash);
        const __m128i lowBits = _mm_shuffle_epi8(kLowBits, low);
        const __m128i highBits = _mm_shuffle_epi8(kHighBits, high);
        if (!_mm_testz_si128(lowBits, highBits)) return b;
        const __m128i slash = _mm_cmpeq_epi8(chars, kSlash);
        chars = _mm_add_epi8(chars, _mm_shuffle_epi8(kShift, _mm_add_epi8(slash, high)));
        const __m128i joined =
            _mm_madd_epi16(_mm_maddubs_epi16(chars, kPairs), kQuads);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(AOut + 12 * b),
                         _mm_shuffle_epi8(joined, kOrder));
    }
    return ABlocks;
}
#endif

}  // namespace

TIdDecoderMIME::TIdDecoderMIME() : TIdDecoder4to3(kBase64CodingTable, Base64DecodeTable(), '=') {}

void TIdDecoderMIMELineByLine::DecodeBegin(QIODevice* ADestStream) {
    TIdDecoderMIME::DecodeBegin(ADestStream);
    FLeftFromLastTime.clear();
}

void TIdDecoderMIMELineByLine::DecodeEnd() {
    // One character before any padding holds 6 bits, which make no whole byte: a body cut off
    // after it gets nothing more rather than a byte of garbage.
    const qsizetype padding = FLeftFromLastTime.indexOf('=');
    const qsizetype data = padding < 0 ? FLeftFromLastTime.size() : padding;
    if (data >= 2) {
        TIdBytes group = FLeftFromLastTime;
        group.append(4 - group.size(), '=');
        TIdDecoder4to3::DecodeBlock(group);
    }
    FLeftFromLastTime.clear();
    TIdDecoderMIME::DecodeEnd();
}

void TIdDecoderMIMELineByLine::DecodeBlock(QByteArrayView ABlock) {
    // The usual line: whole groups, nothing carried, every byte in the alphabet (no "=", so no
    // fill either). It is decoded in one pass that also notes any byte outside the alphabet; when
    // there is one, the decoding is thrown away and the general path below takes the block.
    if (FLeftFromLastTime.isEmpty() && ABlock.size() % 4 == 0 && !ABlock.isEmpty()) {
        const qsizetype groups = ABlock.size() / 4;
        // Each group is stored as four bytes (the fourth is overwritten by the next group), and
        // a block of four groups as sixteen, so the buffer has four bytes to spare.
        if (FOut.size() < groups * 3 + 4) FOut.resize(groups * 3 + 4);
        const GroupTables& tables = Base64GroupTables();
        const auto* in = reinterpret_cast<const quint8*>(ABlock.data());
        char* out = FOut.data();
        quint32 any = 0;
        qsizetype g = 0;
#ifdef KORVANE_BASE64_SSE
        if (VectorDecodingAvailable()) {
            const qsizetype blocks = groups / 4;
            const qsizetype decoded = DecodeBase64Blocks(in, blocks, out);
            // A block with a stray byte: the whole line takes the general path.
            if (decoded < blocks) any = kNotInAlphabet;
            g = decoded * 4;
            in += 4 * g;
            out += 3 * g;
        }
#endif
        for (; g < groups && (any & kNotInAlphabet) == 0; ++g, in += 4, out += 3) {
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
