/*
 * Exercises the charset layer: the table of charset names, looking up a row or code page by name,
 * choosing a text encoding for a name, code page or Content-Type value, and reading text or lines
 * from a stream in a given charset. The lookup cases show that names match ignoring case but are
 * not trimmed. Short forms such as UTF8 resolve to the row of their full name. A name that misses
 * gives row 0 and code page 0. A few names map to shared encoding instances, compared by pointer;
 * other code pages build a converter each call, and unknown names or names without a converter
 * fall back to the shared 8-bit encoding.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QSet>
#include <ostream>

#include "mime/IdCharsets.h"

namespace korvane::mime {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing::StrEq;
using testing::ThrowsMessage;

// Reads a whole fixture from the charsets directory under KORVANE_TEST_DATA. If the file is
// missing, the helper records a non-fatal failure and returns empty bytes, so the calling test
// goes on and fails on its own comparisons instead of stopping.
TIdBytes Fixture(const char* AName) {
    QFile file(QStringLiteral(KORVANE_TEST_DATA "/mime/charsets/") + QString::fromLatin1(AName));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing fixture " << AName;
        return {};
    }
    return file.readAll();
}

// ---- The table -------------------------------------------------------------------------------

TEST(CharsetTable, HasItsRowsAndNoNameTwiceIgnoringCase) {
    // Row 0 is a sentinel with an empty name and code page 0, and lookups that miss return its
    // index. The 912 rows are that sentinel plus 404 rows with a code page and 507 without, so
    // editing the table means updating all three numbers.
    ASSERT_EQ(CharsetTable.size(), 912u);
    EXPECT_STREQ(CharsetTable[0].Name, "");
    EXPECT_EQ(CharsetTable[0].CodePage, 0);

    int withCodePage = 0;
    int withoutCodePage = 0;
    QSet<QString> seen;
    // Starts at 1 to skip the sentinel. Each name is lowered before it is checked and inserted, so
    // two rows that differ only in case count as a repeat.
    for (size_t i = 1; i < CharsetTable.size(); ++i) {
        const QString name = QString::fromLatin1(CharsetTable[i].Name);
        EXPECT_FALSE(name.isEmpty()) << "row " << i;
        EXPECT_FALSE(seen.contains(name.toLower())) << "repeated name " << CharsetTable[i].Name;
        seen.insert(name.toLower());
        // The conditional picks one of the two counters by reference, so exactly one of them grows
        // for each row.
        ++(CharsetTable[i].CodePage != 0 ? withCodePage : withoutCodePage);
    }
    EXPECT_EQ(withCodePage, 404);
    EXPECT_EQ(withoutCodePage, 507);
}

TEST(CharsetTable, EveryRowIsFoundAtItsOwnIndex) {
    // Every row, including the sentinel with its empty name, must look up to its own index.
    // Together with the no-repeat test, this makes name to index a round trip.
    for (size_t i = 0; i < CharsetTable.size(); ++i) {
        EXPECT_EQ(CharsetTableIndex(QString::fromLatin1(CharsetTable[i].Name)), int(i))
            << CharsetTable[i].Name;
    }
}

// ---- Lookup ----------------------------------------------------------------------------------

struct LookupCase {
    const char* name;
    QString charset;
    uint16_t codePage;
};

// gtest prints a parameter through PrintTo when a case fails; printing only the case name keeps
// the output short.
void PrintTo(const LookupCase& ACase, std::ostream* AOut) { *AOut << ACase.name; }

class Lookup : public testing::TestWithParam<LookupCase> {};

TEST_P(Lookup, GivesTheCodePageOfTheRowOrShortForm) {
    EXPECT_EQ(CharsetCodePage(GetParam().charset), GetParam().codePage);
}

// Notable rows: blanks around a name are not trimmed; utf16 without an endianness means
// little-endian; ISO_8859-6 with an underscore is a different row from ISO-8859-6. The Kelvin sign
// U+212A must not be matched as the letter K, so it does not reach the KOI8-R row. The last
// argument names each generated test after the case's name field, so those names must be unique
// identifiers.
INSTANTIATE_TEST_SUITE_P(
    CharsetCodePage, Lookup,
    testing::Values(
        LookupCase{"Utf8Row", u"UTF-8"_s, 65001}, LookupCase{"Utf8RowLowerCase", u"utf-8"_s, 65001},
        LookupCase{"Utf8ShortFormMixedCase", u"Utf8"_s, 65001},
        LookupCase{"LeadingBlankIsNotTrimmed", u" utf-8"_s, 0},
        LookupCase{"TrailingBlankIsNotTrimmed", u"utf-8 "_s, 0},
        LookupCase{"Utf7ShortForm", u"UTF7"_s, 65000},
        LookupCase{"Utf16ShortFormIsLittleEndian", u"utf16"_s, 1200},
        LookupCase{"Utf16Row", u"UTF-16"_s, 1200},
        LookupCase{"Utf16LeShortForm", u"UTF16LE"_s, 1200},
        LookupCase{"Utf16BeShortForm", u"utf16be"_s, 1201},
        LookupCase{"Utf32Row", u"UTF-32"_s, 12000}, LookupCase{"Utf32ShortForm", u"UTF32"_s, 12000},
        LookupCase{"Utf32LeShortForm", u"utf32le"_s, 12000},
        LookupCase{"Utf32BeShortForm", u"UTF32BE"_s, 12001},
        LookupCase{"Iso88596WithHyphen", u"ISO-8859-6"_s, 28596},
        LookupCase{"Iso88596WithUnderscoreIsArabicAsmo", u"ISO_8859-6"_s, 708},
        LookupCase{"Iso2022Jp", u"ISO-2022-JP"_s, 50220},
        LookupCase{"CsIso2022JpIsTheKatakanaVariant", u"csISO2022JP"_s, 50221},
        LookupCase{"Latin1Alias", u"latin1"_s, 28591},
        LookupCase{"Latin1Underscore", u"ISO_8859-1"_s, 28591},
        LookupCase{"Latin1LowerCase", u"iso-8859-1"_s, 28591},
        LookupCase{"UsAscii", u"us-ascii"_s, 20127}, LookupCase{"Gb2312IsGbk", u"gb2312"_s, 936},
        LookupCase{"NameWithoutCodePage", u"UNKNOWN-8BIT"_s, 0},
        LookupCase{"Iso2022Jp2HasNoCodePage", u"ISO-2022-JP-2"_s, 0},
        LookupCase{"NotInTheTable", u"x-no-such-charset"_s, 0}, LookupCase{"Empty", QString(), 0},
        LookupCase{"KelvinSignIsNotTheLetterK", u"\u212AOI8-R"_s, 0}),
    [](const auto& AInfo) { return std::string(AInfo.param.name); });

// The short forms land on the row of a full name; for example utf16 lands on the UTF-16LE row,
// which is why CharsetCodePage gives the same code page for both. An empty or unknown name gives
// the sentinel row 0.
TEST(CharsetTableIndex, ShortFormsGiveTheRowOfTheirFullName) {
    EXPECT_EQ(CharsetTableIndex(u"UTF8"_s), CharsetTableIndex(u"UTF-8"_s));
    EXPECT_EQ(CharsetTableIndex(u"utf16"_s), CharsetTableIndex(u"UTF-16LE"_s));
    EXPECT_EQ(CharsetTableIndex(u"utf32be"_s), CharsetTableIndex(u"UTF-32BE"_s));
    EXPECT_EQ(CharsetTableIndex(QString()), 0);
    EXPECT_EQ(CharsetTableIndex(u"x-no-such-charset"_s), 0);
}

// ---- Name to encoding ------------------------------------------------------------------------

struct SharedCase {
    const char* name;
    QString charset;
    TextEncodingKind kind;
};

void PrintTo(const SharedCase& ACase, std::ostream* AOut) { *AOut << ACase.name; }

class SharedForCharset : public testing::TestWithParam<SharedCase> {};

TEST_P(SharedForCharset, IsTheSharedInstance) {
    // Compares pointers: these names must return the very instance SharedTextEncoding holds for
    // the kind, not an equal object.
    EXPECT_EQ(TextEncodingForCharset(GetParam().charset), SharedTextEncoding(GetParam().kind));
}

// Johab and x-mac-japanese are the cases with a code page but no converter; like unknown names,
// names without a code page and names with a leading blank, they fall back to the shared 8-bit
// instance.
INSTANTIATE_TEST_SUITE_P(
    TextEncodingForCharset, SharedForCharset,
    testing::Values(SharedCase{"Utf8", u"UTF-8"_s, tekUTF8},
                    SharedCase{"Utf8LowerCase", u"utf-8"_s, tekUTF8},
                    SharedCase{"Utf8ShortForm", u"Utf8"_s, tekUTF8},
                    SharedCase{"Utf7", u"utf-7"_s, tekUTF7},
                    SharedCase{"Utf16ShortForm", u"utf16"_s, tekUTF16LE},
                    SharedCase{"Utf16Row", u"UTF-16"_s, tekUTF16LE},
                    SharedCase{"Utf16Be", u"UTF-16BE"_s, tekUTF16BE},
                    SharedCase{"UnicodeFffeIsBigEndian", u"unicodeFFFE"_s, tekUTF16BE},
                    SharedCase{"UsAscii", u"us-ascii"_s, tekASCII},
                    SharedCase{"AsciiAlias", u"ANSI_X3.4-1968"_s, tekASCII},
                    SharedCase{"EmptyName", QString(), tek8Bit},
                    SharedCase{"UnknownName", u"x-no-such-charset"_s, tek8Bit},
                    SharedCase{"Unknown8Bit", u"UNKNOWN-8BIT"_s, tek8Bit},
                    SharedCase{"Iso2022Jp2", u"ISO-2022-JP-2"_s, tek8Bit},
                    SharedCase{"Utf8AfterBlank", u" utf-8"_s, tek8Bit},
                    SharedCase{"CodePageWithoutConverter", u"Johab"_s, tek8Bit},
                    SharedCase{"MacCodePageWithoutConverter", u"x-mac-japanese"_s, tek8Bit}),
    [](const auto& AInfo) { return std::string(AInfo.param.name); });

TEST(TextEncodingForCharset, EmptyCharsetShowsUtf8BytesOneByOne) {
    // With no charset, the 8-bit fallback maps each byte to the character of the same value, so
    // the two UTF-8 bytes of é come out as Ã and ©.
    EXPECT_EQ(TextEncodingForCharset(QString())->GetString(TIdBytes("\xC3\xA9")),
              u"\u00C3\u00A9"_s);
}

// The two directions substitute differently: decoding turns the high byte E9 into U+FFFD, while
// encoding turns é into a question mark.
TEST(TextEncodingForCharset, UsAsciiReplacesHighBytesAndEncodesQuestionMarks) {
    const IIdTextEncodingPtr enc = TextEncodingForCharset(u"US-ASCII"_s);
    EXPECT_EQ(enc->GetString(TIdBytes("caf\xE9")), u"caf\uFFFD"_s);
    EXPECT_EQ(enc->GetBytes(u"caf\u00E9"_s), TIdBytes("caf?"));
}

// A name outside the shared set gets a new TIdMBCSEncoding on every call, so the same name in
// another case still gives a different pointer. The object reports the code page it was built for.
TEST(TextEncodingForCharset, OtherCodePagesGetANewConverterEncodingEachTime) {
    const IIdTextEncodingPtr first = TextEncodingForCharset(u"windows-1251"_s);
    const IIdTextEncodingPtr second = TextEncodingForCharset(u"WINDOWS-1251"_s);
    EXPECT_NE(first, second);
    const auto* mbcs = dynamic_cast<const TIdMBCSEncoding*>(first.get());
    ASSERT_NE(mbcs, nullptr);
    EXPECT_EQ(mbcs->CodePage(), 1251u);
}

TEST(TextEncodingForCodePage, UnknownCodePageRaisesFixedText) {
    // The exception message holds the code page in decimal and is matched exactly. The last two
    // checks show that some code pages return the shared instances rather than a new converter.
    EXPECT_THAT([] { TextEncodingForCodePage(1361); },
                ThrowsMessage<EIdException>(StrEq("Invalid codepage (1361)")));
    EXPECT_THAT([] { TextEncodingForCodePage(29001); },
                ThrowsMessage<EIdException>(StrEq("Invalid codepage (29001)")));
    EXPECT_EQ(TextEncodingForCodePage(20127), SharedTextEncoding(tekASCII));
    EXPECT_EQ(TextEncodingForCodePage(1201), SharedTextEncoding(tekUTF16BE));
}

// ---- Real text in its charset ----------------------------------------------------------------

struct TextCase {
    const char* name;
    QString charset;
    const char* fixture;
    QString text;
};

void PrintTo(const TextCase& ACase, std::ostream* AOut) { *AOut << ACase.name; }

class RealText : public testing::TestWithParam<TextCase> {};

TEST_P(RealText, DecodesThroughTheCharsetsEncoding) {
    const TextCase& c = GetParam();
    const IIdTextEncodingPtr enc = TextEncodingForCharset(c.charset);
    // Guards first that a real converter was chosen, since the 8-bit fallback would decode every
    // byte as one character and not report an error.
    ASSERT_NE(enc, SharedTextEncoding(tek8Bit)) << "no converter for " << c.name;
    const TIdBytes bytes = Fixture(c.fixture);
    EXPECT_EQ(enc->GetString(bytes), c.text);
    // GetCharCount must equal QString::size, which counts UTF-16 code units, so the emoji in the
    // UTF-32 case counts as two.
    EXPECT_EQ(enc->GetCharCount(bytes), c.text.size());
    // Stateless or not, encoding the text again gives bytes that decode to it.
    EXPECT_EQ(enc->GetString(enc->GetBytes(c.text)), c.text);
}

// ISO-8859-6 and ISO_8859-6 read the same fixture through two different rows and must produce the
// same text.
INSTANTIATE_TEST_SUITE_P(
    TextEncodingForCharset, RealText,
    testing::Values(
        TextCase{"Latin1", u"iso-8859-1"_s, "latin1.txt", u"Olá, café com pão e maçã"_s},
        TextCase{"Windows1251", u"windows-1251"_s, "windows-1251.txt",
                 u"Привет, мир! Съешь же ещё этих булок"_s},
        TextCase{"ShiftJis", u"Shift_JIS"_s, "shift_jis.txt", u"日本語のテキスト、カタカナ"_s},
        TextCase{"Iso2022Jp", u"ISO-2022-JP"_s, "iso-2022-jp.txt",
                 u"こんにちは、世界。漢字とかな"_s},
        TextCase{"EbcdicUs", u"ebcdic-cp-us"_s, "ibm037.txt", u"Grüße aus Köln: [a] {b} 100 $"_s},
        TextCase{"EbcdicUsEuro", u"IBM01140"_s, "ibm01140.txt", u"Preis: 100 € ¬ gut"_s},
        TextCase{"Iso88596", u"ISO-8859-6"_s, "iso-8859-6.txt", u"مرحبا بالعالم"_s},
        TextCase{"ArabicAsmo708", u"ISO_8859-6"_s, "iso-8859-6.txt", u"مرحبا بالعالم"_s},
        TextCase{"Koi8R", u"koi8-r"_s, "koi8-r.txt", u"Широкая электрификация"_s},
        TextCase{"Gb2312", u"GB2312"_s, "gb2312.txt", u"中文邮件测试"_s},
        TextCase{"Big5", u"big5"_s, "big5.txt", u"繁體中文郵件"_s},
        TextCase{"EucKr", u"EUC-KR"_s, "euc-kr.txt", u"한국어 메일"_s},
        TextCase{"Utf32", u"UTF-32"_s, "utf-32le.txt", u"UTF-32 text: 😀 ok"_s}),
    [](const auto& AInfo) { return std::string(AInfo.param.name); });

TEST(TextEncodingForCharset, Windows1252NameUsesTheBuiltInCodePage) {
    const IIdTextEncodingPtr enc = TextEncodingForCharset(u"windows-1252"_s);
    // The bytes 80, 93 and 94 decode to the euro sign and curly quotes. Byte 81 comes out
    // unchanged as U+0081.
    EXPECT_EQ(enc->GetString(TIdBytes("\x80\x81\x93x\x94")), u"\u20AC\u0081\u201Cx\u201D"_s);
}

// ---- Content-Type values ---------------------------------------------------------------------

struct ContentTypeCase {
    const char* name;
    QString contentType;
    QString decoded;  // of the bytes "\xC3\xA9" (UTF-8 for U+00E9)
};

void PrintTo(const ContentTypeCase& ACase, std::ostream* AOut) { *AOut << ACase.name; }

class ForContentType : public testing::TestWithParam<ContentTypeCase> {};

TEST_P(ForContentType, TakesTheCharsetParameter) {
    // The same two bytes show which encoding was chosen: é for UTF-8, two KOI8-R characters for
    // koi8-r, and Ã© from the byte-per-character fallback whenever no usable charset parameter is
    // found.
    EXPECT_EQ(TextEncodingForContentType(GetParam().contentType, QuoteMIME)
                  ->GetString(TIdBytes("\xC3\xA9")),
              GetParam().decoded);
}

// The parameter name matches in any case, may come after other parameters, and may be quoted. An
// empty, missing or unknown charset all fall back alike.
INSTANTIATE_TEST_SUITE_P(
    TextEncodingForContentType, ForContentType,
    testing::Values(
        ContentTypeCase{"Plain", u"text/plain; charset=utf-8"_s, u"\u00E9"_s},
        ContentTypeCase{"Quoted", u"text/plain; charset=\"UTF-8\"; format=flowed"_s, u"\u00E9"_s},
        ContentTypeCase{"NameInUpperCase", u"text/html; CHARSET=utf8"_s, u"\u00E9"_s},
        ContentTypeCase{"NotFirstParameter", u"text/plain; format=flowed; charset=koi8-r"_s,
                        u"\u0446\u2558"_s},
        ContentTypeCase{"NoCharset", u"text/plain"_s, u"\u00C3\u00A9"_s},
        ContentTypeCase{"EmptyQuotedCharset", u"text/plain; charset=\"\""_s, u"\u00C3\u00A9"_s},
        ContentTypeCase{"UnknownCharset", u"text/plain; charset=x-user-defined"_s,
                        u"\u00C3\u00A9"_s},
        ContentTypeCase{"EmptyValue", QString(), u"\u00C3\u00A9"_s}),
    [](const auto& AInfo) { return std::string(AInfo.param.name); });

// ---- Streams ---------------------------------------------------------------------------------

TEST(ReadTextFromStream, ReadsFromTheCurrentPositionAsManyBytesAsAsked) {
    QByteArray data("abcdef");
    QBuffer buffer(&data);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    ASSERT_TRUE(buffer.seek(1));
    // Reads at most the count asked, starting at the current position. After seek(1), 2 gives
    // "bc". Then 10 gives only the three bytes left, and at the end the result is empty.
    EXPECT_EQ(ReadTextFromStream(buffer, 2), u"bc"_s);
    EXPECT_EQ(ReadTextFromStream(buffer, 10), u"def"_s);
    EXPECT_EQ(ReadTextFromStream(buffer, 5), QString());
    ASSERT_TRUE(buffer.seek(0));
    // A count of -1 reads the rest of the stream. With UTF-16LE, the six bytes pair up as "ab",
    // "cd" and "ef", which gives U+6261, U+6463 and U+6665.
    EXPECT_EQ(ReadTextFromStream(buffer, -1, SharedTextEncoding(tekUTF16LE)),
              u"\u6261\u6463\u6665"_s);
}

TEST(LoadStringsFromStreamAsCharset, DecodesAndSplitsAtEveryKindOfLineBreak) {
    QByteArray data = Fixture("lines-windows-1251.txt");
    QBuffer buffer(&data);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    // The stale entry shows that loading replaces the list's contents rather than appending to
    // them.
    QStringList lines{u"stale"_s};
    LoadStringsFromStreamAsCharset(buffer, lines, u"windows-1251"_s);
    EXPECT_EQ(lines,
              QStringList({u"Строка один"_s, u"строка два"_s, u"строка три"_s, u"последняя"_s}));
    EXPECT_TRUE(buffer.atEnd());
}

TEST(LoadStringsFromStreamAsContentType, TakesTheRestOfTheStreamInTheNamedCharset) {
    QByteArray data("skip|caf\xC3\xA9\r\n\r\nend\n");
    QBuffer buffer(&data);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    // Seeking to 5 skips "skip|", which shows the load starts at the current position.
    ASSERT_TRUE(buffer.seek(5));
    QStringList lines;
    LoadStringsFromStreamAsContentType(buffer, lines, u"text/plain; charset=\"utf-8\""_s,
                                       QuoteMIME);
    // CRLF CRLF produces an empty middle line, and the final LF adds no empty line after "end".
    EXPECT_EQ(lines, QStringList({u"caf\u00E9"_s, QString(), u"end"_s}));

    // Rewinding and loading with no charset parameter falls back to one character per byte, so é
    // reads as Ã©. The list is again replaced, not extended.
    ASSERT_TRUE(buffer.seek(5));
    LoadStringsFromStreamAsContentType(buffer, lines, u"text/plain"_s, QuoteMIME);
    EXPECT_EQ(lines, QStringList({u"caf\u00C3\u00A9"_s, QString(), u"end"_s}));
}

TEST(LoadStringsFromStreamAsCharset, EmptyRestGivesNoLines) {
    QByteArray data("abc");
    QBuffer buffer(&data);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    // At the end of the stream nothing is left to read. The list is still cleared rather than
    // keeping its stale entry.
    ASSERT_TRUE(buffer.seek(3));
    QStringList lines{u"stale"_s};
    LoadStringsFromStreamAsCharset(buffer, lines, u"utf-8"_s);
    EXPECT_TRUE(lines.isEmpty());
}

}  // namespace
}  // namespace korvane::mime
