/*
 * Checks the mime decoders (base64 per line and per block, quoted-printable, uuencode, xxencode
 * and BinHex 4) by running encoded input through DecodeBegin, one or more Decode calls and
 * DecodeEnd, then comparing the bytes written with the expected bytes. DecodeLines drives that
 * sequence into a QBuffer and feeds each piece either as bytes or as Latin-1 text, so most rows
 * are checked on both paths. Table-driven suites hold named rows of input pieces and expected
 * output. Hand-written encoders build round-trip and BinHex input from seeded random bytes. Many
 * tests run one decoder object several times, which relies on DecodeBegin starting each run
 * afresh.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <ostream>
#include <random>
#include <vector>

#include "mime/IdCoder.h"
#include "mime/IdCoderBinHex4.h"
#include "mime/IdCoderMIME.h"
#include "mime/IdCoderQuotedPrintable.h"
#include "mime/IdCoderUUE.h"
#include "mime/IdCoderXXE.h"
#include "tests/support/TestText.h"

using namespace korvane::mime;
using testing::StrEq;
using testing::ThrowsMessage;

namespace {

using korvane::test_support::Printable;

// Builds from a C string, so the size ends at the first NUL; Bytes("A\x0F\xFF" "ABC") holds six
// bytes.
QByteArray Bytes(const char* AText) { return QByteArray(AText); }

// Byte strings may hold NUL, so rows that need one give their length.
QByteArray Bytes(const char* AText, qsizetype ALength) { return QByteArray(AText, ALength); }


// The generator is seeded, so a given seed always yields the same bytes and a failing size can be
// rerun; each byte is the low eight bits of one 32-bit draw.
QByteArray RandomBytes(qsizetype ASize, unsigned ASeed) {
    std::mt19937 rng(ASeed);
    // Qt::Uninitialized skips filling the array, which is fine because the loop writes every one
    // of the ASize bytes.
    QByteArray out(ASize, Qt::Uninitialized);
    for (qsizetype i = 0; i < ASize; ++i) out[i] = static_cast<char>(rng() & 0xFF);
    return out;
}

// How the decoder is fed: as bytes (the fast path) or as 8-bit text.
enum class Feed { Bytes, Text };

// Runs ADecoder over ALines, one Decode call per line, each followed by ASuffix.
QByteArray DecodeLines(TIdDecoder& ADecoder, const std::vector<QByteArray>& ALines, Feed AFeed,
                       const QByteArray& ASuffix = {}) {
    QByteArray out;
    // The device wraps out and is opened for writing before DecodeBegin gets it, so everything the
    // run writes lands in out.
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    ADecoder.DecodeBegin(&buffer);
    for (const QByteArray& line : ALines) {
        // The suffix is added to each piece, not once at the end: quoted-printable rows pass
        // "\r\n" so that every line arrives with its own line break.
        const QByteArray block = line + ASuffix;
        if (AFeed == Feed::Bytes) {
            ADecoder.Decode(QByteArrayView(block));
        } else {
            // fromLatin1 turns each byte into the character of the same value (0xE9 becomes
            // U+00E9), so the text path sees the same values as the byte path.
            ADecoder.Decode(QStringView(QString::fromLatin1(block)));
        }
    }
    // out is returned only after DecodeEnd, so anything the decoder writes when the run closes is
    // included.
    ADecoder.DecodeEnd();
    return out;
}

// Cuts AText into pieces of AWidth bytes with a shorter last piece: 10 bytes at width 4 give
// pieces of 4, 4 and 2. Empty text gives no pieces. AWidth must be positive, since a width of 0
// never advances i.
std::vector<QByteArray> SplitLines(const QByteArray& AText, qsizetype AWidth) {
    std::vector<QByteArray> lines;
    for (qsizetype i = 0; i < AText.size(); i += AWidth) lines.push_back(AText.mid(i, AWidth));
    return lines;
}

// One table row: name becomes the test name, each entry of lines is one Decode call, and expected
// is the whole output.
struct LinesCase {
    const char* name;
    std::vector<QByteArray> lines;
    QByteArray expected;
};

// Lets gtest print a row by its name rather than dumping the struct's bytes.
void PrintTo(const LinesCase& ACase, std::ostream* AOut) { *AOut << ACase.name; }

// Row names become test-name suffixes, so each must be unique in its table and made of letters and
// digits only.
std::string CaseName(const testing::TestParamInfo<LinesCase>& AInfo) { return AInfo.param.name; }

// ---------------------------------------------------------------------------------------------
// Base64, line by line

const LinesCase kBase64Cases[] = {
    {"OneGroupGivesThreeBytes", {"QUJD"}, "ABC"},
    {"TwoPaddingCharsGiveOneByte", {"QQ=="}, "A"},
    {"OnePaddingCharGivesTwoBytes", {"QUI="}, "AB"},
    {"GroupSplitAcrossTwoLinesIsJoined", {"QU", "JD"}, "ABC"},
    {"GroupSplitAcrossThreeLinesIsJoined", {"Q", "U", "JD"}, "ABC"},
    {"TwoUnpaddedCharsAtTheEndGiveOneByte", {"QQ"}, "A"},
    {"ThreeUnpaddedCharsAtTheEndGiveTwoBytes", {"QUI"}, "AB"},
    // One character (6 bits) makes no whole byte: a body cut off after it loses nothing more.
    {"OneLeftoverCharAtTheEndIsDropped", {"QUJDQ"}, "ABC"},
    {"OneCarriedCharAtTheEndIsDropped", {"QUJD", "Q"}, "ABC"},
    {"OneLeftoverCharBeforePaddingIsDropped", {"QUJDQ="}, "ABC"},
    {"CarriedCharsMeetPaddingOnTheNextLine", {"QUJDQ", "Q=="}, "ABCA"},
    {"EveryLineMayEndInPadding", {"QQ==", "QUJD"}, "AABC"},
    {"PaddingInsideALineCountsAs63",
     {"QQ==QUJD"},
     Bytes("A\x0F\xFF"
           "ABC")},
    // Bytes outside the alphabet are skipped, so they cannot shift the groups after them.
    {"TrailingBlanksAreSkipped", {"QUJD  ", "QUJD"}, "ABCABC"},
    {"TrailingBlankOfTheLastLineIsSkipped", {"QUJ "}, "AB"},
    {"StrayCRAtALineEndIsSkipped", {"QUJD\r", "QU\r", "JD"}, "ABCABC"},
    {"BlanksAndTABsInsideALineAreSkipped", {"QU JD\tQU  JD"}, "ABCABC"},
    {"CharOutsideTheAlphabetIsSkipped", {"QU!JD"}, "ABC"},
    {"NulIsSkipped", {Bytes("QU\0JD", 5)}, "ABC"},
    {"HighByteIsSkipped",
     {Bytes("QU\xE9"
            "JD")},
     "ABC"},
    {"PaddingAfterSkippedBlanksStillPads", {"QQ= =  "}, "A"},
    {"EmptyLinesAddNothing", {"QU", "", "JD", ""}, "ABC"},
    {"NoInputGivesNothing", {}, ""},
};

// Empty fixture; the rows come from kBase64Cases through the instantiation below.
class Base64LineByLine : public testing::TestWithParam<LinesCase> {};

// The same decoder object decodes the row twice, first as bytes and then as text, so for rows that
// leave characters carried, the second result matches only if DecodeBegin clears them. In the row
// with padding inside a line, "QQ==" reads as 16, 16, 63, 63, that is 010000 010000 111111 111111.
// This splits into the bytes 0x41, 0x0F and 0xFF before "QUJD" adds ABC.
TEST_P(Base64LineByLine, DecodesLinesAsBytesAndAsText) {
    const LinesCase& row = GetParam();
    TIdDecoderMIMELineByLine decoder;
    EXPECT_EQ(Printable(DecodeLines(decoder, row.lines, Feed::Bytes)), Printable(row.expected));
    EXPECT_EQ(Printable(DecodeLines(decoder, row.lines, Feed::Text)), Printable(row.expected));
}

// CaseName gives each instance its row's name, e.g.
// Cases/Base64LineByLine.DecodesLinesAsBytesAndAsText/NulIsSkipped.
INSTANTIATE_TEST_SUITE_P(Cases, Base64LineByLine, testing::ValuesIn(kBase64Cases), CaseName);

// "QUJDQ" is one whole group plus one character, so the first run leaves Q carried. If DecodeBegin
// kept it, the second run would see "QQUJD" and could not give ABC.
TEST(TIdDecoderMIMELineByLine, DecodeBeginEmptiesTheCarry) {
    TIdDecoderMIMELineByLine decoder;
    decoder.DecodeBegin(nullptr);  // no destination: decoded and discarded
    decoder.Decode(QByteArrayView("QUJDQ"));

    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    // Same decoder, new destination: the output must hold only the second run's group.
    decoder.DecodeBegin(&buffer);
    decoder.Decode(QByteArrayView("QUJD"));
    decoder.DecodeEnd();
    EXPECT_EQ(out, "ABC");
}

TEST(TIdDecoderMIMELineByLine, TextCharsAboveU00FFAreSkipped) {
    TIdDecoderMIMELineByLine decoder;
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    decoder.DecodeBegin(&buffer);
    decoder.Decode(QStringView(u"QU\u20ACJD"));  // becomes "?", which is not base64
    decoder.DecodeEnd();
    // With the euro sign skipped, the four remaining characters make one whole group, so exactly
    // three bytes come out.
    EXPECT_EQ(Printable(out), Printable(Bytes("ABC")));
}

// A long line with junk in it decodes like the clean line, also after the junk was met once
// (the buffer that holds the cleaned line is reused).
TEST(TIdDecoderMIMELineByLine, LinesWithAndWithoutStrayBytesDecodeAlike) {
    // 3000 bytes encode to 4000 characters: 52 clean lines of 76 characters and a last one of 48.
    // None is padded, because 3000 is a multiple of 3.
    const QByteArray original = RandomBytes(3000, 42u);
    const std::vector<QByteArray> clean = SplitLines(original.toBase64(), 76);
    std::vector<QByteArray> dirty;
    for (size_t i = 0; i < clean.size(); ++i) {
        QByteArray line = clean[i];
        // Every third line gets a blank and a TAB in its middle, and every even line gets two
        // trailing blanks, so some lines carry both kinds of junk and some carry none.
        if (i % 3 == 0) line.insert(line.size() / 2, " \t");
        if (i % 2 == 0) line += "  ";
        dirty.push_back(line);
    }
    TIdDecoderMIMELineByLine decoder;
    // The dirty lines run first and the clean ones after on the same decoder, so the clean run
    // goes through the buffer the dirty run left behind.
    EXPECT_TRUE(DecodeLines(decoder, dirty, Feed::Bytes) == original);
    EXPECT_TRUE(DecodeLines(decoder, clean, Feed::Bytes) == original);
}

// Lines of whole groups are decoded in one pass that gives way to the careful path when a byte
// is not in the alphabet: such a byte at any place of the line, of any value, is skipped as if
// it were not there, and a padded last group still drops its fill.
TEST(TIdDecoderMIMELineByLine, ByteOutsideTheAlphabetAnywhereInAWholeGroupLineIsSkipped) {
    const QByteArray original = RandomBytes(24, 5u);
    // 24 bytes encode to 32 characters with no padding; the first 31 are seven whole groups and
    // three characters left over. When "QUI=" follows, those three join Q to make an eighth group,
    // and "UI=" ends in one byte: 21 + 3 + 1 = 25 bytes, as asserted below.
    const QByteArray clean = original.toBase64().left(31);  // 31 characters: one is carried
    TIdDecoderMIMELineByLine reference;
    const QByteArray expected = DecodeLines(reference, {clean, Bytes("QUI=")}, Feed::Bytes);
    ASSERT_EQ(expected.size(), 25);
    for (int value = 0; value < 256; ++value) {
        const char stray = static_cast<char>(value);
        // Only bytes that are neither padding nor alphabet characters count as stray.
        if (stray == '=' || QByteArray(kBase64CodingTable).contains(stray)) {
            continue;
        }
        // Positions 0, 13 and 31 put the stray byte first, inside a group, and last in the 32-byte
        // line.
        for (const qsizetype at : {qsizetype(0), qsizetype(13), qsizetype(31)}) {
            QByteArray dirty = clean;
            dirty.insert(at, stray);  // 32 bytes: whole groups
            // A fresh decoder for each try keeps one failing byte from affecting the next.
            TIdDecoderMIMELineByLine decoder;
            ASSERT_EQ(Printable(DecodeLines(decoder, {dirty, Bytes("QUI=")}, Feed::Bytes)),
                      Printable(expected))
                << "byte " << value << " at " << at;
        }
    }
}

// Whole-group lines of every length up to 50 groups, with all 64 characters of the alphabet in
// every place of a 16-character block: lines are decoded 16 characters at a time where the
// processor allows, and each length leaves a different tail to the group-by-group loop.
TEST(TIdDecoderMIMELineByLine, WholeGroupLinesOfEveryLengthDecodeExactly) {
    // 9600 bytes are a multiple of 3 and encode to 12800 characters without padding. Every line
    // width below is a multiple of 4, so every line, including the shorter last one, holds whole
    // groups only.
    const QByteArray original = RandomBytes(3 * 64 * 50, 7u);
    const QByteArray encoded = original.toBase64();
    ASSERT_FALSE(encoded.contains('='));
    for (qsizetype groups = 1; groups <= 50; ++groups) {
        const std::vector<QByteArray> lines = SplitLines(encoded, 4 * groups);
        TIdDecoderMIMELineByLine decoder;
        ASSERT_TRUE(DecodeLines(decoder, lines, Feed::Bytes) == original) << groups << " groups";
    }
    // Each character of the alphabet at each position of a block.
    QByteArray alphabet(kBase64CodingTable, 64);
    // The 64 characters fill four 16-character blocks. Rotating by 0 to 15 moves every character
    // through every position of a block, and each rotation is still 16 whole groups, checked
    // against Qt's own base64 decoder.
    for (int shift = 0; shift < 16; ++shift) {
        const QByteArray line = alphabet.mid(shift) + alphabet.left(shift);
        TIdDecoderMIMELineByLine decoder;
        EXPECT_TRUE(DecodeLines(decoder, {line}, Feed::Bytes) == QByteArray::fromBase64(line))
            << "shift " << shift;
    }
}

// Decoding into a buffer gives the bytes a device would get, appended to what the buffer holds;
// after DecodeEnd the buffer is left alone.
TEST(TIdDecoder, DecodeBeginToBufferAppendsTheDecodedBytes) {
    // 1000 bytes leave one byte over a multiple of 3, so the last line ends in "==".
    const QByteArray original = RandomBytes(1000, 11u);
    const std::vector<QByteArray> lines = SplitLines(original.toBase64(), 76);
    TIdDecoderMIMELineByLine decoder;
    QByteArray buffer("kept:");
    // The decoded bytes go after the "kept:" already in the buffer; nothing there is cleared.
    decoder.DecodeBeginToBuffer(&buffer);
    for (const QByteArray& line : lines) decoder.Decode(QByteArrayView(line));
    decoder.DecodeEnd();
    EXPECT_TRUE(buffer == QByteArray("kept:") + original);

    QByteArray out;
    QBuffer device(&out);
    device.open(QIODevice::WriteOnly);
    // DecodeBegin with a device replaces the buffer as destination, so the later run leaves the
    // buffer as it was.
    decoder.DecodeBegin(&device);
    decoder.Decode(QByteArrayView("QUJD"));
    decoder.DecodeEnd();
    EXPECT_EQ(out, "ABC");
    EXPECT_TRUE(buffer == QByteArray("kept:") + original);
}

// Unlike the line-by-line decoder, this one ends its groups at each Decode call. "QUJDQQ" loses
// the trailing "QQ", two half groups in separate calls give nothing, and "QUI=" then "QQ==" give
// AB then A. The one object runs three times.
TEST(TIdDecoderMIME, EachBlockDropsItsIncompleteGroup) {
    TIdDecoderMIME decoder;
    EXPECT_EQ(DecodeLines(decoder, {"QUJDQQ"}, Feed::Bytes), "ABC");
    EXPECT_EQ(DecodeLines(decoder, {"QU", "JD"}, Feed::Bytes), "");
    EXPECT_EQ(DecodeLines(decoder, {"QUI=", "QQ=="}, Feed::Bytes), "ABA");
}

// Input that arrives in pieces of any size decodes to the same bytes: groups and padding straddle
// the pieces.
TEST(TIdDecoderMIMELineByLine, PiecesOfAnySizeGiveTheSameBytes) {
    // Sizes 9999, 10000 and 10001 leave 0, 1 and 2 bytes over a multiple of 3, so the padded
    // encodings end in no "=", in "==" and in "=" respectively.
    for (const qsizetype size : {qsizetype(9999), qsizetype(10000), qsizetype(10001)}) {
        const QByteArray original = RandomBytes(size, 7u + unsigned(size));
        for (const bool padded : {true, false}) {
            QByteArray encoded = original.toBase64();
            if (!padded) {
                while (encoded.endsWith('=')) encoded.chop(1);
            }
            // Chunks of 1, 2 and 3 cut groups and padding apart; 64 and 4096 are multiples of 4
            // and keep groups whole.
            for (const qsizetype chunk : {1, 2, 3, 64, 4096}) {
                SCOPED_TRACE(testing::Message()
                             << "size " << size << ", padded " << padded << ", chunk " << chunk);
                const std::vector<QByteArray> pieces = SplitLines(encoded, chunk);
                TIdDecoderMIMELineByLine decoder;
                EXPECT_TRUE(DecodeLines(decoder, pieces, Feed::Bytes) == original);
                EXPECT_TRUE(DecodeLines(decoder, pieces, Feed::Text) == original);

                // The same pieces read from a source device.
                QBuffer source(&encoded);
                // Same encoded data, now pulled from a device: each Decode(source, chunk) call
                // takes the next chunk bytes from the source, so the loop runs until the source is
                // at its end.
                source.open(QIODevice::ReadOnly);
                QByteArray out;
                QBuffer dest(&out);
                dest.open(QIODevice::WriteOnly);
                // The decoder has already run twice in this iteration; DecodeBegin starts the
                // third run afresh.
                decoder.DecodeBegin(&dest);
                while (!source.atEnd()) decoder.Decode(source, chunk);
                decoder.DecodeEnd();
                EXPECT_TRUE(out == original);
            }
        }
    }
}

TEST(TIdDecoder, DecodeFromADeviceReadsAllThatRemainsByDefault) {
    QByteArray encoded = "xxQUJDQUJD";
    QBuffer source(&encoded);
    source.open(QIODevice::ReadOnly);
    // Decoding starts at the device's current position, so the two "x" bytes are never read.
    source.seek(2);
    QByteArray out;
    QBuffer dest(&out);
    dest.open(QIODevice::WriteOnly);
    TIdDecoderMIME decoder;
    decoder.DecodeBegin(&dest);
    decoder.Decode(source, 4);
    // ABC is already in out before DecodeEnd, so this decoder writes each whole group during
    // Decode.
    EXPECT_EQ(out, "ABC");
    // Without a count, Decode reads everything that is left: the second "QUJD".
    decoder.Decode(source);
    decoder.DecodeEnd();
    EXPECT_EQ(out, "ABCABC");
}

// ---------------------------------------------------------------------------------------------
// Round trips of random binary data

const qsizetype kRoundTripSizes[] = {0, 1, 2, 3, 57, 58, 1000, 65537};

// A quoted-printable encoder that leaves printable ASCII (but "=") as it is, encodes everything
// else, and breaks lines softly at 76 characters; every line, the last included, ends in a soft
// break, so the decoded bytes get no line break of their own.
std::vector<QByteArray> EncodeQuotedPrintable(const QByteArray& AData, bool ALowerCaseHex) {
    // Both hex cases are produced, so the decoder is checked on lower-case digits too.
    const char* hex = ALowerCaseHex ? "0123456789abcdef" : "0123456789ABCDEF";
    std::vector<QByteArray> lines;
    QByteArray line;
    for (const char c : AData) {
        const auto u = static_cast<unsigned char>(c);
        QByteArray token;
        // Codes 0x21 to 0x7E pass literally, except '=', which would otherwise start an escape.
        if (u > 0x20 && u < 0x7F && u != '=') {
            token = QByteArray(1, c);
        } else if (u == ' ' && line.size() % 3 == 0) {
            token = " ";  // some literal blanks inside lines; never last, since "=" follows
        } else {
            token = QByteArray("=") + hex[u >> 4] + hex[u & 15];
        }
        // Tokens are at most three characters, and keeping the line at 75 leaves room for the
        // soft-break "=" that makes it 76.
        if (line.size() + token.size() > 75) {
            lines.push_back(line + '=');
            line.clear();
        }
        line += token;
    }
    // Empty input gives no lines, so the decoder gets no Decode call at all.
    if (!line.isEmpty()) lines.push_back(line + '=');
    return lines;
}

TEST(RoundTrip, Base64OfRandomBytesIsByteExact) {
    for (const qsizetype size : kRoundTripSizes) {
        SCOPED_TRACE(testing::Message() << "size " << size);
        const QByteArray original = RandomBytes(size, unsigned(size) + 1u);
        const std::vector<QByteArray> lines = SplitLines(original.toBase64(), 76);
        TIdDecoderMIMELineByLine decoder;
        EXPECT_TRUE(DecodeLines(decoder, lines, Feed::Bytes) == original);
        EXPECT_TRUE(DecodeLines(decoder, lines, Feed::Text) == original);
    }
}

TEST(RoundTrip, QuotedPrintableOfRandomBytesIsByteExact) {
    for (const qsizetype size : kRoundTripSizes) {
        for (const bool lowerCase : {false, true}) {
            SCOPED_TRACE(testing::Message() << "size " << size << ", lower case " << lowerCase);
            const QByteArray original = RandomBytes(size, unsigned(size) + 100u);
            const std::vector<QByteArray> lines = EncodeQuotedPrintable(original, lowerCase);
            TIdDecoderQuotedPrintable decoder;
            // Each line ends in "=", so the appended CR LF is a soft break and the decoded bytes
            // contain no line break.
            EXPECT_TRUE(DecodeLines(decoder, lines, Feed::Bytes, "\r\n") == original);
            EXPECT_TRUE(DecodeLines(decoder, lines, Feed::Text, "\r\n") == original);
        }
    }
}

// uuencode and xxencode lines of up to 45 bytes: a length character, then groups.
std::vector<QByteArray> LengthPrefixedLines(const QByteArray& AData, const char* AAlphabet) {
    std::vector<QByteArray> lines;
    for (qsizetype start = 0; start < AData.size(); start += 45) {
        const QByteArray chunk = AData.mid(start, 45);
        // The first character encodes the line's byte count, at most 45; 45 bytes become one
        // length character and 60 data characters.
        QByteArray line(1, AAlphabet[chunk.size()]);
        for (qsizetype i = 0; i < chunk.size(); i += 3) {
            // Bytes past the end of the chunk count as zero, so a last group of one or two bytes
            // still gives four characters.
            const auto b = [&](qsizetype k) {
                return k < chunk.size() ? quint32(static_cast<unsigned char>(chunk[k])) : 0u;
            };
            // Three bytes form a 24-bit value, which is cut into four 6-bit indices from the top
            // at shifts 18, 12, 6 and 0.
            const quint32 v = (b(i) << 16) | (b(i + 1) << 8) | b(i + 2);
            for (int shift = 18; shift >= 0; shift -= 6) line += AAlphabet[(v >> shift) & 63];
        }
        lines.push_back(line);
    }
    lines.push_back(QByteArray(1, AAlphabet[0]));  // the closing line of length 0
    return lines;
}

TEST(RoundTrip, UuencodeAndXxencodeOfRandomBytesAreByteExact) {
    // 44, 45 and 46 bytes fall just short of, exactly on and just past one full line.
    for (const qsizetype size : {0, 1, 2, 3, 44, 45, 46, 1000}) {
        SCOPED_TRACE(testing::Message() << "size " << size);
        const QByteArray original = RandomBytes(size, unsigned(size) + 200u);
        TIdDecoderUUE uue;
        // uuencode is fed as bytes and xxencode as text, so each feed is used once.
        EXPECT_TRUE(DecodeLines(uue, LengthPrefixedLines(original, kUUECodingTable), Feed::Bytes) ==
                    original);
        TIdDecoderXXE xxe;
        EXPECT_TRUE(DecodeLines(xxe, LengthPrefixedLines(original, kXXECodingTable), Feed::Text) ==
                    original);
    }
}

// ---------------------------------------------------------------------------------------------
// Quoted-printable

// Each line is fed with CR LF appended, as part bodies are.
const LinesCase kQuotedPrintableLineCases[] = {
    {"HexPairsGiveBytes", {"caf=C3=A9"}, Bytes("caf\xC3\xA9\r\n")},
    {"LowerCaseHexGivesTheSameBytes", {"caf=c3=a9"}, Bytes("caf\xC3\xA9\r\n")},
    {"SoftBreakJoinsLines", {"soft=", "break"}, "softbreak\r\n"},
    {"SoftBreakAfterTrailingBlanksStillJoins", {"soft=  ", "break"}, "softbreak\r\n"},
    {"EncodedSpaceAtLineEndIsKept", {"a=20"}, "a \r\n"},
    {"EncodedTabAtLineEndIsKept", {"a=09"}, "a\t\r\n"},
    {"EncodedSpaceInsideTheLine", {"a=20b"}, "a b\r\n"},
    {"TrailingBlanksAreRemoved", {"abc   "}, "abc\r\n"},
    {"TrailingTabsAndBlanksAreRemoved", {"abc \t "}, "abc\r\n"},
    {"BlanksBeforeASoftBreakStay", {"a =", "b"}, "a b\r\n"},
    {"NonHexAfterEqualsStaysText", {"=XY"}, "XY\r\n"},
    {"SingleHexDigitGivesASmallByte", {"=4x"}, "\x04x\r\n"},
    {"EncodedEqualsSign", {"1+1=3D2"}, "1+1=2\r\n"},
    {"EncodedLineBreakBytes", {"=0D=0A"}, "\r\n\r\n"},
    {"HighBytesPassUnchanged", {Bytes("\xE9t\xE9")}, Bytes("\xE9t\xE9\r\n")},
    {"EmptyLineGivesItsLineBreak", {""}, "\r\n"},
};

class QuotedPrintableLines : public testing::TestWithParam<LinesCase> {};

// Each line gets CR LF appended: "caf=C3=A9" gives "caf", 0xC3, 0xA9 and the line break. A line
// ending in "=" loses its break and joins the next line.
TEST_P(QuotedPrintableLines, DecodesLinesAsBytesAndAsText) {
    const LinesCase& row = GetParam();
    TIdDecoderQuotedPrintable decoder;
    EXPECT_EQ(Printable(DecodeLines(decoder, row.lines, Feed::Bytes, "\r\n")),
              Printable(row.expected));
    EXPECT_EQ(Printable(DecodeLines(decoder, row.lines, Feed::Text, "\r\n")),
              Printable(row.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, QuotedPrintableLines, testing::ValuesIn(kQuotedPrintableLineCases),
                         CaseName);

// Blocks as they stand, without a line break added.
const LinesCase kQuotedPrintableBlockCases[] = {
    {"EqualsAsTheLastByteIsDropped", {"abc="}, "abc"},
    {"EncodedSpaceWithoutLineBreak", {"a=20"}, "a "},
    {"EncodedSpaceBeforeBareLfGetsCrLf", {"a=20\n"}, "a \r\n"},
    {"BlanksBetweenLineBreaksAreRemoved", {"x \r \n"}, "x\r\n"},
    {"SoftBreakSkipsAtMostTwoLineBreakBytes", {"a=\r\n\r\nb"}, "a\r\nb"},
    {"HexDigitsAreReadTwoAtMost", {"=414"}, "A4"},
};

class QuotedPrintableBlocks : public testing::TestWithParam<LinesCase> {};

// No suffix is added here, so rows show what happens with a trailing "=" or a bare LF. For
// example, "=414" reads "41" as 'A' and leaves the last "4" as text.
TEST_P(QuotedPrintableBlocks, DecodesEachBlockOnItsOwn) {
    const LinesCase& row = GetParam();
    TIdDecoderQuotedPrintable decoder;
    EXPECT_EQ(Printable(DecodeLines(decoder, row.lines, Feed::Bytes)), Printable(row.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, QuotedPrintableBlocks,
                         testing::ValuesIn(kQuotedPrintableBlockCases), CaseName);

TEST(TIdDecoderQuotedPrintable, TextCharsAboveU00FFBecomeQuestionMarks) {
    // The class-level helper takes text. U+20AC has no Latin-1 byte and turns into '?', so "a?b"
    // comes out.
    EXPECT_EQ(TIdDecoder::DecodeBytes<TIdDecoderQuotedPrintable>(u"a\u20ACb"), "a?b");
}

// ---------------------------------------------------------------------------------------------
// uuencode and xxencode lines

const LinesCase kUuencodeCases[] = {
    {"LineGivesTheBytesItsLengthAnnounces", {"#0V%T"}, "Cat"},
    {"GraveAccentLineIsEmpty", {"`"}, ""},
    {"EmptyLineGivesNothing", {""}, ""},
    {"ShortLineIsPaddedWithBlanksWorthZero", {"#0V"}, Bytes("C`\0", 3)},
    {"CharsBeyondTheLengthAreNotWritten", {"!0V%T"}, "C"},
    {"TrailingTextAfterTheGroupsIsIgnored", {"#0V%T   junk"}, "Cat"},
    {"GraveAccentInDataCountsAsZero", {"#````"}, Bytes("\0\0\0", 3)},
    {"LengthCharOutsideTheAlphabetWrites255Bytes", {"~"}, QByteArray(255, '\0')},
};

class UuencodeLines : public testing::TestWithParam<LinesCase> {};

// The first character gives the count, and the rest give four 6-bit values each. In "#0V%T", '#'
// is 3, and 16, 54, 5, 52 give 010000 110110 000101 110100, the bytes 0x43 0x61 0x74, "Cat". Both
// feeds are checked.
TEST_P(UuencodeLines, DecodesEachLine) {
    const LinesCase& row = GetParam();
    TIdDecoderUUE decoder;
    EXPECT_EQ(Printable(DecodeLines(decoder, row.lines, Feed::Bytes)), Printable(row.expected));
    EXPECT_EQ(Printable(DecodeLines(decoder, row.lines, Feed::Text)), Printable(row.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, UuencodeLines, testing::ValuesIn(kUuencodeCases), CaseName);

const LinesCase kXxencodeCases[] = {
    {"LineGivesTheBytesItsLengthAnnounces", {"1Eq3o"}, "Cat"},
    {"PlusLineIsEmpty", {"+"}, ""},
    {"ShortLineIsPaddedWithBlanksWorth63", {"1Eq"}, Bytes("Co\xFF")},
    {"BlankAsLengthCharWrites255Bytes", {" "}, QByteArray(255, '\xFF')},
};

class XxencodeLines : public testing::TestWithParam<LinesCase> {};

// Only the byte feed is checked here. xxencode uses another alphabet with the same values for
// "Cat": '1' is 3 and "Eq3o" stands for 16, 54, 5, 52. Padding blanks count as 63, so "1Eq"
// becomes 16, 54, 63, 63, giving 'C', 'o' and 0xFF.
TEST_P(XxencodeLines, DecodesEachLine) {
    const LinesCase& row = GetParam();
    TIdDecoderXXE decoder;
    EXPECT_EQ(Printable(DecodeLines(decoder, row.lines, Feed::Bytes)), Printable(row.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, XxencodeLines, testing::ValuesIn(kXxencodeCases), CaseName);

// Each table maps a byte to its position in the alphabet and every other byte to 255.
TEST(DecodeTables, HoldEachAlphabetPositionAnd255Elsewhere) {
    TIdDecodeTable table;
    // "AB" has two characters, so only 'A' and 'B' get positions, 0 and 1.
    ConstructDecodeTable("AB", table);
    EXPECT_EQ(table[quint8('A')], 0);
    EXPECT_EQ(table[quint8('B')], 1);
    EXPECT_EQ(table[quint8('C')], 255);
    EXPECT_EQ(table[0], 255);
    EXPECT_EQ(table[0xE9], 255);

    EXPECT_EQ(Base64DecodeTable()[quint8('/')], 63);
    // Padding is not an alphabet character, so '=' has no position.
    EXPECT_EQ(Base64DecodeTable()[quint8('=')], 255);
    EXPECT_EQ(UUEDecodeTable()[quint8('`')], 0);
    // In uuencode both '`' and the blank stand for 0.
    EXPECT_EQ(UUEDecodeTable()[quint8(' ')], 0);
    EXPECT_EQ(UUEDecodeTable()[quint8('_')], 63);
    // xxencode gives the blank no position, unlike uuencode.
    EXPECT_EQ(XXEDecodeTable()[quint8(' ')], 255);
    EXPECT_EQ(XXEDecodeTable()[quint8('z')], 63);
    EXPECT_EQ(BinHex4DecodeTable()[quint8('!')], 0);
    EXPECT_EQ(BinHex4DecodeTable()[quint8('r')], 63);
    // '7' is not in the BinHex alphabet.
    EXPECT_EQ(BinHex4DecodeTable()[quint8('7')], 255);
}

// ---------------------------------------------------------------------------------------------
// BinHex 4

// The six-bit encoding of BinHex: whole groups, then the one to three characters of an incomplete
// last group, as encoders write them.
QByteArray BinHexChars(const QByteArray& ABytes) {
    // Each 1, 2 or 3 bytes become 2, 3 or 4 characters with no padding characters, so the decoder
    // must handle a short last group.
    QByteArray out;
    for (qsizetype i = 0; i < ABytes.size(); i += 3) {
        const qsizetype have = std::min<qsizetype>(3, ABytes.size() - i);
        quint32 v = 0;
        for (qsizetype k = 0; k < 3; ++k) {
            v = (v << 8) | (k < have ? quint32(static_cast<unsigned char>(ABytes[i + k])) : 0u);
        }
        // k runs up to have, giving have + 1 characters: one byte's 8 bits need two 6-bit
        // characters.
        for (qsizetype k = 0; k <= have; ++k) out += kBinHex4CodingTable[(v >> (18 - 6 * k)) & 63];
    }
    return out;
}

// Run-length compression: runs of three or more become byte, 0x90, count; a literal 0x90 is
// 0x90 0x00.
QByteArray CompressRuns(const QByteArray& AData) {
    QByteArray out;
    for (qsizetype i = 0; i < AData.size();) {
        const char c = AData[i];
        qsizetype run = 1;
        while (i + run < AData.size() && AData[i + run] == c && run < 255) ++run;
        out += c;
        // The marker byte itself is always followed by 0, so the expander reads it as a literal,
        // even as the first byte of a run.
        if (quint8(c) == 0x90) out += '\0';
        // The count includes the first byte already written, so three 0x90 become 0x90 0x00 0x90
        // 0x03.
        if (run >= 3) {
            out += char(0x90);
            out += char(run);
        } else if (run == 2) {
            out += c;
            if (quint8(c) == 0x90) out += '\0';
        }
        i += run;
    }
    return out;
}

// Most significant byte first.
QByteArray BigEndian32(quint32 AValue) {
    QByteArray out;
    for (int shift = 24; shift >= 0; shift -= 8) out += char((AValue >> shift) & 0xFF);
    return out;
}

// A whole BinHex body: header, data fork, resource fork (check values zero), compressed, encoded,
// and cut into lines of 64 characters between the colons.
QByteArray BinHexBody(const QByteArray& AName, const QByteArray& AData, const QByteArray& AResource,
                      const char* ALineBreak = "\r\n") {
    // Layout: name-length byte, name, NUL, the eight bytes "TEXTttxt", two zero bytes, then the
    // data and resource lengths as 32-bit big-endian values. Two zero check bytes follow the
    // header and each fork.
    QByteArray raw;
    // char(AName.size()) keeps only the low 8 bits, so names given here must stay under 256 bytes.
    raw += char(AName.size());
    raw += AName;
    raw += '\0';
    raw += "TEXTttxt";
    raw += QByteArray(2, '\0');
    raw += BigEndian32(quint32(AData.size()));
    raw += BigEndian32(quint32(AResource.size()));
    raw += QByteArray(2, '\0');
    raw += AData;
    raw += QByteArray(2, '\0');
    raw += AResource;
    raw += QByteArray(2, '\0');
    // The whole stream, header included, is compressed and then encoded, and the colons mark where
    // the encoded characters begin and end.
    const QByteArray chars = ":" + BinHexChars(CompressRuns(raw)) + ":";
    QByteArray body = QByteArray("(This file must be converted with BinHex 4.0)") + ALineBreak;
    // Lines hold 64 characters counting the colons; with an empty ALineBreak the lines run
    // together into one block.
    for (qsizetype i = 0; i < chars.size(); i += 64) body += chars.mid(i, 64) + ALineBreak;
    return body;
}

QByteArray DecodeBinHex(const QByteArray& ABody) {
    TIdDecoderBinHex4 decoder;
    // The whole body goes to one Decode call.
    return DecodeLines(decoder, {ABody}, Feed::Bytes);
}

TEST(TIdDecoderBinHex4, DecodesTheDataForkBetweenTheColons) {
    const QByteArray data = RandomBytes(1000, 42);
    EXPECT_TRUE(DecodeBinHex(BinHexBody("report.bin", data, "rsrc")) == data);
    // Part bodies arrive with their lines joined and no line breaks.
    EXPECT_TRUE(DecodeBinHex(BinHexBody("report.bin", data, "rsrc", "")) == data);
}

TEST(TIdDecoderBinHex4, ExpandsRunsWrittenByTheEncoder) {
    QByteArray data = "header";
    // 300 exceeds the 255 that one count byte allows, so the encoder writes two runs.
    data += QByteArray(300, 'A');  // longer than one run can say
    data += QByteArray(3, char(0x90));
    data += "x";
    data += QByteArray(2, char(0x90));
    data += QByteArray(5, '\0');
    data += "tail";
    const QByteArray body = BinHexBody("runs", data, {});
    // The data is 321 bytes. Encoding adds a third plus the header and banner, so a smaller body
    // shows that runs were compressed.
    ASSERT_LT(body.size(), data.size());  // the runs were really compressed
    EXPECT_EQ(Printable(DecodeBinHex(body)), Printable(data));
}

TEST(TIdDecoderBinHex4, WritesTheResourceForkWhenTheDataForkIsEmpty) {
    // With an empty data fork the decoder writes the resource fork instead.
    EXPECT_EQ(DecodeBinHex(BinHexBody("r", {}, "resource bytes")), "resource bytes");
}

TEST(TIdDecoderBinHex4, WritesNothingWhenNothingLiesBetweenTheColons) {
    EXPECT_EQ(DecodeBinHex("(This file must be converted with BinHex 4.0)\r\n::"), "");
    EXPECT_EQ(DecodeBinHex("::"), "");
}

TEST(TIdDecoderBinHex4, TruncatedDataWritesWhatIsThere) {
    const QByteArray data = RandomBytes(600, 5);
    QByteArray body = BinHexBody("cut", data, {}, "");
    // Keeping 200 characters after the first colon and then closing with a colon leaves a body
    // that ends in the middle of the data fork.
    const qsizetype keep = body.indexOf(':') + 200;
    body = body.left(keep) + ":";
    const QByteArray out = DecodeBinHex(body);
    EXPECT_GT(out.size(), 0);
    EXPECT_LT(out.size(), data.size());
    // The output must be the beginning of the data, with nothing added past the cut.
    EXPECT_TRUE(data.startsWith(out));

    // Shorter than the header itself.
    EXPECT_EQ(DecodeBinHex(":!!!!:"), "");
    EXPECT_EQ(DecodeBinHex(":rrrrrrrr:"), "");
}

TEST(TIdDecoderBinHex4, MissingStartingColonRaisesFixedText) {
    // The block holds no colon at all, so the decoder refuses it with this exact text.
    EXPECT_THAT([] { DecodeBinHex("(This file must be converted with BinHex 4.0)\r\nABCD"); },
                ThrowsMessage<EIdMissingColon>(StrEq(
                    "Block passed to TIdDecoderBinHex4.Decode is missing a starting colon :")));
}

TEST(TIdDecoderBinHex4, MissingTerminatingColonRaisesFixedText) {
    EXPECT_THAT([] { DecodeBinHex("(This file must be converted with BinHex 4.0)\r\n:ABCD"); },
                ThrowsMessage<EIdMissingColon>(StrEq(
                    "Block passed to TIdDecoderBinHex4.Decode is missing a terminating colon :")));
}

// A row for ExpandRuns: decoded holds the bytes as they come out of the six-bit stage, and
// expanded holds the bytes expected once runs are expanded.
struct RunCase {
    const char* name;
    QByteArray decoded;
    QByteArray expanded;
};

void PrintTo(const RunCase& ACase, std::ostream* AOut) { *AOut << ACase.name; }

const RunCase kRunCases[] = {
    {"CountRepeatsThePreviousByte", Bytes("A\x90\x04"), "AAAA"},
    {"CountZeroIsALiteralMarker", Bytes("\x90\0", 2), Bytes("\x90")},
    {"CountOneRemovesBothBytes",
     Bytes("A\x90\x01"
           "B"),
     "AB"},
    {"LiteralMarkerCanBeRepeated", Bytes("\x90\0\x90\x03", 4), Bytes("\x90\x90\x90")},
    {"RunAfterARunRepeatsItsLastByte", Bytes("A\x90\x03\x90\x02"), "AAAA"},
    {"MarkerAtTheStartRepeatsNothing",
     Bytes("\x90\x05"
           "B"),
     "B"},
    {"MarkerAsTheLastByteStays", Bytes("A\x90"), Bytes("A\x90")},
    {"NoMarkerLeavesTheBytes", "plain", "plain"},
};

class BinHexRuns : public testing::TestWithParam<RunCase> {};

TEST_P(BinHexRuns, Expand) {
    const RunCase& row = GetParam();
    // ExpandRuns is called on the class, without a decoder object. "A" 0x90 0x04 gives four 'A',
    // because the count includes the byte before the marker.
    EXPECT_EQ(Printable(TIdDecoderBinHex4::ExpandRuns(row.decoded)), Printable(row.expanded));
}

INSTANTIATE_TEST_SUITE_P(Cases, BinHexRuns, testing::ValuesIn(kRunCases),
                         [](const testing::TestParamInfo<RunCase>& AInfo) {
                             return std::string(AInfo.param.name);
                         });

// ---------------------------------------------------------------------------------------------
// Common behaviour

TEST(TIdDecoder, ClassLevelHelpersRunAFreshDecoder) {
    // "QUJDQQ" ends in two unpadded characters: the line-by-line decoder turns them into a fourth
    // byte 'A', while the block decoder drops them.
    EXPECT_EQ(TIdDecoder::DecodeBytes<TIdDecoderMIMELineByLine>(u"QUJDQQ"), "ABCA");
    EXPECT_EQ(TIdDecoder::DecodeBytes<TIdDecoderMIME>(u"QUJDQQ"), "ABC");
    // Without an encoding, each decoded byte becomes the character of the same value: 0xE9 gives
    // U+00E9.
    EXPECT_EQ(TIdDecoder::DecodeString<TIdDecoderQuotedPrintable>(u"caf=E9"),
              QString::fromUtf16(u"caf\u00E9"));

    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    // DecodeStream writes into the given device rather than returning bytes.
    TIdDecoder::DecodeStream<TIdDecoderUUE>(u"#0V%T", &buffer);
    EXPECT_EQ(out, "Cat");
}

// Stands in for a text encoding: reads the bytes as UTF-8.
struct Utf8Encoding {
    // Supplies the GetString member that DecodeString calls on the encoding it is given.
    QString GetString(const TIdBytes& ABytes) const { return QString::fromUtf8(ABytes); }
};

TEST(TIdDecoder, DecodeStringAppliesTheGivenEncoding) {
    const auto utf8 = std::make_shared<const Utf8Encoding>();
    // Read as UTF-8, 0xC3 0xA9 form one character, U+00E9.
    EXPECT_EQ(TIdDecoder::DecodeString<TIdDecoderQuotedPrintable>(u"caf=C3=A9", utf8),
              QString::fromUtf16(u"caf\u00E9"));
    const std::shared_ptr<const Utf8Encoding> none;
    // A null encoding falls back to one character per byte, so the same two bytes give U+00C3
    // U+00A9.
    EXPECT_EQ(TIdDecoder::DecodeString<TIdDecoderQuotedPrintable>(u"caf=C3=A9", none),
              QString::fromUtf16(u"caf\u00C3\u00A9"));
}

TEST(TIdDecoder, WriteRefusedByTheDestinationRaisesFixedText) {
    QByteArray storage;
    QBuffer readOnly(&storage);
    // The buffer is open only for reading, so every write the decoder tries fails.
    readOnly.open(QIODevice::ReadOnly);
    TIdDecoderMIMELineByLine decoder;
    decoder.DecodeBegin(&readOnly);
    // "QUJD" is one whole group, so Decode writes at once and the failure surfaces inside Decode
    // as a DecoderWriteError with this fixed text.
    EXPECT_THAT([&] { decoder.Decode(QByteArrayView("QUJD")); },
                ThrowsMessage<DecoderWriteError>(StrEq("Stream write error")));
}

}  // namespace
