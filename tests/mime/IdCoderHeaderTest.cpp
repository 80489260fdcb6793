/*
 * Pins down how header values are decoded under RFC 2047. DecodeEncodedWords scans a value for
 * =?charset?encoding?data?= words. FindEncodedWord locates one word and splits out its fields,
 * DecodeWordPayload turns Q, B or 8 data into bytes, and DecodeCharsetBytes turns those bytes into
 * text in the word's charset. Values reach the decoder as one Latin-1 character per byte. Raw
 * bytes outside words are read as UTF-8 only when the whole value is valid UTF-8. The tests also
 * cover the header-coder registry, decoding the names in address lists, and the rule that
 * malformed or random input never throws.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "mime/IdCoderHeader.h"
#include "tests/support/TestText.h"

namespace korvane::mime {
namespace {

using korvane::test_support::AddressPairs;
using korvane::test_support::ItemsOf;

// Header values reach the decoder as 8-bit text: one character per byte of the message file.
QString Raw(const std::string& bytes) {
    // fromLatin1 maps each byte to the code point of the same value, so all 256 byte values
    // survive and the decoder can recover them. Passing the size keeps embedded NUL bytes.
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Expected texts are written as UTF-8 byte literals; this turns them into QStrings for comparison.
QString U(const std::string& utf8) { return QString::fromUtf8(utf8); }

struct WordsCase {
    const char* name;
    std::string value;     // raw bytes of the header value
    std::string expected;  // UTF-8 of the decoded text
};

// Prints the raw value in brackets next to the case name, so leading and trailing white space is
// visible when a case fails.
void PrintTo(const WordsCase& c, std::ostream* os) { *os << c.name << ": [" << c.value << "]"; }

class DecodeEncodedWordsCases : public testing::TestWithParam<WordsCase> {};

TEST_P(DecodeEncodedWordsCases, DecodesValue) {
    const WordsCase& c = GetParam();
    QString decoded;
    ASSERT_NO_THROW(decoded = DecodeEncodedWords(Raw(c.value)));
    // Compares UTF-8 std::strings, which is why every expected text in the tables is spelled as
    // UTF-8 bytes.
    EXPECT_EQ(decoded.toStdString(), c.expected);
}

std::string CaseName(const testing::TestParamInfo<WordsCase>& info) { return info.param.name; }

// White space between two adjacent words is dropped, while space next to plain text stays. An
// undecodable word is kept as it is, yet still swallows the space before a following word. In Q
// data, an underscore, or an equals sign followed by non-hex, gives a space. Decoded text is not
// scanned again.
const WordsCase kWordCases[] = {
    {"QuotedPrintableWordThenPlainText", "=?UTF-8?Q?Caf=C3=A9?= au lait", "Caf\xC3\xA9 au lait"},
    {"SpaceBetweenTwoWordsDisappears", "=?utf-8?B?SGVsbG8=?= =?utf-8?B?V29ybGQ=?=", "HelloWorld"},
    {"PlainWordBetweenWordsKeepsSpaces", "=?utf-8?Q?a?= plain =?utf-8?Q?b?=", "a plain b"},
    {"WhiteSpaceRunBetweenWordsDisappears", "=?utf-8?Q?a?=  =?utf-8?Q?b?= c", "ab c"},
    {"Latin1WordAfterPlainText", "Re: =?iso-8859-1?Q?J=F6rg?=", "Re: J\xC3\xB6rg"},
    {"UnderscoreIsSpaceAndBadHexIsSpace", "=?utf-8?q?a_b=ZZc?=", "a b c"},
    {"LanguageTagIsDropped", "=?utf-8*en?Q?hi?=", "hi"},
    {"UnpaddedBase64KeepsItsWholeBytes", "=?utf-8?B?SGVsbG8?=", "Hello"},
    {"ShortPaddingKeepsTheLastByte", "=?us-ascii?B?VEVTVA=?=", "TEST"},
    {"WordInsideParentheses", "(=?utf-8?Q?x?=)", "(x)"},
    {"TextGluedBeforeWordStays", "abc=?utf-8?Q?x?=", "abcx"},
    {"GluedWordsJoin", "=?utf-8?Q?x?==?utf-8?Q?y?=", "xy"},
    {"UnknownEncodingStaysUnchanged", "=?utf-8?X?abc?=", "=?utf-8?X?abc?="},
    {"SpaceSplitsWord", "=?utf-8?Q?a b?=", "=?utf-8?Q?a b?="},
    {"UndecodedWordStillEatsFollowingSpace", "=?x?X?a?= =?utf-8?Q?b?=", "=?x?X?a?=b"},
    // Further behaviour worth pinning down.
    {"FoldedSubjectJoinsWithoutSpace",
     "=?utf-8?Q?Caf=C3=A9?= =?utf-8?Q?_cr=C3=A8me?=", "Caf\xC3\xA9 cr\xC3\xA8me"},
    {"TabAndLineBreakBetweenWordsDisappear", "=?utf-8?Q?a?=\r\n\t=?utf-8?Q?b?=", "ab"},
    {"IncompleteWordIsPlainText", "Price =? 5 ?= x", "Price =? 5 ?= x"},
    {"LowerCaseBase64", "=?utf-8?b?Y2Fmw6k=?=", "caf\xC3\xA9"},
    {"TrailingEqualsInQDataStays", "=?utf-8?Q?a=?=", "a="},
    {"UnknownCharsetDecodesBytePerCharacter", "=?x-foo?Q?abc?=", "abc"},
    {"UnknownCharsetKeepsHighBytesAsLatin1", "=?x-foo?Q?=E9?=", "\xC3\xA9"},
    {"EmptyCharsetDecodesBytePerCharacter", "=??Q?=C3=A9?=", "\xC3\x83\xC2\xA9"},
    {"EmptyValue", "", ""},
    {"WhiteSpaceOnlyStays", " \t ", " \t "},
    {"EightBitEncoding", "=?utf-8?8?abc?=", "abc"},
    {"WindowsCodePageWord", "=?windows-1251?Q?=CF=F0=E8?=", "\xD0\x9F\xD1\x80\xD0\xB8"},
    {"LeadingAndTrailingSpaceKept", "  =?utf-8?Q?x?=  ", "  x  "},
    {"TextAfterWordInSameTokenStays", "=?utf-8?Q?x?=abc", "xabc"},
    {"TextBetweenGluedWordsIsDropped", "=?utf-8?Q?x?=abc=?utf-8?Q?y?=", "xy"},
    {"DecodedTextIsNotDecodedAgain", "=?utf-8?Q?=3D=3Futf-8=3FQ=3Fz=3F=3D?=", "=?utf-8?Q?z?="},
    {"WordDecodingToSpacesKeepsThem", "=?utf-8?Q?a_?= =?utf-8?Q?_b?=", "a  b"},
};

// The three tables share one test body. Each instantiation has its own prefix, so case names only
// need to be unique within their table.
INSTANTIATE_TEST_SUITE_P(DecodeEncodedWords, DecodeEncodedWordsCases, testing::ValuesIn(kWordCases),
                         CaseName);

// Raw 8-bit bytes outside encoded words: read as UTF-8 when the whole value is valid UTF-8,
// otherwise one character per byte.
const WordsCase kRawByteCases[] = {
    {"ValidUtf8IsDecoded", "Caf\xC3\xA9 cr\xC3\xA8me", "Caf\xC3\xA9 cr\xC3\xA8me"},
    {"FourByteUtf8IsDecoded", "smile \xF0\x9F\x98\x80", "smile \xF0\x9F\x98\x80"},
    {"Latin1ByteStaysOneCharacter", "Caf\xE9", "Caf\xC3\xA9"},
    {"OneBadSequenceKeepsEveryByte", "Caf\xC3\xA9 \xE9t\xE9",
     "Caf\xC3\x83\xC2\xA9 \xC3\xA9t\xC3\xA9"},
    {"TruncatedSequenceAtEndKeepsBytes", "ab\xC3", "ab\xC3\x83"},
    {"OverlongFormKeepsBytes", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
    {"SurrogateKeepsBytes", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},
    {"AboveUnicodeRangeKeepsBytes", "\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"},
    {"Utf8AroundEncodedWords", "Caf\xC3\xA9 =?utf-8?Q?cr=C3=A8me?= =?iso-8859-1?Q?br=FBl=E9e?=",
     "Caf\xC3\xA9 cr\xC3\xA8mebr\xC3\xBBl\xC3\xA9"
     "e"},
    {"Latin1AroundEncodedWordsStaysPerByte",
     "Caf\xE9 =?utf-8?Q?cr=C3=A8me?=", "Caf\xC3\xA9 cr\xC3\xA8me"},
    // The bytes inside a word are the word's own: raw UTF-8 in Q data decodes in its charset.
    {"RawUtf8InsideQWordDecodesInWordCharset", "=?utf-8?Q?Caf\xC3\xA9?= ok", "Caf\xC3\xA9 ok"},
    {"RawUtf8InsideEightBitWord", "=?utf-8?8?\xC3\xA9t\xC3\xA9?=", "\xC3\xA9t\xC3\xA9"},
};

INSTANTIATE_TEST_SUITE_P(RawBytes, DecodeEncodedWordsCases, testing::ValuesIn(kRawByteCases),
                         CaseName);

// Malformed words never raise; each row says why the result is what it is.
const WordsCase kMalformedCases[] = {
    // No closing "?=" inside the token.
    {"UnterminatedWord", "=?utf-8?Q?abc", "=?utf-8?Q?abc"},
    {"UnterminatedWordBeforeGoodWord", "=?utf-8?Q?abc =?utf-8?Q?x?=", "=?utf-8?Q?abc x"},
    // Only two question marks: no encoding field.
    {"MissingEncodingField", "=?utf-8?abc?=", "=?utf-8?abc?="},
    {"LanguageTagWithoutQuestionMark", "=?utf-8*en", "=?utf-8*en"},
    {"OpeningOnly", "=?", "=?"},
    {"EmptyEncodingIsUnknown",
     "=???"
     "?=",
     "=???"
     "?="},
    // Characters outside the alphabet count as zero bits.
    {"Base64WithForeignCharacters", "=?utf-8?B?S!Vs?=", "H\x05l"},
    // Padding stops decoding even when groups follow.
    {"Base64PaddingStopsDecoding", "=?utf-8?B?SGk=SGk=?=", "Hi"},
    {"Base64DoublePadding", "=?utf-8?B?SA==?=", "H"},
    {"Base64ShorterThanAGroup", "=?utf-8?B?SG?=", "H"},
    // A lone digit before a control character is the value itself.
    {"QDigitBeforeControlCharacter", "=?x-foo?Q?=A\x01z?=", "\nz"},
    {"QEqualsWithOneCharacterLeft", "=?utf-8?Q?=4?=", "=4"},
    {"QEqualsWithWhiteSpaceFirst",
     "=?utf-8?Q?=\x01"
     "41?=",
     " 1"},
    // Invalid UTF-8 bytes from a word become replacement characters, never an error.
    {"InvalidUtf8InWord", "=?utf-8?Q?=FF?=", "\xEF\xBF\xBD"},
    {"LongEncodingNameIsUnknown", "=?utf-8?QQ?abc?=", "=?utf-8?QQ?abc?="},
    {"EncodedWordsEverywhere", "=?=?=?=?", "=?=?=?=?"},
};

INSTANTIATE_TEST_SUITE_P(Malformed, DecodeEncodedWordsCases, testing::ValuesIn(kMalformedCases),
                         CaseName);

TEST(DecodeEncodedWords, TextAlreadyBeyondLatin1IsNotReadAsUtf8) {
    const QString value = QStringLiteral("\u00C3\u00A9 \u20AC =?utf-8?Q?x?=");
    // The value already holds U+20AC, which cannot come from a single byte, so it is not treated
    // as raw UTF-8. Ã and © stay two characters, and only the word decodes.
    EXPECT_EQ(DecodeEncodedWords(value), QStringLiteral("\u00C3\u00A9 \u20AC x"));
}

// Random soup of the characters that steer the scanner: nothing raises or reads out of bounds
// (the sanitizer build checks the latter), and a value without "=?" comes back unchanged.
TEST(DecodeEncodedWords, RandomDelimiterSoupNeverRaises) {
    const std::string alphabet = "=?*QBqb8 \t\r\n_\"<>()@,;:\\.aZ9+/\xC3\xA9\x01";
    // A fixed seed makes a failing round reproducible; the failure message prints the offending
    // bytes.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(0, 40);
    for (int round = 0; round < 20000; ++round) {
        std::string bytes;
        for (int i = length(random); i > 0; --i) bytes += alphabet[pick(random)];
        const QString value = Raw(bytes);
        QString decoded;
        ASSERT_NO_THROW(decoded = DecodeEncodedWords(value)) << bytes;
        // Values containing C3 are skipped, because C3 next to A9 from the alphabet forms valid
        // UTF-8 and is rightly decoded.
        if (!value.contains(QStringLiteral("=?")) && !value.contains(QChar(0xC3))) {
            ASSERT_EQ(decoded, value) << bytes;
        }
        // The same soup must also survive address-list parsing and writing the list back out.
        TIdEMailAddressList list;
        ASSERT_NO_THROW(DecodeAddressList(value, list)) << bytes;
        ASSERT_NO_THROW(list.EMailAddresses()) << bytes;
    }
}

// Adversarial values of about a megabyte: each must decode in time linear in its length. The
// results are checked here; the run time was checked by hand.
TEST(DecodeEncodedWords, MegabyteValuesDecodeWithoutBlowingUp) {
    // With 80000 repeats, the thirteen-character word gives a value of about a million characters.
    const qsizetype repeats = 80000;

    // Glued words: every word continues the same token.
    const QString glued = QStringLiteral("=?utf-8?Q?x?=").repeated(repeats);
    EXPECT_EQ(DecodeEncodedWords(glued), QStringLiteral("x").repeated(repeats));

    // Words separated by white space, all joined.
    const QString spaced = QStringLiteral("=?utf-8?B?eA==?= ").repeated(repeats);
    // Only the space between two words is dropped, so the space after the last word survives.
    EXPECT_EQ(DecodeEncodedWords(spaced), QStringLiteral("x").repeated(repeats) + u' ');

    // Openings that never close in one huge token.
    const QString openings = QStringLiteral("=?a?z?").repeated(repeats * 2);
    // The repeated "=?a?z?" has openings and question marks but never a closing "?=", so nothing
    // decodes.
    EXPECT_EQ(DecodeEncodedWords(openings), openings);

    // Undecodable words: each is kept.
    const QString unknown = QStringLiteral("=?a?Z?b?= ").repeated(repeats);
    // Every word is undecodable, so the value comes back unchanged, spaces included.
    EXPECT_EQ(DecodeEncodedWords(unknown), unknown);

    // A word with a huge payload and many distinct unknown charsets.
    const QString huge =
        QStringLiteral("=?x?Q?") + QStringLiteral("=41").repeated(300000) + QStringLiteral("?=");
    // Each of the 300000 "=41" escapes yields one byte. Charset x is unknown, so each byte becomes
    // one character.
    EXPECT_EQ(DecodeEncodedWords(huge), QStringLiteral("A").repeated(300000));
    QString charsets;
    for (int i = 0; i < 50000; ++i) charsets += QStringLiteral("=?x-%1?Q?a?= ").arg(i);
    // Each of the 50000 distinct charset names misses the table. The words still join, and only
    // the final space is left.
    EXPECT_EQ(DecodeEncodedWords(charsets), QStringLiteral("a").repeated(50000) + u' ');

    // Raw UTF-8 throughout.
    const QString utf8 = Raw("\xC3\xA9 ").repeated(300000);
    // Each C3 A9 pair forms é. Because the whole value is valid UTF-8, the value reads as 300000
    // "é " pairs.
    EXPECT_EQ(DecodeEncodedWords(utf8), U("\xC3\xA9 ").repeated(300000));
}

// ---- pieces ----

TEST(FindEncodedWord, ReportsFieldsAndPositions) {
    // Indices here run from "=?" at 2 to the closing "=" at 21. The equals sign inside the data
    // does not end the word, and the *en language tag is cut from the charset.
    const QString text = QStringLiteral("ab=?utf-8*en?Q?da=ta?=cd");
    qsizetype wordStart = -1;
    // On input, end is the last index the search may use. On success it comes back as the index of
    // the closing "=".
    qsizetype end = text.size() - 1;
    QString charset, encoding, data;
    ASSERT_TRUE(FindEncodedWord(text, 0, wordStart, end, charset, encoding, data));
    EXPECT_EQ(wordStart, 2);
    EXPECT_EQ(end, 21);
    EXPECT_EQ(text[end], u'=');
    EXPECT_EQ(charset, QStringLiteral("utf-8"));
    EXPECT_EQ(encoding, QStringLiteral("Q"));
    EXPECT_EQ(data, QStringLiteral("da=ta"));
}

TEST(FindEncodedWord, AllowsEmptyFields) {
    const QString text = QStringLiteral(
        "=???"
        "?=");
    qsizetype wordStart = -1;
    qsizetype end = text.size() - 1;
    QString charset = QStringLiteral("old"), encoding = QStringLiteral("old"), data;
    ASSERT_TRUE(FindEncodedWord(text, 0, wordStart, end, charset, encoding, data));
    EXPECT_EQ(charset, QString());
    EXPECT_EQ(encoding, QString());
    EXPECT_EQ(data, QString());
    EXPECT_EQ(end, 5);
}

TEST(FindEncodedWord, FailsWhenAnyDelimiterLiesBeyondEndAndChangesNothing) {
    const QString text = QStringLiteral("=?utf-8?Q?abc?=");
    // For every end short of size - 2, some delimiter lies past it. A failed search must then
    // leave every output as it was.
    for (qsizetype end = 0; end < text.size() - 2; ++end) {
        qsizetype wordStart = -7;
        qsizetype endInOut = end;
        QString charset = QStringLiteral("c"), encoding = QStringLiteral("e"),
                data = QStringLiteral("d");
        EXPECT_FALSE(FindEncodedWord(text, 0, wordStart, endInOut, charset, encoding, data))
            << "end " << end;
        EXPECT_EQ(wordStart, -7);
        EXPECT_EQ(endInOut, end);
        EXPECT_EQ(charset + encoding + data, QStringLiteral("ced"));
    }
    qsizetype wordStart = -1;
    qsizetype end = text.size() - 2;  // the final "?" is the last delimiter that must be inside
    QString charset, encoding, data;
    EXPECT_TRUE(FindEncodedWord(text, 0, wordStart, end, charset, encoding, data));
    // Starting at 1 skips the opening "=", so no word begins within reach.
    EXPECT_FALSE(FindEncodedWord(text, 1, wordStart, end, charset, encoding, data));
}

struct PayloadCase {
    const char* name;
    const char* encoding;
    std::string data;
    bool known;
    std::string bytes;
};

void PrintTo(const PayloadCase& c, std::ostream* os) { *os << c.name; }

// In BThreeCharactersLeftGiveTwoBytes, "SGk" holds 18 bits, which gives two whole bytes, "Hi". A
// single leftover character holds only 6 bits, so it gives no byte. A Q data character with a high
// value passes through as the byte of the same value.
const PayloadCase kPayloadCases[] = {
    {"QHexInEitherCase", "q", "=c3=A9", true, "\xC3\xA9"},
    {"QUnderscoreIsSpace", "Q", "a_b", true, "a b"},
    {"QNonHexGivesSpace", "Q", "=ZZx", true, " x"},
    {"QWhiteSpaceFirstGivesSpace", "Q", "= 4x", true, " x"},
    {"QDigitThenBlankGivesDigitValue", "Q", "=A x", true, "\nx"},
    {"QEqualsNearEndIsLiteral", "Q", "x=4", true, "x=4"},
    {"QHighCharacterKeepsLowBits", "Q", "\xE9", true, "\xE9"},
    {"BFullGroups", "B", "SGVsbG8h", true, "Hello!"},
    {"BPaddingOne", "b", "SGVsbG8=", true, "Hello"},
    // An incomplete last group gives the whole bytes it holds; one character holds none.
    {"BThreeCharactersLeftGiveTwoBytes", "B", "SGVsbG8hSGk", true, "Hello!Hi"},
    {"BTwoCharactersLeftGiveOneByte", "B", "SGVsbG8hSA", true, "Hello!H"},
    {"BShortPaddingGivesTheLastByte", "B", "VEVTVA=", true, "TEST"},
    {"BOneCharacterLeftGivesNothing", "B", "SGVsbG8hS", true, "Hello!"},
    {"BOneCharacterBeforePaddingGivesNothing", "B", "SGVsbG8hS==", true, "Hello!"},
    {"BEqualsInsideGroupCountsAsZero", "B", "S=Vs", true, std::string("\x48\x05\x6C", 3)},
    {"EightBitCopiesBytes", "8", "a\xFF", true, "a\xFF"},
    {"EmptyDataIsKnown", "Q", "", true, ""},
    {"OtherEncodingIsUnknown", "X", "abc", false, ""},
    {"EmptyEncodingIsUnknown", "", "abc", false, ""},
    {"LongerEncodingIsUnknown", "QB", "abc", false, ""},
};

class DecodeWordPayloadCases : public testing::TestWithParam<PayloadCase> {};

TEST_P(DecodeWordPayloadCases, GivesBytes) {
    const PayloadCase& c = GetParam();
    // The stale starting contents show that the output is replaced. When the encoding is unknown
    // it is left empty and the result is false.
    TIdBytes bytes("stale");
    EXPECT_EQ(DecodeWordPayload(QString::fromLatin1(c.encoding), Raw(c.data), bytes), c.known);
    EXPECT_EQ(bytes.toStdString(), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(DecodeWordPayload, DecodeWordPayloadCases,
                         testing::ValuesIn(kPayloadCases),
                         [](const testing::TestParamInfo<PayloadCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(DecodeWordPayload, EightBitTurnsCharactersBeyondLatin1IntoQuestionMarks) {
    TIdBytes bytes;
    // The euro sign has no one-byte value in the 8-bit copy, so it becomes a question mark.
    ASSERT_TRUE(DecodeWordPayload(QStringLiteral("8"), QStringLiteral("a\u20ACb"), bytes));
    EXPECT_EQ(bytes, TIdBytes("a?b"));
}

TEST(DecodeCharsetBytes, DecodesThroughCharsetOfTheWord) {
    QString text;
    // The bytes are decoded in the word's charset: Latin-1, the UTF8 short form, and stateful
    // ISO-2022-JP with its escape sequences. An empty charset falls back to one character per
    // byte.
    ASSERT_TRUE(DecodeCharsetBytes(QStringLiteral("ISO-8859-1"), TIdBytes("\xE9"), text));
    EXPECT_EQ(text, QStringLiteral("\u00E9"));
    ASSERT_TRUE(DecodeCharsetBytes(QStringLiteral("Utf8"), TIdBytes("\xC3\xA9"), text));
    EXPECT_EQ(text, QStringLiteral("\u00E9"));
    ASSERT_TRUE(
        DecodeCharsetBytes(QStringLiteral("ISO-2022-JP"), TIdBytes("\x1B$B$3$s\x1B(B"), text));
    EXPECT_EQ(text, QStringLiteral("\u3053\u3093"));
    ASSERT_TRUE(DecodeCharsetBytes(QString(), TIdBytes("\xC3\xA9"), text));
    EXPECT_EQ(text, QStringLiteral("\u00C3\u00A9"));
}

// ---- registry ----

struct CanHandleCase {
    const char* name;
    const char* charset;
    bool plain;
    bool jp;
};

void PrintTo(const CanHandleCase& c, std::ostream* os) { *os << c.name; }

// Plain accepts the single-byte names listed but not utf-8, the empty name or us-ascii2. 2022JP
// accepts only the exact ISO-2022-JP name, in any case. Vexo accepts every name tried.
const CanHandleCase kCanHandleCases[] = {
    {"IsoLatin", "iso-8859-1", true, false},
    {"Iso2022JpGoesToItsOwnCoder", "iso-2022-JP", false, true},
    {"Iso2022JpVariantIsPlain", "ISO-2022-JP-2", true, false},
    {"Windows", "Windows-1252", true, false},
    {"Koi8", "koi8-r", true, false},
    {"Gb2312", "gb2312", true, false},
    {"UsAscii", "us-ascii", true, false},
    {"UsAsciiWithSuffixIsNot", "us-ascii2", false, false},
    {"Utf8", "utf-8", false, false},
    {"Empty", "", false, false},
};

class HeaderCoderCanHandle : public testing::TestWithParam<CanHandleCase> {};

TEST_P(HeaderCoderCanHandle, FollowsCharsetName) {
    const CanHandleCase& c = GetParam();
    const QString charset = QString::fromLatin1(c.charset);
    EXPECT_EQ(TIdHeaderCoderPlain::Instance().CanHandle(charset), c.plain);
    EXPECT_EQ(TIdHeaderCoder2022JP::Instance().CanHandle(charset), c.jp);
    EXPECT_TRUE(TIdHeaderCoderVexo::Instance().CanHandle(charset));
    // The registry picks the last added coder that accepts a name, and Vexo is added last and
    // accepts all of them, so ByCharSet gives Vexo for every case.
    EXPECT_EQ(HeaderCoderRegistry().ByCharSet(charset), &TIdHeaderCoderVexo::Instance());
}

INSTANTIATE_TEST_SUITE_P(TIdHeaderCoder, HeaderCoderCanHandle, testing::ValuesIn(kCanHandleCases),
                         [](const testing::TestParamInfo<CanHandleCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(HeaderCoderRegistry, HoldsTheThreeCodersInOrderAndIgnoresRepeats) {
    // Adding null, or a coder that is already there, leaves the count at three and keeps the order
    // Plain, 2022JP, Vexo.
    AddHeaderCoder(nullptr);
    AddHeaderCoder(&TIdHeaderCoderPlain::Instance());
    const TIdHeaderCoderList& registry = HeaderCoderRegistry();
    ASSERT_EQ(registry.Count(), 3);
    EXPECT_EQ(registry.Items(0), &TIdHeaderCoderPlain::Instance());
    EXPECT_EQ(registry.Items(1), &TIdHeaderCoder2022JP::Instance());
    EXPECT_EQ(registry.Items(2), &TIdHeaderCoderVexo::Instance());
}

TEST(TIdHeaderCoderList, LastAddedCoderThatAcceptsWins) {
    TIdHeaderCoderList list;
    // An empty list gives nullptr. Each coder added later takes precedence over earlier ones for
    // names both accept, and utf-8 stays unmatched until Vexo is added.
    EXPECT_EQ(list.ByCharSet(QStringLiteral("utf-8")), nullptr);
    list.Add(&TIdHeaderCoderPlain::Instance());
    list.Add(&TIdHeaderCoder2022JP::Instance());
    EXPECT_EQ(list.ByCharSet(QStringLiteral("iso-8859-2")), &TIdHeaderCoderPlain::Instance());
    EXPECT_EQ(list.ByCharSet(QStringLiteral("ISO-2022-JP")), &TIdHeaderCoder2022JP::Instance());
    EXPECT_EQ(list.ByCharSet(QStringLiteral("utf-8")), nullptr);
    list.Add(&TIdHeaderCoderVexo::Instance());
    EXPECT_EQ(list.ByCharSet(QStringLiteral("iso-8859-2")), &TIdHeaderCoderVexo::Instance());
    // After Remove, the count falls back to 2.
    list.Remove(&TIdHeaderCoderVexo::Instance());
    EXPECT_EQ(list.Count(), 2);

    // The base coder decodes and encodes to empty results and accepts no charset.
    const TIdHeaderCoder base;
    EXPECT_EQ(base.Decode(QStringLiteral("utf-8"), TIdBytes("x")), QString());
    EXPECT_TRUE(base.Encode(QStringLiteral("utf-8"), QStringLiteral("x")).isEmpty());
    EXPECT_FALSE(base.CanHandle(QStringLiteral("utf-8")));
}

// ---- addresses ----



struct AddressCase {
    const char* name;
    std::string value;  // raw bytes
    AddressPairs items;
    std::string addresses;
};

void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }

// Quotes around a whole encoded word are removed before decoding. Quotes produced by decoding are
// stripped by StripNameQuotes, so "Ann" Lee keeps only Ann. The address part is never decoded. Raw
// bytes follow the same rule as header values: valid UTF-8 decodes, other bytes stay one character
// each.
const AddressCase kAddressCases[] = {
    {"EncodedNameIsDecodedAndQuotedWhenWritten",
     "=?UTF-8?Q?Jos=C3=A9?= <jose@example.com>",
     {{"jose@example.com", "Jos\xC3\xA9"}},
     "\"Jos\xC3\xA9\" <jose@example.com>"},
    {"QuotedEncodedNameLosesQuotes",
     "\"=?utf-8?B?Sm9zw6k=?=\" <jose@example.com>",
     {{"jose@example.com", "Jos\xC3\xA9"}},
     "\"Jos\xC3\xA9\" <jose@example.com>"},
    {"QuotesInsideDecodedNameAreStripped",
     "=?utf-8?Q?=22Ann=22_Lee?= <ann@example.com>",
     {{"ann@example.com", "Ann"}},
     "Ann <ann@example.com>"},
    {"NamesOfEveryItemAreDecoded",
     "=?iso-8859-1?Q?J=F6rg?= <j@example.de>, =?utf-8?Q?Zo=C3=AB?= <z@example.org>",
     {{"j@example.de", "J\xC3\xB6rg"}, {"z@example.org", "Zo\xC3\xAB"}},
     "\"J\xC3\xB6rg\" <j@example.de>, \"Zo\xC3\xAB\" <z@example.org>"},
    {"RawUtf8NameReadsRight",
     "Caf\xC3\xA9 Owner <owner@example.com>",
     {{"owner@example.com", "Caf\xC3\xA9 Owner"}},
     "\"Caf\xC3\xA9 Owner\" <owner@example.com>"},
    {"RawLatin1NameKeepsBytes",
     "Caf\xE9 <owner@example.com>",
     {{"owner@example.com", "Caf\xC3\xA9"}},
     "\"Caf\xC3\xA9\" <owner@example.com>"},
    // Raw UTF-8 reads as UTF-8 in addresses too; other 8-bit bytes stay one character each.
    {"RawUtf8BareAddressReadsRight",
     "jd\xC3\xB6" "e@m\xC3\xA4" "chine.example",
     {{"jd\xC3\xB6" "e@m\xC3\xA4" "chine.example", ""}},
     "jd\xC3\xB6" "e@m\xC3\xA4" "chine.example"},
    {"RawUtf8NameAndAngleAddressReadRight",
     "Zo\xC3\xAB <zo\xC3\xAB@ex\xC3\xA4mple.org>, plain@example.org",
     {{"zo\xC3\xAB@ex\xC3\xA4mple.org", "Zo\xC3\xAB"}, {"plain@example.org", ""}},
     "\"Zo\xC3\xAB\" <zo\xC3\xAB@ex\xC3\xA4mple.org>, plain@example.org"},
    {"RawLatin1AddressKeepsBytes",
     "jd\xF6" "e@example.com",
     {{"jd\xC3\xB6" "e@example.com", ""}},
     "jd\xC3\xB6" "e@example.com"},
    {"AddressIsNeverDecoded",
     "<=?utf-8?Q?x?=@example.com>",
     {{"=?utf-8?Q?x?=@example.com", ""}},
     "=?utf-8?Q?x?=@example.com"},
    {"EmptyValueClearsList", "", {}, ""},
};

class DecodeAddressListCases : public testing::TestWithParam<AddressCase> {};

TEST_P(DecodeAddressListCases, FillsListWithDecodedNames) {
    const AddressCase& c = GetParam();
    TIdEMailAddressList list;
    // The stale address shows that the list is replaced; an empty value leaves it empty.
    list.SetEMailAddresses(QStringLiteral("stale@example.com"));
    DecodeAddressList(Raw(c.value), list);
    EXPECT_EQ(ItemsOf(list), c.items);
    EXPECT_EQ(list.EMailAddresses().toStdString(), c.addresses);
}

INSTANTIATE_TEST_SUITE_P(DecodeAddressList, DecodeAddressListCases,
                         testing::ValuesIn(kAddressCases),
                         [](const testing::TestParamInfo<AddressCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(DecodeAddressName, DecodesOnlyTheName) {
    TIdEMailAddressItem item;
    item.SetName(QStringLiteral("=?utf-8?Q?Ren=C3=A9?="));
    item.SetAddress(QStringLiteral("=?utf-8?Q?x?="));
    // Only the name is passed through the word decoder; the address keeps its encoded-word text as
    // it is.
    DecodeAddressName(item);
    EXPECT_EQ(item.Name(), U("Ren\xC3\xA9"));
    EXPECT_EQ(item.Address(), QStringLiteral("=?utf-8?Q?x?="));
}

TEST(StripNameQuotes, KeepsTextBetweenLeadingQuoteAndNextQuote) {
    // Stripping starts only at a quote in the first position. It keeps the text up to the next
    // quote, or to the end if there is none. A leading space, or a quote placed later, leaves the
    // text unchanged.
    const std::pair<const char*, const char*> rows[] = {
        {"\"Ann\" Lee", "Ann"},         {"\"Ann", "Ann"},         {"\"\"", ""}, {"\"", ""},
        {"Ann \"Lee\"", "Ann \"Lee\""}, {" \"Ann\"", " \"Ann\""}, {"", ""},
    };
    for (const auto& [text, expected] : rows) {
        EXPECT_EQ(StripNameQuotes(QString::fromLatin1(text)), QString::fromLatin1(expected))
            << text;
    }
}

}  // namespace
}  // namespace korvane::mime
