/*
 * Exercises the text encodings returned by SharedTextEncoding and built as TIdMBCSEncoding, the
 * index and count checks their common base applies, the clamping helpers DecodeText, DecodeTextRaw
 * and EncodeText, and SplitTextLines. Each test gets an encoding either as a shared instance by
 * kind or by constructing TIdMBCSEncoding with a code page. It then checks conversions in both
 * directions, the counts, the preambles and the thrown messages. Table-driven suites pair an input
 * struct with a PrintTo overload, so gtest names and prints each row by its name field. Small
 * helpers build byte and code-unit sequences from integer lists, so values above 0x7F need no
 * escapes.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QStringDecoder>
#include <QStringEncoder>
#include <functional>
#include <ostream>

#include "mime/IdGlobal.h"

namespace korvane::mime {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing::StrEq;
using testing::ThrowsMessage;

// Narrows each int to char, so the values 128–255 land as the byte of the same value; every value
// is expected to fit in one byte.
TIdBytes Bytes(std::initializer_list<int> AValues) {
    TIdBytes result;
    for (int v : AValues) result.append(static_cast<char>(v));
    return result;
}

// Holds every byte value from 0 to 255 once, in ascending order, so position b holds byte b; the
// round-trip checks over the full byte range use it.
TIdBytes AllBytes() {
    TIdBytes result;
    for (int b = 0; b < 256; ++b) result.append(static_cast<char>(b));
    return result;
}

// Code units as they are (QString::fromUtf16 would drop a leading U+FEFF).
QString FromUnits(const char16_t* AUnits, qsizetype ACount) {
    // The explicit count also keeps zero units inside the buffer, where a terminator-based
    // constructor would end the string.
    return QString(reinterpret_cast<const QChar*>(AUnits), ACount);
}

// Appends each value as one QChar, so a lone surrogate such as 0xD800 goes into the string
// unpaired, which a string literal could not express.
QString Units(std::initializer_list<char16_t> AUnits) {
    QString result;
    for (char16_t u : AUnits) result.append(QChar(u));
    return result;
}

// ---- The fixed encodings ---------------------------------------------------------------------

TEST(TId8BitEncoding, EveryByteIsTheCodeUnitOfTheSameValueAndBack) {
    // Decoding all 256 bytes must give 256 code units, with unit b equal to byte b, and encoding
    // that string must give the same bytes back, so 8-bit text carries arbitrary bytes without
    // loss.
    const IIdTextEncodingPtr enc = SharedTextEncoding(tek8Bit);
    const QString text = enc->GetString(AllBytes());
    ASSERT_EQ(text.size(), 256);
    for (int b = 0; b < 256; ++b) EXPECT_EQ(text[b].unicode(), b) << b;
    EXPECT_EQ(enc->GetBytes(text), AllBytes());
    EXPECT_TRUE(enc->GetIsSingleByte());
    EXPECT_TRUE(enc->GetPreamble().isEmpty());
}

// No unit from 0x0100 up has a byte, so each is written as '?' (0x3F); the emoji is a surrogate
// pair of two units, hence two question marks in the second expectation.
TEST(TId8BitEncoding, CodeUnitsFromU0100UpBecomeQuestionMarks) {
    const IIdTextEncodingPtr enc = SharedTextEncoding(tek8Bit);
    EXPECT_EQ(enc->GetBytes(u"\u20AC"_s), Bytes({0x3F}));
    EXPECT_EQ(enc->GetBytes(u"a\u0100\u00FF\U0001F600"_s), Bytes({'a', '?', 0xFF, '?', '?'}));
    // The count follows one byte per code unit: three units give three bytes even though U+0100
    // has no byte of its own.
    EXPECT_EQ(enc->GetByteCount(u"a\u0100\u00FF"_s), 3);
}

TEST(TId8BitEncoding, Utf8BytesStayOneCharacterPerByte) {
    // No UTF-8 interpretation takes place: the two bytes of é's UTF-8 form stay two separate
    // characters, U+00C3 and U+00A9.
    EXPECT_EQ(SharedTextEncoding(tek8Bit)->GetString(Bytes({0xC3, 0xA9})), u"\u00C3\u00A9"_s);
}

// The raw-pointer overloads take a source count and a destination capacity and convert as many as
// both allow: 4 source bytes into 2 chars gives 2, and 2 source chars into 3 bytes writes 2 and
// leaves the third byte at 0.
TEST(TId8BitEncoding, PrimitivesConvertTheSmallerOfTheTwoCounts) {
    const IIdTextEncodingPtr enc = SharedTextEncoding(tek8Bit);
    char16_t chars[2] = {0, 0};
    EXPECT_EQ(enc->GetChars("abcd", 4, chars, 2), 2);
    EXPECT_EQ(chars[0], u'a');
    EXPECT_EQ(chars[1], u'b');
    char bytes[3] = {0, 0, 0};
    EXPECT_EQ(enc->GetBytes(u"xy", 2, bytes, 3), 2);
    EXPECT_EQ(bytes[0], 'x');
    EXPECT_EQ(bytes[2], 0);
}

// 0x7F is still ASCII and passes through; 0x80 and every higher byte become U+FFFD, one
// replacement per byte, so two high bytes count as two characters.
TEST(TIdASCIIEncoding, HighBytesDecodeToReplacementCharacter) {
    const IIdTextEncodingPtr enc = SharedTextEncoding(tekASCII);
    EXPECT_EQ(enc->GetString(Bytes({'c', 'a', 'f', 0xE9, 0x7F, 0x80})), u"caf\uFFFD\u007F\uFFFD"_s);
    EXPECT_EQ(enc->GetCharCount(Bytes({0xE9, 0xE9})), 2);
}

// Every unit from U+0080 up becomes '?', including U+0080 itself, the first non-ASCII unit.
TEST(TIdASCIIEncoding, NonAsciiCharactersEncodeToQuestionMarks) {
    const IIdTextEncodingPtr enc = SharedTextEncoding(tekASCII);
    EXPECT_EQ(enc->GetBytes(u"caf\u00E9 \u0080"_s), TIdBytes("caf? ?"));
}

// Five bytes hold two whole little-endian units (0x0041 and 0x043A); the fifth byte has no partner
// and is dropped without error, and a single byte decodes to an empty string.
TEST(TIdUTF16Encoding, LittleEndianDropsAnOddLastByte) {
    const IIdTextEncodingPtr enc = SharedTextEncoding(tekUTF16LE);
    const TIdBytes five = Bytes({0x41, 0x00, 0x3A, 0x04, 0x42});
    EXPECT_EQ(enc->GetCharCount(five), 2);
    EXPECT_EQ(enc->GetString(five), u"A\u043A"_s);
    EXPECT_EQ(enc->GetString(Bytes({0x41})), QString());
}

TEST(TIdUTF16Encoding, BothByteOrdersRoundTripIncludingUncheckedSurrogates) {
    // A lone surrogate is copied like any other code unit.
    const QString text = Units({u'A', 0x043A, 0xD800, 0xFEFF});
    const IIdTextEncodingPtr le = SharedTextEncoding(tekUTF16LE);
    const IIdTextEncodingPtr be = SharedTextEncoding(tekUTF16BE);
    // Little-endian writes each unit low byte first, big-endian high byte first; the trailing
    // 0xFEFF is encoded like any other unit, not taken as a byte-order mark.
    EXPECT_EQ(le->GetBytes(text), Bytes({0x41, 0, 0x3A, 0x04, 0x00, 0xD8, 0xFF, 0xFE}));
    EXPECT_EQ(be->GetBytes(text), Bytes({0, 0x41, 0x04, 0x3A, 0xD8, 0x00, 0xFE, 0xFF}));
    EXPECT_EQ(le->GetString(le->GetBytes(text)), text);
    EXPECT_EQ(be->GetString(be->GetBytes(text)), text);
    // GetChars also drops an odd trailing byte, so three big-endian bytes give just 'A'.
    EXPECT_EQ(be->GetChars(Bytes({0, 0x41, 0x04})), TIdWideChars({u'A'}));
}

// The preambles are the UTF-16 byte-order marks for each byte order. The maximum counts leave room
// beyond the exact size: 5 characters give 12 bytes rather than 10, 4 bytes give 3 characters
// rather than 2, and an odd 5 bytes give 4.
TEST(TIdUTF16Encoding, PreamblesCountsAndBounds) {
    const IIdTextEncodingPtr le = SharedTextEncoding(tekUTF16LE);
    const IIdTextEncodingPtr be = SharedTextEncoding(tekUTF16BE);
    EXPECT_EQ(le->GetPreamble(), Bytes({0xFF, 0xFE}));
    EXPECT_EQ(be->GetPreamble(), Bytes({0xFE, 0xFF}));
    EXPECT_EQ(le->GetByteCount(u"abc"_s), 6);
    EXPECT_EQ(be->GetMaxByteCount(5), 12);
    EXPECT_EQ(be->GetMaxCharCount(5), 4);
    EXPECT_EQ(le->GetMaxCharCount(4), 3);
    EXPECT_FALSE(le->GetIsSingleByte());
}

// ---- The system ANSI code page ---------------------------------------------------------------

TEST(TIdMBCSEncoding, SystemAnsiIsWindows1252AndRoundTripsEveryByte) {
    const IIdTextEncodingPtr enc = SharedTextEncoding(tekSystemAnsi);
    // The shared system-ANSI instance must be a TIdMBCSEncoding whose resolved code page is 1252,
    // and the fixed byte expectations below depend on that.
    const auto* mbcs = dynamic_cast<const TIdMBCSEncoding*>(enc.get());
    ASSERT_NE(mbcs, nullptr);
    EXPECT_EQ(mbcs->CodePage(), 1252u);
    EXPECT_TRUE(enc->GetIsSingleByte());

    // All 256 bytes must decode to 256 units and encode back unchanged, so no byte is lost or
    // merged with its neighbour.
    const QString text = enc->GetString(AllBytes());
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(enc->GetBytes(text), AllBytes());
    EXPECT_EQ(text[0x80], QChar(0x20AC));
    EXPECT_EQ(text[0x9F], QChar(0x0178));
    EXPECT_EQ(text[0xE9], QChar(0x00E9));
    // These five bytes have no assigned character in the code page, yet each decodes to the unit
    // of the same value, and that is what lets the full round trip above hold for them.
    for (int unassigned : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
        EXPECT_EQ(text[unassigned].unicode(), unassigned) << unassigned;
    }
    // The same bytes at another alignment and with a short tail decode the same way.
    EXPECT_EQ(enc->GetString(TIdBytes("abc") + AllBytes() + TIdBytes("\x80")),
              u"abc"_s + text + QChar(0x20AC));
}

TEST(TIdMBCSEncoding, SystemAnsiWritesQuestionMarkForWhatItCannotRepresent) {
    // € and ™ encode to their code-page bytes 0x80 and 0x99, while U+0416 and U+0100 have no byte
    // and fall back to '?'.
    const IIdTextEncodingPtr enc = SharedTextEncoding(tekSystemAnsi);
    // U+0080 and U+0099 are not in the code page: their bytes stand for other characters.
    EXPECT_EQ(enc->GetBytes(u"\u20AC\u0416\u0100\u0080\u0099\u2122"_s),
              Bytes({0x80, '?', '?', '?', '?', 0x99}));
}

// ---- Code pages through the converter ------------------------------------------------------

TEST(TIdMBCSEncoding, EveryMappedConverterIsValidAndCarriesAsciiText) {
    // Loops over every code page that CodePagesWithConverter lists, and the scoped trace names the
    // page and its converter, so a failure shows which page broke. Plain ASCII text must
    // round-trip in each page, and the byte and char counts must equal the lengths of the actual
    // conversion.
    const QString sample = u"Hello 123"_s;
    for (uint32_t codePage : CodePagesWithConverter()) {
        SCOPED_TRACE(testing::Message()
                     << "code page " << codePage << " (" << CodePageConverterName(codePage) << ")");
        // Page 1252 is left out of the converter validity check, so it needs no Qt converter by
        // that name; its round trip is still tested below.
        if (codePage != 1252) {
            EXPECT_TRUE(QStringDecoder(CodePageConverterName(codePage)).isValid());
            EXPECT_TRUE(QStringEncoder(CodePageConverterName(codePage)).isValid());
        }
        const TIdMBCSEncoding enc(codePage);
        EXPECT_EQ(enc.CodePage(), codePage);
        const TIdBytes bytes = enc.GetBytes(sample);
        EXPECT_EQ(enc.GetByteCount(sample), bytes.size());
        EXPECT_EQ(enc.GetString(bytes), sample);
        EXPECT_EQ(enc.GetCharCount(bytes), sample.size());
    }
}

TEST(TIdMBCSEncoding, UnknownCodePageRaisesFixedText) {
    // Both pages are rejected at construction with EIdException, and the message holds the
    // requested number in decimal.
    EXPECT_THAT([] { TIdMBCSEncoding enc(1361); },
                ThrowsMessage<EIdException>(StrEq("Invalid codepage (1361)")));
    EXPECT_THAT([] { TIdMBCSEncoding enc(12345); },
                ThrowsMessage<EIdException>(StrEq("Invalid codepage (12345)")));
}

TEST(TIdMBCSEncoding, CodePageZeroResolvesToTheSystemAnsiCodePage) {
    // Zero, whether passed or defaulted, is resolved at construction, so CodePage() reports 1252
    // and never 0.
    EXPECT_EQ(TIdMBCSEncoding().CodePage(), 1252u);
    EXPECT_EQ(TIdMBCSEncoding(0).CodePage(), 1252u);
}

// One preamble row: the gtest name, the code page given to the constructor, and the expected
// preamble bytes.
struct PreambleCase {
    const char* name;
    uint32_t codePage;
    TIdBytes preamble;
};

// Prints only the name, so gtest reports a failing row by its name rather than dumping its bytes.
void PrintTo(const PreambleCase& ACase, std::ostream* AOut) { *AOut << ACase.name; }

class MBCSPreamble : public testing::TestWithParam<PreambleCase> {};

TEST_P(MBCSPreamble, DependsOnTheResolvedCodePage) {
    // The preamble follows the resolved code page: the Unicode pages give their byte-order marks,
    // while 1251 and page 0 (resolved to 1252) give none.
    EXPECT_EQ(TIdMBCSEncoding(GetParam().codePage).GetPreamble(), GetParam().preamble);
}

// The name generator turns each row's name into the test-name suffix, so row names must be unique
// and identifier-safe.
INSTANTIATE_TEST_SUITE_P(
    TIdMBCSEncoding, MBCSPreamble,
    testing::Values(PreambleCase{"Utf16Le", 1200, Bytes({0xFF, 0xFE})},
                    PreambleCase{"Utf16Be", 1201, Bytes({0xFE, 0xFF})},
                    PreambleCase{"Utf32Le", 12000, Bytes({0xFF, 0xFE, 0x00, 0x00})},
                    PreambleCase{"Utf32Be", 12001, Bytes({0x00, 0x00, 0xFE, 0xFF})},
                    PreambleCase{"Utf8", 65001, Bytes({0xEF, 0xBB, 0xBF})},
                    PreambleCase{"Windows1251HasNone", 1251, TIdBytes()},
                    PreambleCase{"SystemAnsiHasNone", 0, TIdBytes()}),
    [](const auto& AInfo) { return std::string(AInfo.param.name); });

// For 10 characters the expected maxima equal 11 times the widest form: 22 for the two-byte
// characters of page 932, 11 for single-byte 1251, and 33 for UTF-8 at three bytes per unit. UTF-7
// is expected at 32 bytes and 10 characters.
TEST(TIdMBCSEncoding, MaximumCountsFollowTheCharacterSize) {
    const TIdMBCSEncoding sjis(932);
    EXPECT_FALSE(sjis.GetIsSingleByte());
    EXPECT_EQ(sjis.GetMaxByteCount(10), 22);
    EXPECT_EQ(sjis.GetMaxCharCount(10), 10);
    EXPECT_EQ(TIdMBCSEncoding(1251).GetMaxByteCount(10), 11);
    EXPECT_EQ(SharedTextEncoding(tekUTF8)->GetMaxByteCount(10), 33);
    EXPECT_EQ(SharedTextEncoding(tekUTF8)->GetMaxCharCount(10), 11);
    EXPECT_EQ(SharedTextEncoding(tekUTF7)->GetMaxByteCount(10), 32);
    EXPECT_EQ(SharedTextEncoding(tekUTF7)->GetMaxCharCount(10), 10);
}

// Each stateful encoding must end its output in the initial state, so decoding the bytes alone
// restores the text. Here the JIS output returns to ASCII, the UTF-7 output closes its base64 run
// with '-', and the EBCDIC output brackets its double-byte run with shift-out and shift-in.
TEST(TIdMBCSEncoding, StatefulEncodingsEndInTheirInitialState) {
    const TIdMBCSEncoding jis(50220);
    const TIdBytes bytes = jis.GetBytes(u"日本"_s);
    // ESC $ B, the two characters, ESC ( B back to ASCII.
    EXPECT_EQ(bytes, TIdBytes("\x1B$BF|K\\\x1B(B"));
    EXPECT_EQ(jis.GetString(bytes), u"日本"_s);

    const IIdTextEncodingPtr utf7 = SharedTextEncoding(tekUTF7);
    EXPECT_EQ(utf7->GetBytes(u"a日"_s), TIdBytes("a+ZeU-"));
    // A literal '+' is written as "+-". When decoding, the first '-' after "+Jjo" only ends the
    // base64 run, and the second '-' is kept as text.
    EXPECT_EQ(utf7->GetBytes(u"1 + 1"_s), TIdBytes("1 +- 1"));
    EXPECT_EQ(utf7->GetString(TIdBytes("Hi Mom -+Jjo--!")), u"Hi Mom -\u263A-!"_s);

    const TIdMBCSEncoding ebcdicJapanese(50930);
    const TIdBytes shifted = ebcdicJapanese.GetBytes(u"日本"_s);
    ASSERT_FALSE(shifted.isEmpty());
    EXPECT_EQ(shifted.front(), '\x0E');  // shift out ...
    EXPECT_EQ(shifted.back(), '\x0F');   // ... and back in
    EXPECT_EQ(ebcdicJapanese.GetString(shifted), u"日本"_s);
}

TEST(TIdMBCSEncoding, TooSmallBufferConvertsNothing) {
    // Conversion is all or nothing. The two characters need four bytes in page 932, so a 3-byte
    // buffer returns 0 and a 4-byte buffer gets all of them. Decoding those 4 bytes into one char
    // slot likewise returns 0.
    const TIdMBCSEncoding sjis(932);
    char bytes[4];
    EXPECT_EQ(sjis.GetBytes(u"日本", 2, bytes, 3), 0);
    EXPECT_EQ(sjis.GetBytes(u"日本", 2, bytes, 4), 4);
    EXPECT_EQ(TIdBytes(bytes, 4), TIdBytes("\x93\xFA\x96\x7B"));
    char16_t chars[2];
    EXPECT_EQ(sjis.GetChars("\x93\xFA\x96\x7B", 4, chars, 1), 0);
    EXPECT_EQ(sjis.GetChars("\x93\xFA\x96\x7B", 4, chars, 2), 2);
    EXPECT_EQ(FromUnits(chars, 2), u"日本"_s);
}

TEST(TIdUTF8Encoding, DecodesMalformedInputWithReplacementAndKeepsAnInitialBom) {
    // The leading EF BB BF decodes to U+FEFF rather than being stripped. The stray 0xFF and the
    // truncated final 0xC3 each become one U+FFFD, and the char count and GetChars must agree with
    // GetString.
    const IIdTextEncodingPtr enc = SharedTextEncoding(tekUTF8);
    const TIdBytes bytes = Bytes({0xEF, 0xBB, 0xBF, 'a', 0xC3, 0xA9, 0xFF, 'b', 0xC3});
    const QString expected = u"\uFEFFa\u00E9\uFFFDb\uFFFD"_s;
    EXPECT_EQ(enc->GetString(bytes), expected);
    EXPECT_EQ(enc->GetCharCount(bytes), expected.size());
    const TIdWideChars chars = enc->GetChars(bytes);
    EXPECT_EQ(FromUnits(chars.data(), qsizetype(chars.size())), expected);
}

TEST(TIdUTF8Encoding, EncodesSupplementaryCharacters) {
    // The emoji is a surrogate pair in the QString and must come out as one four-byte sequence, so
    // é plus the emoji give 2 + 4 = 6 bytes.
    const IIdTextEncodingPtr enc = SharedTextEncoding(tekUTF8);
    EXPECT_EQ(enc->GetBytes(u"é😀"_s), Bytes({0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80}));
    EXPECT_EQ(enc->GetByteCount(u"é😀"_s), 6);
    EXPECT_EQ(enc->GetPreamble(), Bytes({0xEF, 0xBB, 0xBF}));
}

// ---- Shared instances ------------------------------------------------------------------------

TEST(SharedTextEncoding, EachKindHasOneInstanceAndDefaultIsAscii) {
    // Each kind must return the same pointer on every call, so the instances are shared rather
    // than created per request; tekDefault maps to the ASCII instance.
    for (TextEncodingKind kind :
         {tekSystemAnsi, tek8Bit, tekASCII, tekUTF16BE, tekUTF16LE, tekUTF7, tekUTF8}) {
        EXPECT_EQ(SharedTextEncoding(kind), SharedTextEncoding(kind)) << kind;
    }
    EXPECT_EQ(SharedTextEncoding(tekDefault), SharedTextEncoding(tekASCII));
    // The concrete classes behind the UTF-16BE and UTF-7 kinds are checked with dynamic_cast, so
    // callers may downcast those instances.
    EXPECT_NE(dynamic_cast<const TIdUTF16BigEndianEncoding*>(SharedTextEncoding(tekUTF16BE).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<const TIdUTF7Encoding*>(SharedTextEncoding(tekUTF7).get()), nullptr);
}

TEST(AssignDefaultTextEncoding, FillsOnlyAnEmptyHandle) {
    // The shared instance for the kind is written only into a null handle; a handle that is
    // already set keeps its encoding.
    IIdTextEncodingPtr empty;
    AssignDefaultTextEncoding(empty, tekUTF8);
    EXPECT_EQ(empty, SharedTextEncoding(tekUTF8));
    IIdTextEncodingPtr present = SharedTextEncoding(tek8Bit);
    AssignDefaultTextEncoding(present, tekUTF8);
    EXPECT_EQ(present, SharedTextEncoding(tek8Bit));
}

// ---- Range and argument checks ---------------------------------------------------------------

struct CheckCase {
    // One argument-check row: the gtest name, a call that must throw, and the exact message of the
    // exception.
    const char* name;
    std::function<void()> call;
    const char* message;
};

void PrintTo(const CheckCase& ACase, std::ostream* AOut) { *AOut << ACase.name; }

// Shortcuts to the shared 8-bit and UTF-16LE instances; UTF-16LE is used where two bytes per
// character make a destination too small.
const IIdTextEncoding& Enc8() { return *SharedTextEncoding(tek8Bit); }
const IIdTextEncoding& Enc16() { return *SharedTextEncoding(tekUTF16LE); }

// The QString overloads take a 1-based index, so 0 is out of bounds, and index plus count is
// checked against the length: index 2 with count 3 on "abc" runs past the third unit, giving
// "Invalid count (3)". The array overloads are 0-based, so an index equal to the size is out of
// bounds. Byte-array source ranges report their index as "Invalid destination index".
const CheckCase kCheckCases[] = {
    {"StringIndexZero", [] { Enc8().GetBytes(u"abc"_s, 0, 1); },
     "Character index out of bounds (0)"},
    {"StringCountPastTheEnd", [] { Enc8().GetBytes(u"abc"_s, 2, 3); }, "Invalid count (3)"},
    {"StringNegativeCount", [] { Enc8().GetByteCount(u"abc"_s, 1, -1); }, "Invalid count (-1)"},
    {"StringIndexFarPastTheEnd", [] { Enc8().GetBytes(u"abc"_s, 6, 0); }, "Invalid count (0)"},
    {"CharArrayIndexAtTheEnd",
     [] {
         // Index 2 on a two-element array is rejected even with count 0; the string form accepts
         // one past the end when the count is 0.
         Enc8().GetByteCount(TIdWideChars{u'a', u'b'}, 2, 0);
     },
     "Character index out of bounds (2)"},
    {"CharArrayNegativeIndex", [] { Enc8().GetBytes(TIdWideChars{u'a'}, -1, 1); },
     "Character index out of bounds (-1)"},
    {"CharArrayCountPastTheEnd",
     [] {
         // Index 1 plus count 2 would need three elements, and the array has two.
         Enc8().GetBytes(TIdWideChars{u'a', u'b'}, 1, 2);
     },
     "Invalid count (2)"},
    {"ByteArrayIndexAtTheEnd", [] { Enc8().GetString(TIdBytes("abc"), 3, 1); },
     "Invalid destination index (3)"},
    {"ByteArrayNegativeIndex", [] { Enc8().GetCharCount(TIdBytes("abc"), -1, 1); },
     "Invalid destination index (-1)"},
    {"ByteArrayCountPastTheEnd", [] { Enc8().GetChars(TIdBytes("abc"), 1, 3); },
     "Invalid destination array"},
    {"WritingBytesFromNoSource",
     [] {
         TIdBytes dest(4, '\0');
         // The destination has room, so only the null source with a non-zero count triggers the
         // message.
         Enc8().GetBytes(static_cast<const char16_t*>(nullptr), 2, dest, 0);
     },
     "Invalid source array"},
    {"WritingBytesIntoEmptyArray",
     [] {
         TIdBytes dest;
         // An empty destination has no index 0 to write to and is reported as an invalid
         // destination array.
         Enc8().GetBytes(u"ab"_s, 1, 2, dest, 0);
     },
     "Invalid destination array"},
    {"WritingBytesNegativeCount",
     [] {
         TIdBytes dest(4, '\0');
         // A negative count on the raw-pointer form raises with the count in the message.
         Enc8().GetBytes(u"ab", -1, dest, 0);
     },
     "Invalid count (-1)"},
    {"WritingBytesIndexAtTheEnd",
     [] {
         TIdBytes dest(4, '\0');
         // Offset 4 on a 4-byte destination is past its end.
         Enc8().GetBytes(u"ab"_s, 1, 2, dest, 4);
     },
     "Invalid destination index (4)"},
    {"WritingBytesWithoutRoom",
     [] {
         TIdBytes dest(3, '\0');
         // Two UTF-16 characters need 4 bytes and the destination holds 3, so the call throws
         // instead of converting part of the input.
         Enc16().GetBytes(TIdWideChars{u'a', u'b'}, 0, 2, dest, 0);
     },
     "Invalid destination array"},
    {"WritingCharsFromNoSource",
     [] {
         TIdWideChars dest(4);
         Enc8().GetChars(static_cast<const char*>(nullptr), 2, dest, 0);
     },
     "Invalid source array"},
    {"WritingCharsNegativeCount",
     [] {
         TIdWideChars dest(4);
         Enc8().GetChars("ab", -1, dest, 0);
     },
     "Invalid count (-1)"},
    {"WritingCharsIndexPastTheEnd",
     [] {
         TIdWideChars dest(4);
         // Index 5 is past the end of the 4-slot destination.
         Enc8().GetChars(TIdBytes("ab"), 0, 2, dest, 5);
     },
     "Invalid destination index (5)"},
    {"WritingCharsWithoutRoom",
     [] {
         TIdWideChars dest(4);
         // Three decoded chars from offset 2 would need slots 2 to 4 of a 4-slot array, one slot
         // too many.
         Enc8().GetChars(TIdBytes("abc"), 0, 3, dest, 2);
     },
     "Invalid destination array"},
};

class RangeCheck : public testing::TestWithParam<CheckCase> {};

TEST_P(RangeCheck, RaisesFixedText) {
    // StrEq compares the whole message, so any change in wording or number formatting fails the
    // row.
    EXPECT_THAT(GetParam().call, ThrowsMessage<korvane::Exception>(StrEq(GetParam().message)));
}

INSTANTIATE_TEST_SUITE_P(TIdTextEncodingBase, RangeCheck, testing::ValuesIn(kCheckCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.name); });

// Empty ranges return empty results instead of throwing. On "abc", string index 4 with count 0
// sits just past the end. A negative count is accepted on the byte-array form, though the string
// form rejects it. Zero counts into empty destinations write nothing.
TEST(TIdTextEncodingBase, EmptyRangesAreNoError) {
    const IIdTextEncoding& enc = Enc8();
    EXPECT_EQ(enc.GetBytes(u"abc"_s, 4, 0), TIdBytes());
    EXPECT_EQ(enc.GetByteCount(TIdWideChars{u'a'}, 0, 0), 0);
    EXPECT_EQ(enc.GetString(TIdBytes("abc"), 1, 0), QString());
    EXPECT_EQ(enc.GetCharCount(TIdBytes("abc"), 1, -5), 0);
    EXPECT_EQ(enc.GetString(TIdBytes()), QString());
    TIdBytes dest;
    EXPECT_EQ(enc.GetBytes(u"ab", 0, dest, 0), 0);
    TIdWideChars chars;
    EXPECT_EQ(enc.GetChars("ab", 0, chars, 0), 0);
}

TEST(TIdTextEncodingBase, WritingFormsFillFromTheGivenIndexAndReturnTheCount) {
    TIdBytes bytes(5, '.');
    // UTF-16LE encodes "AB" from 1-based index 2 of "xAB" into the bytes at offset 1, two bytes
    // each, so 4 is returned and offset 0 keeps its '.'.
    EXPECT_EQ(Enc16().GetBytes(u"xAB"_s, 2, 2, bytes, 1), 4);
    EXPECT_EQ(bytes, Bytes({'.', 'A', 0, 'B', 0}));

    TIdWideChars chars(4, u'.');
    // ASCII decodes bytes 1 and 2 ('y' and 0xE9) into slots 2 and 3, and 0xE9 becomes U+FFFD.
    EXPECT_EQ(SharedTextEncoding(tekASCII)->GetChars(TIdBytes("xy\xE9z"), 1, 2, chars, 2), 2);
    EXPECT_EQ(chars, TIdWideChars({u'.', u'.', u'y', 0xFFFD}));
    // Index equal to the length is allowed when nothing needs room there.
    EXPECT_EQ(Enc8().GetChars(TIdBytes("ab"), 0, 2, chars, 2), 2);
}

// ---- DecodeText, DecodeTextRaw, EncodeText ---------------------------------------------------

struct DecodeCase {
    // One decode row: the source bytes, a 0-based start, a length where -1 means to the end, and
    // the expected text.
    const char* name;
    TIdBytes bytes;
    qsizetype start;
    qsizetype length;
    QString expected;
};

void PrintTo(const DecodeCase& ACase, std::ostream* AOut) { *AOut << ACase.name; }

class DecodeTextRange : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTextRange, ClampsWithoutRaising) {
    // DecodeText with the 8-bit encoding and DecodeTextRaw must agree on every row. Out-of-range
    // starts and lengths shorten or empty the result instead of raising.
    const DecodeCase& c = GetParam();
    EXPECT_EQ(DecodeText(c.bytes, c.start, c.length, SharedTextEncoding(tek8Bit)), c.expected);
    EXPECT_EQ(DecodeTextRaw(c.bytes, c.start, c.length), c.expected);
}

// Worked row: LengthPastTheEnd starts at 2 and asks for 10 of the 4 bytes, which is clamped to the
// 2 remaining, giving "cd".
INSTANTIATE_TEST_SUITE_P(
    DecodeText, DecodeTextRange,
    testing::Values(DecodeCase{"Whole", TIdBytes("abcd"), 0, -1, u"abcd"_s},
                    DecodeCase{"FromIndex", TIdBytes("abcd"), 1, -1, u"bcd"_s},
                    DecodeCase{"LengthCut", TIdBytes("abcd"), 1, 2, u"bc"_s},
                    DecodeCase{"LengthPastTheEnd", TIdBytes("abcd"), 2, 10, u"cd"_s},
                    DecodeCase{"StartAtTheEnd", TIdBytes("abcd"), 4, -1, QString()},
                    DecodeCase{"StartBeyondTheEnd", TIdBytes("abcd"), 9, 3, QString()},
                    DecodeCase{"ZeroLength", TIdBytes("abcd"), 0, 0, QString()},
                    DecodeCase{"EmptyBytes", TIdBytes(), 0, -1, QString()}),
    [](const auto& AInfo) { return std::string(AInfo.param.name); });

TEST(DecodeText, WithoutEncodingDecodesAscii) {
    // With no encoding argument the ASCII decoding applies, so 0xE9 becomes U+FFFD.
    EXPECT_EQ(DecodeText(Bytes({'a', 0xE9})), u"a\uFFFD"_s);
}

TEST(EncodeText, TakesOneBasedIndexAndClampsLength) {
    // The second argument is a length (-1 meaning to the end) and the third a 1-based index. So
    // (2, 2) takes "bc", and (10, 3) starts at 'c' with the length clamped to the 2 units left.
    // Index 5 on four units yields nothing, index 0 raises, and with no encoding é becomes '?' as
    // in ASCII.
    const IIdTextEncodingPtr enc8 = SharedTextEncoding(tek8Bit);
    EXPECT_EQ(EncodeText(u"abcd"_s, -1, 1, enc8), TIdBytes("abcd"));
    EXPECT_EQ(EncodeText(u"abcd"_s, 2, 2, enc8), TIdBytes("bc"));
    EXPECT_EQ(EncodeText(u"abcd"_s, 10, 3, enc8), TIdBytes("cd"));
    EXPECT_EQ(EncodeText(u"abcd"_s, -1, 5, enc8), TIdBytes());
    EXPECT_EQ(EncodeText(QString(), -1, 1, enc8), TIdBytes());
    EXPECT_EQ(EncodeText(u"\u00E9"_s), TIdBytes("?"));
    EXPECT_THAT([&] { EncodeText(u"abcd"_s, -1, 0, enc8); },
                ThrowsMessage<korvane::Exception>(StrEq("Character index out of bounds (0)")));
}

TEST(EncodeText, EightBitTextGivesBackTheBytesItWasReadFrom) {
    // A line read from the message file as 8-bit text, decoded later in its charset.
    const TIdBytes utf8 = u"Grüße, мир"_s.toUtf8();
    // DecodeTextRaw keeps one unit per byte, so the UTF-8 bytes survive inside the QString. 8-bit
    // EncodeText then recovers them exactly, and decoding them as UTF-8 gives the real text.
    const QString line = DecodeTextRaw(utf8);
    const TIdBytes back = EncodeText(line, -1, 1, SharedTextEncoding(tek8Bit));
    EXPECT_EQ(back, utf8);
    EXPECT_EQ(DecodeText(back, 0, -1, SharedTextEncoding(tekUTF8)), u"Grüße, мир"_s);
}

// ---- Lines -----------------------------------------------------------------------------------

struct LinesCase {
    // The input text and the lines that SplitTextLines must return for it.
    const char* name;
    QString text;
    QStringList lines;
};

void PrintTo(const LinesCase& ACase, std::ostream* AOut) { *AOut << ACase.name; }

class SplitLines : public testing::TestWithParam<LinesCase> {};

TEST_P(SplitLines, BreaksAtEveryKindOfLineEnd) {
    // CR, LF and CR LF each end one line. A break at the very end adds no empty line, but a second
    // break there does, and LF followed by CR counts as two breaks.
    EXPECT_EQ(SplitTextLines(GetParam().text), GetParam().lines);
}

// Worked row: in MixedBreaksInOneText, "d\n\re" breaks at the LF and then at the CR, leaving an
// empty line between d and e. Before f, "\r\r\n" is a lone CR followed by a CR LF, which gives
// another empty line.
INSTANTIATE_TEST_SUITE_P(
    SplitTextLines, SplitLines,
    testing::Values(LinesCase{"Empty", QString(), {}}, LinesCase{"NoBreak", u"one"_s, {u"one"_s}},
                    LinesCase{"CrLf", u"a\r\nb"_s, {u"a"_s, u"b"_s}},
                    LinesCase{"LoneCr", u"a\rb"_s, {u"a"_s, u"b"_s}},
                    LinesCase{"LoneLf", u"a\nb"_s, {u"a"_s, u"b"_s}},
                    LinesCase{"TrailingBreakMakesNoLine", u"a\r\n"_s, {u"a"_s}},
                    LinesCase{"TwoTrailingBreaks", u"a\n\n"_s, {u"a"_s, QString()}},
                    LinesCase{"OnlyABreak", u"\r\n"_s, {QString()}},
                    LinesCase{"CrThenCrLf", u"a\r\r\nb"_s, {u"a"_s, QString(), u"b"_s}},
                    LinesCase{"LfThenCrIsTwoBreaks", u"\n\r"_s, {QString(), QString()}},
                    LinesCase{"MixedBreaksInOneText",
                              u"a\nb\rc\r\nd\n\re\r\r\nf"_s,
                              {u"a"_s, u"b"_s, u"c"_s, u"d"_s, QString(), u"e"_s, QString(),
                               u"f"_s}},
                    LinesCase{"ManyLfsBeforeTheOnlyCr", u"1\n2\n3\n\n4\r5\n6"_s,
                              {u"1"_s, u"2"_s, u"3"_s, QString(), u"4"_s, u"5"_s, u"6"_s}}),
    [](const auto& AInfo) { return std::string(AInfo.param.name); });

}  // namespace
}  // namespace korvane::mime
