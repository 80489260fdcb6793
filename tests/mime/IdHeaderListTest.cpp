/*
 * Tests TIdHeaderList, a list of raw header lines that are read by name through a configurable
 * separator, together with the free functions for parameters, folding, quoting, media types and
 * tokens. GetValue and Extract find headers by case-insensitive name and unfold their continuation
 * lines. SetValue, AddValue, SetParam and SetAllParams rewrite stored lines, folding long ones to
 * FoldLength. Parameter parsing is exercised through SplitHeaderParams, whose value-ending
 * characters depend on the quoting type, and rebuilding through ReplaceHeaderParam. Table rows
 * with PrintTo overloads drive the free functions, so each row is named in the test output.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "mime/IdHeaderList.h"

namespace korvane::mime {
namespace {

using testing::ElementsAre;

// Q reads literals as UTF-8, so "caf\xC3\xA9" becomes "café", and S converts back so expectations
// can compare std::string.
QString Q(const char* text) { return QString::fromUtf8(text); }
std::string S(const QString& text) { return text.toStdString(); }

// Builds a list with RFC 822 quoting, adding each line as given, continuation lines included.
TIdHeaderList ListOf(std::initializer_list<const char*> lines) {
    TIdHeaderList list(QuoteRFC822);
    for (const char* line : lines) list.Add(Q(line));
    return list;
}

// Returns the stored raw lines in order, so a test sees exactly how a setter split or replaced
// them.
std::vector<std::string> LinesOf(const TIdHeaderList& list) {
    std::vector<std::string> lines;
    for (int i = 0; i < list.Count(); ++i) lines.push_back(S(list.Strings(i)));
    return lines;
}

// Renders each parameter as name=value, marking quoted ones, so a table row compares the
// parameters in order as strings.
std::vector<std::string> ParamsOf(const HeaderParams& params) {
    std::vector<std::string> result;
    for (int i = 0; i < params.Count(); ++i) {
        const HeaderParam& p = params.Items(i);
        result.push_back(S(p.Name) + "=" + S(p.Value) + (p.Quoted ? " (quoted)" : ""));
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Lookup and unfolding

TEST(TIdHeaderList, LookupIgnoresCaseAndNeedsTheColonRightAfterTheName) {
    // The whole text before the colon is compared, ignoring case. "Subject : spaced" therefore has
    // the name "Subject " with its blank, "subject" finds index 0 first, and the prefix "Subj"
    // finds nothing.
    const TIdHeaderList list = ListOf({"Subject: first", "Subject : spaced", "SUBJECT: third"});
    EXPECT_EQ(list.IndexOfName(u"subject"), 0);
    EXPECT_EQ(S(list.GetValue(u"subject")), "first");
    EXPECT_EQ(list.IndexOfName(u"Subject "), 1);
    EXPECT_EQ(S(list.GetName(1)), "Subject ");
    EXPECT_EQ(list.IndexOfName(u"Subj"), -1);
}

TEST(TIdHeaderList, AnotherSeparatorIsUsedForReadingAndWriting) {
    // With ": " the name runs up to the colon, so "name=value" has no header called "name". After
    // the switch, "two==x" splits at its first '=', leaving "=x", and colon lines stop matching.
    // Writing uses the full separator, hence "added= 1".
    TIdHeaderList list = ListOf({"name=value", "Subject: colon line", "two==x"});
    EXPECT_EQ(list.IndexOfName(u"name"), -1) << "\": \" reads up to the colon";
    list.SetNameValueSeparator(QStringLiteral("= "));  // read as "=", the trailing blank dropped
    EXPECT_EQ(S(list.GetValue(u"name")), "value");
    EXPECT_EQ(S(list.GetValue(u"two")), "=x");
    EXPECT_EQ(list.IndexOfName(u"Subject"), -1);
    list.SetValue(QStringLiteral("added"), QStringLiteral("1"));
    EXPECT_EQ(S(list.Strings(3)), "added= 1");
    list.SetNameValueSeparator(QStringLiteral("::"));  // two characters: the general path
    list.Add(QStringLiteral("a::b"));
    EXPECT_EQ(S(list.GetValue(u"a")), "b");
    // The first line, "name=value", has no "::", so under the two-character separator its name is
    // empty.
    EXPECT_EQ(S(list.GetName(0)), "");
}

TEST(TIdHeaderList, NamesOfLinesWithoutColonOrContinuationMatchNoHeader) {
    // The name runs to the first colon anywhere in the line, so the first line's name ends inside
    // its time. A line with no colon has an empty name, and a line starting with white space is a
    // continuation that never matches a name.
    const TIdHeaderList list = ListOf({"From sender@example.com Mon Jan  1 12:34:56 2024",
                                       "From: real@example.com", "garbage line", " To: x"});
    EXPECT_EQ(S(list.GetName(0)), "From sender@example.com Mon Jan  1 12");
    EXPECT_EQ(S(list.GetValue(u"From")), "real@example.com");
    EXPECT_EQ(S(list.GetName(2)), "");
    EXPECT_EQ(list.IndexOfName(u"To"), -1);
}

TEST(TIdHeaderList, FirstOfDuplicateHeadersWinsAndExtractReturnsAllInOrder) {
    // GetValue takes the first match and joins its tab-indented continuation with one space.
    // Extract collects every match in any case, each unfolded, in list order.
    const TIdHeaderList list =
        ListOf({"Received: from a", "\tby b", "Subject: s", "received: from c", "X: y"});
    EXPECT_EQ(S(list.GetValue(u"Received")), "from a by b");
    QStringList values;
    list.Extract(u"RECEIVED", values);
    EXPECT_THAT(values, ElementsAre(Q("from a by b"), Q("from c")));
}

TEST(TIdHeaderList, UnfoldingJoinsContinuationLinesWithOneSpace) {
    // Each continuation line is trimmed at both ends and joined with exactly one space, however
    // much white space surrounded it.
    const TIdHeaderList list =
        ListOf({"Subject: =?UTF-8?B?SGk=?=", "   =?UTF-8?B?VGhlcmU=?=   ", "\t\t end  ",
                "To: a@example.com"});
    EXPECT_EQ(S(list.GetValue(u"Subject")), "=?UTF-8?B?SGk=?= =?UTF-8?B?VGhlcmU=?= end");
    EXPECT_EQ(S(list.GetValue(u"To")), "a@example.com");
}

TEST(TIdHeaderList, WhiteSpaceOnlyContinuationAddsNothing) {
    // A continuation of only white space adds nothing, not even a space, and "Empty:" followed by
    // a blank line still reads as empty.
    const TIdHeaderList list = ListOf({"Subject: hello", "   ", "\t", "Empty:", "  ", "X: 1"});
    EXPECT_EQ(S(list.GetValue(u"Subject")), "hello");
    EXPECT_EQ(S(list.GetValue(u"Empty")), "");
}

TEST(TIdHeaderList, ValueOnContinuationLineOfEmptyHeaderIsRead) {
    // An empty first line does not stop unfolding: the value comes from the continuations, joined
    // by one space with no leading blank.
    const TIdHeaderList list = ListOf({"References:", "  <a@x>", "  <b@x>"});
    EXPECT_EQ(S(list.GetValue(u"References")), "<a@x> <b@x>");
}

TEST(TIdHeaderList, EmptyValueReadsLikeAnAbsentHeader) {
    // Empty, blank-only and missing headers all give an empty string, so only IndexOfName can tell
    // presence apart.
    const TIdHeaderList list = ListOf({"Cc:", "Subject:    "});
    EXPECT_EQ(S(list.GetValue(u"Cc")), "");
    EXPECT_EQ(S(list.GetValue(u"Subject")), "");
    EXPECT_EQ(S(list.GetValue(u"Bcc")), "");
}

TEST(TIdHeaderList, TrimmingRemovesControlCharactersButKeepsLatin1Spaces) {
    // Trimming also removes control units below the space, so \x01 and \x1F go.
    TIdHeaderList list(QuoteRFC822);
    list.Add(QStringLiteral("Subject: \x01 caf\u00E9\u00A0\x1F"));
    // U+00A0 stands for the byte 0xA0 of an 8-bit header line: it is text, not white space.
    EXPECT_EQ(list.GetValue(u"Subject"), QStringLiteral("caf\u00E9\u00A0"));
}

TEST(TIdHeaderList, WithoutUnfoldingOnlyTheFirstLineIsRead) {
    // With unfolding off, GetValue reads only the first line, and ConvertToStdValues turns the
    // continuation into its own entry with an empty name, "=b".
    TIdHeaderList list = ListOf({"Subject: a", " b", "X: 1"});
    list.SetUnfoldLines(false);
    EXPECT_EQ(S(list.GetValue(u"Subject")), "a");
    QStringList std;
    list.ConvertToStdValues(std);
    EXPECT_THAT(std, ElementsAre(Q("Subject=a"), Q("=b"), Q("X=1")));
}

TEST(TIdHeaderList, TextEndsEveryLineWithCrLf) {
    // Every stored line, continuations included, gets its own CR LF, and an empty list gives an
    // empty string.
    EXPECT_EQ(S(ListOf({"A: 1", " 2", "B: 3"}).Text()), "A: 1\r\n 2\r\nB: 3\r\n");
    EXPECT_EQ(S(TIdHeaderList(QuoteRFC822).Text()), "");
}

TEST(TIdHeaderList, FoldLengthDependsOnQuotingType) {
    // HTTP quoting uses INT_MAX, 2147483647, as its fold length, so HTTP lines never reach it; the
    // mail quoting types use 78.
    EXPECT_EQ(TIdHeaderList(QuoteRFC822).FoldLength(), 78);
    EXPECT_EQ(TIdHeaderList(QuoteMIME).FoldLength(), 78);
    EXPECT_EQ(TIdHeaderList(QuotePlain).FoldLength(), 78);
    EXPECT_EQ(TIdHeaderList(QuoteHTTP).FoldLength(), 2147483647);
}

// ---------------------------------------------------------------------------------------------
// Writing values

TEST(TIdHeaderList, SetValueFoldsALongValueAndGetValueReadsTheWordsBack) {
    // Twenty 6-character words plus 19 blanks make 139 characters, too long for one 78-column
    // line. SetValue must split the value so that every stored line fits and each continuation
    // starts with a blank, and unfolding must rejoin the words exactly.
    TIdHeaderList list(QuoteRFC822);
    QString value;
    for (int i = 0; i < 20; ++i) value += QStringLiteral("word%1 ").arg(i, 2, 10, QChar(u'0'));
    value = value.trimmed();  // 20 words of 6 characters: 139 characters
    list.SetValue(QStringLiteral("Subject"), value);
    ASSERT_GE(list.Count(), 2);
    for (int i = 0; i < list.Count(); ++i) {
        EXPECT_LE(list.Strings(i).size(), 78) << i;
        if (i > 0) {
            EXPECT_TRUE(list.Strings(i).startsWith(u' ')) << i;
        }
    }
    EXPECT_EQ(list.GetValue(u"Subject"), value);
}

TEST(TIdHeaderList, SetValueReplacesTheFirstHeaderWithItsContinuationLines) {
    // Only the first Subject is replaced and its continuation " folded" goes with it. The new line
    // uses the name as passed, lower case here, and the later duplicate is untouched.
    TIdHeaderList list = ListOf({"Subject: old", " folded", "To: a", "Subject: second"});
    list.SetValue(QStringLiteral("subject"), QStringLiteral("new"));
    EXPECT_THAT(LinesOf(list), ElementsAre("subject: new", "To: a", "Subject: second"));
}

TEST(TIdHeaderList, SetValueAppendsAnAbsentHeader) {
    // A header that is not in the list is appended at the end.
    TIdHeaderList list = ListOf({"To: a"});
    list.SetValue(QStringLiteral("Subject"), QStringLiteral("hi"));
    EXPECT_THAT(LinesOf(list), ElementsAre("To: a", "Subject: hi"));
}

TEST(TIdHeaderList, SetValueWithEmptyValueRemovesTheHeaderAndItsContinuationLines) {
    // An empty value deletes the header and every continuation line after it, tab-indented ones
    // too; for an absent name nothing changes.
    TIdHeaderList list = ListOf({"To: a", "Subject: one", " two", "\tthree", "X: 1"});
    list.SetValue(QStringLiteral("Subject"), QString());
    EXPECT_THAT(LinesOf(list), ElementsAre("To: a", "X: 1"));
    list.SetValue(QStringLiteral("Absent"), QString());
    EXPECT_THAT(LinesOf(list), ElementsAre("To: a", "X: 1"));
}

TEST(TIdHeaderList, SetValueWithoutFoldingWritesOneLineAndKeepsContinuationLines) {
    // With folding off the value stays on one line despite the 10-column limit. Only the header
    // line is replaced, so the old continuation " b" remains after it.
    TIdHeaderList list = ListOf({"Subject: a", " b"});
    list.SetFoldLines(false);
    list.SetFoldLength(10);
    list.SetValue(QStringLiteral("Subject"), QStringLiteral("a long value that is not folded"));
    EXPECT_THAT(LinesOf(list), ElementsAre("Subject: a long value that is not folded", " b"));
}

TEST(TIdHeaderList, AddValueAppendsDuplicatesAndIgnoresEmptyNameOrValue) {
    // AddValue appends even when the name is a duplicate, and ignores a call with an empty name or
    // an empty value.
    TIdHeaderList list = ListOf({"Received: a"});
    list.AddValue(QStringLiteral("Received"), QStringLiteral("b"));
    list.AddValue(QString(), QStringLiteral("c"));
    list.AddValue(QStringLiteral("X"), QString());
    EXPECT_THAT(LinesOf(list), ElementsAre("Received: a", "Received: b"));
}

TEST(TIdHeaderList, StdValuesConvertBothWays) {
    // AddStdValues splits each entry at its first '=' and skips entries without one.
    // ConvertToStdValues writes name=value with unfolded values, so the appended continuation
    // joins To's value. AddStrings copies the raw lines one for one.
    TIdHeaderList list(QuoteRFC822);
    list.AddStdValues({Q("Subject=hello=world"), Q("no separator"), Q("To=a@example.com")});
    EXPECT_THAT(LinesOf(list), ElementsAre("Subject: hello=world", "To: a@example.com"));
    list.Add(Q(" folded"));
    QStringList std;
    list.ConvertToStdValues(std);
    EXPECT_THAT(std, ElementsAre(Q("Subject=hello=world"), Q("To=a@example.com folded")));

    TIdHeaderList copy(QuoteRFC822);
    copy.AddStrings(list);
    EXPECT_EQ(copy.Lines(), list.Lines());
}

// ---------------------------------------------------------------------------------------------
// Parameters through the list

TEST(TIdHeaderList, ParamsOfContentFieldsUseMimeRulesAndOthersRfc822Rules) {
    // "." ends an unquoted value under RFC 822 rules but not under MIME rules.
    const TIdHeaderList rfc = ListOf({"Content-Type: text/plain; name=a.b", "X-Foo: x; name=a.b"});
    // The rules depend on the header, not the list. Content-Type and Content-Disposition parse
    // with MIME rules in either list, while X-Foo parses with RFC 822 rules, so the dot cuts its
    // value to "a". GetParam ignores case in both header and parameter names.
    EXPECT_EQ(S(rfc.GetParam(Q("content-type"), Q("NAME"))), "a.b");
    EXPECT_EQ(S(rfc.GetParam(Q("X-Foo"), Q("name"))), "a");

    TIdHeaderList mime(QuoteMIME);
    mime.Add(Q("Content-Disposition: attachment; filename=a.b"));
    mime.Add(Q("X-Foo: x; name=a.b"));
    EXPECT_EQ(S(mime.GetParam(Q("Content-Disposition"), Q("filename"))), "a.b");
    EXPECT_EQ(S(mime.GetParam(Q("X-Foo"), Q("name"))), "a");
    EXPECT_EQ(S(mime.GetParam(Q("Absent"), Q("name"))), "");
}

TEST(TIdHeaderList, SetParamReplacesAddsAndRemovesOneParameter) {
    TIdHeaderList list = ListOf({"Content-Type: text/plain; charset=us-ascii; format=flowed"});
    // A replaced parameter keeps its place. A new one is appended, quoted because its value
    // contains a blank, and an empty value removes the parameter; each result is written back as
    // the header's value.
    list.SetParam(Q("Content-Type"), Q("charset"), Q("utf-8"));
    EXPECT_EQ(S(list.GetValue(u"Content-Type")), "text/plain; charset=utf-8; format=flowed");
    list.SetParam(Q("Content-Type"), Q("name"), Q("a b.txt"));
    EXPECT_EQ(S(list.GetValue(u"Content-Type")),
              "text/plain; charset=utf-8; format=flowed; name=\"a b.txt\"");
    list.SetParam(Q("Content-Type"), Q("format"), QString());
    EXPECT_EQ(S(list.GetValue(u"Content-Type")), "text/plain; charset=utf-8; name=\"a b.txt\"");
}

TEST(TIdHeaderList, AllParamsAreTheTextAfterTheMainValue) {
    // GetAllParams returns the trimmed text after the first ';'. SetAllParams writes the main
    // value, "; " and the new text, drops the ';' when the new text is empty, and adds nothing for
    // an absent header.
    TIdHeaderList list = ListOf({"Content-Type: text/plain ;  charset=x; a=b  ", "X: y"});
    EXPECT_EQ(S(list.GetAllParams(Q("Content-Type"))), "charset=x; a=b");
    EXPECT_EQ(S(list.GetAllParams(Q("X"))), "");
    list.SetAllParams(Q("Content-Type"), Q("q=1"));
    EXPECT_EQ(S(list.GetValue(u"Content-Type")), "text/plain; q=1");
    list.SetAllParams(Q("Content-Type"), QString());
    EXPECT_EQ(S(list.GetValue(u"Content-Type")), "text/plain");
    list.SetAllParams(Q("Absent"), Q("q=1"));
    EXPECT_EQ(list.IndexOfName(u"Absent"), -1);
}

// ---------------------------------------------------------------------------------------------
// Folding

struct WrapCase {
    // One WrapHeaderText row: the input line, the column limit, and the expected output with CR LF
    // plus a blank inserted at each break.
    const char* name;
    const char* line;
    int maxCol;
    const char* expected;
};

void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.name; }

// Worked row: with limit 10, "ab cdefghijklmnop qr" breaks after "ab " because that blank is the
// last break point within 10 columns. "cdefghijklmnop" is longer than the limit yet kept whole,
// and the next break falls at the blank after it.
const WrapCase kWrapCases[] = {
    {"BreaksAfterSpacesOfContentType", "Content-Type: text/plain; name=abcdefgh", 20,
     "Content-Type: \r\n text/plain; \r\n name=abcdefgh"},
    {"CommaEndsItsLineAndFollowingSpaceStartsTheNext", "Keywords: alpha, beta, gamma", 12,
     "Keywords: \r\n alpha, beta,\r\n  gamma"},
    {"ShortLineIsKept", "Subject: short", 78, "Subject: short"},
    {"LineWithoutBreakCharacterIsNeverBroken", "X:aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 10,
     "X:aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
    // The closing quote is where the column limit is first tested outside the quotes; no break
    // is placed there, the next one falls after the space that follows.
    {"NothingIsBrokenInsideQuotes", "X: \"a b c d e f\" gh", 8, "X: \"a b c d e f\" \r\n gh"},
    {"ExistingBreakIsKeptWithoutAddingAnother", "X: a\r\n b", 78, "X: a\r\n b"},
    {"BreakFallsAfterTheLastBreakCharacterBeforeTheLimit", "ab cdefghijklmnop qr", 10,
     "ab \r\n cdefghijklmnop \r\n qr"},
};

class WrapHeaderTextTable : public testing::TestWithParam<WrapCase> {};

TEST_P(WrapHeaderTextTable, Folds) {
    const WrapCase& c = GetParam();
    // Breaks come only after a tab, blank or comma. The break character stays at the end of its
    // line, so a comma followed by a blank leaves that blank to start the next line after the
    // inserted one, giving two leading blanks.
    EXPECT_EQ(S(WrapHeaderText(Q(c.line), Q("\r\n "), u"\t ,", c.maxCol)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, WrapHeaderTextTable, testing::ValuesIn(kWrapCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TIdHeaderList, SetValueStoresTheFoldedPiecesWithTrailingSpaceRemoved) {
    // The stored pieces drop the blank before each break, while continuations keep the blank
    // inserted at the break, so the comma case stores "  gamma" with two. GetValue still unfolds
    // to the original text.
    TIdHeaderList list(QuoteRFC822);
    list.SetFoldLength(12);
    list.SetValue(Q("Keywords"), Q("alpha, beta, gamma"));
    EXPECT_THAT(LinesOf(list), ElementsAre("Keywords:", " alpha, beta,", "  gamma"));
    EXPECT_EQ(S(list.GetValue(u"Keywords")), "alpha, beta, gamma");

    list.SetFoldLength(20);
    list.SetValue(Q("Content-Type"), Q("text/plain; name=abcdefgh"));
    EXPECT_THAT(LinesOf(list), ElementsAre("Keywords:", " alpha, beta,", "  gamma",
                                           "Content-Type:", " text/plain;", " name=abcdefgh"));
}

// ---------------------------------------------------------------------------------------------
// Header-value routines

struct SplitCase {
    // One SplitHeaderParams row: the header value, the quoting type, and the parameters expected
    // in order as ParamsOf renders them.
    const char* name;
    const char* value;
    TIdHeaderQuotingType quoting;
    std::vector<std::string> params;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name << ": [" << c.value << "]"; }

// Worked rows: in UnterminatedQuoteGivesEmptyValueAndParsingGoesOn the '"' after "a=" never
// closes, so a gets an empty quoted value and parsing resumes after the next ';', giving b=2. In
// NameWithoutEquals the name runs on to the next '=', giving "flag; a" with value 1.
const SplitCase kSplitCases[] = {
    {"QuotedAndPlainValues",
     "text/plain; charset=\"UTF-8\"; format=flowed",
     QuoteMIME,
     {"charset=UTF-8 (quoted)", "format=flowed"}},
    {"QuotedBoundaryKeepsEqualsAndDots",
     "multipart/mixed; boundary=\"----=_Part_0_1.2\"",
     QuoteMIME,
     {"boundary=----=_Part_0_1.2 (quoted)"}},
    {"BackslashEscapesInQuotes",
     "attachment; filename=\"a \\\"b\\\".txt\"",
     QuoteMIME,
     {"filename=a \"b\".txt (quoted)"}},
    {"CommentAfterValueIsNotAParameter",
     "text/plain; charset=utf-8 (comment)",
     QuoteMIME,
     {"charset=utf-8"}},
    {"EqualsEndsAnUnquotedMimeValue", "text/plain; name=a=b", QuoteMIME, {"name=a"}},
    // An unquoted boundary runs to the next ";" or white space: mailers write "=" and other
    // specials into it without quotes.
    {"UnquotedBoundaryKeepsEqualsAndDots",
     "multipart/mixed; boundary=----=_Part_12_34.56",
     QuoteMIME,
     {"boundary=----=_Part_12_34.56"}},
    {"UnquotedBoundaryEndsAtSemicolon",
     "multipart/related; BOUNDARY=a=b/c?d;type=\"text/html\"",
     QuoteMIME,
     {"BOUNDARY=a=b/c?d", "type=text/html (quoted)"}},
    {"UnquotedBoundaryEndsAtWhiteSpace",
     "multipart/mixed; boundary==_x=_\t; charset=us-ascii",
     QuoteMIME,
     {"boundary==_x=_", "charset=us-ascii"}},
    {"UnquotedBoundaryKeepsADotUnderRfc822Rules",
     "multipart/mixed; boundary=b.1=2",
     QuoteRFC822,
     {"boundary=b.1=2"}},
    {"OtherParametersStillEndAtEquals",
     "multipart/mixed; boundary=x=y; name=a=b",
     QuoteMIME,
     {"boundary=x=y", "name=a"}},
    {"EmptyValueIsNotAdded", "text/plain; charset=", QuoteMIME, {}},
    {"EmptyQuotedValueIsAdded", "text/plain; name=\"\"", QuoteMIME, {"name= (quoted)"}},
    {"NoSemicolonNoParameters", "text/plain", QuoteMIME, {}},
    {"WhiteSpaceAroundNamesAndValues", "x ;  a = 1 ;b=\t2  ", QuoteMIME, {"a=1", "b=2"}},
    {"SemicolonAfterWhiteSpaceSeparatesParameters",
     "x; charset=utf-8 ; boundary=\"b\"",
     QuoteMIME,
     {"charset=utf-8", "boundary=b (quoted)"}},
    {"EmptyParametersAreSkipped", "x;; a=1;;b=2", QuoteMIME, {"a=1", "b=2"}},
    {"TextAfterClosingQuoteIsSkipped", "x; a=\"1\" junk; b=2", QuoteMIME, {"a=1 (quoted)", "b=2"}},
    {"SemicolonInsideQuotesStaysInTheValue",
     "x; a=\"1;2\"; b=3",
     QuoteMIME,
     {"a=1;2 (quoted)", "b=3"}},
    {"UnterminatedQuoteGivesEmptyValueAndParsingGoesOn",
     "x; a=\"one; b=2",
     QuoteMIME,
     {"a= (quoted)", "b=2"}},
    {"UnterminatedQuoteWithEscapesLosesTheBackslashes",
     "x; a=\"one; b=c\\d",
     QuoteMIME,
     {"a= (quoted)", "b=cd"}},
    {"TrailingBackslashInUnterminatedQuoteIsKept",
     "x; a=\"one; b=c\\",
     QuotePlain,
     {"a= (quoted)", "b=c\\"}},
    {"DotEndsAnRfc822ValueButNotAMimeValue", "x; a=b.c", QuoteRFC822, {"a=b"}},
    {"PlainQuotingStopsOnlyAtWhiteSpace", "x; a=b.c/d=e;f=g", QuotePlain, {"a=b.c/d=e;f=g"}},
    {"DuplicatesAreKept", "x; a=1; A=2", QuoteMIME, {"a=1", "A=2"}},
    {"NameWithoutEquals", "x; flag; a=1", QuoteMIME, {"flag; a=1"}},
};

class SplitHeaderParamsTable : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitHeaderParamsTable, Splits) {
    const SplitCase& c = GetParam();
    HeaderParams params;
    // A stale entry goes in first, and no expected list contains it, so SplitHeaderParams must
    // clear its output before filling it.
    params.Add(Q("stale"), Q("entry"), false);
    SplitHeaderParams(Q(c.value), params, c.quoting);
    EXPECT_EQ(ParamsOf(params), c.params);
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitHeaderParamsTable, testing::ValuesIn(kSplitCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HeaderParamValue, FindsTheFirstParameterIgnoringCase) {
    // Returns the value of the first parameter whose name matches in any case; a missing parameter
    // and an empty quoted value both give an empty string.
    EXPECT_EQ(S(HeaderParamValue(Q("attachment; filename=\"x.pdf\""), Q("FILENAME"), QuoteMIME)),
              "x.pdf");
    EXPECT_EQ(S(HeaderParamValue(Q("x; a=1; A=2"), Q("a"), QuoteMIME)), "1");
    EXPECT_EQ(S(HeaderParamValue(Q("x; a=\"\""), Q("a"), QuoteMIME)), "");
    EXPECT_EQ(S(HeaderParamValue(Q("x; b=1"), Q("a"), QuoteMIME)), "");
    EXPECT_EQ(S(HeaderParamValue(Q(""), Q("a"), QuoteMIME)), "");
}

// One ReplaceHeaderParam row: the original value, the parameter name, and the new value, where an
// empty or blank-only value removes the parameter. Then the expected rebuilt value and the old
// value reported through the out argument.
struct ReplaceCase {
    const char* name;
    const char* value;
    const char* param;
    const char* newValue;
    const char* expected;
    const char* old;
};

void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.name << ": [" << c.value << "]"; }

// Once the parameter is found, the remaining parameters are rewritten with "; " separators:
// "text/plain;charset=utf-8;  format=flowed" without charset comes back as "text/plain;
// format=flowed". If the parameter is absent and nothing is added, the input returns unchanged,
// spacing included.
const ReplaceCase kReplaceCases[] = {
    {"RemovingNormalisesTheRest", "text/plain;charset=utf-8;  format=flowed", "charset", "",
     "text/plain; format=flowed", "utf-8"},
    {"QuotedValueStaysQuoted", "text/plain; charset=\"utf-8\"; name=\"a\"", "charset", "",
     "text/plain; name=\"a\"", "utf-8"},
    {"RemovingAnAbsentParameterKeepsTheValueByteForByte", "text/plain ;  format=flowed  ",
     "charset", "", "text/plain ;  format=flowed  ", ""},
    {"RemovingTheOnlyParameterLeavesTheMainValue", "multipart/mixed; boundary=\"b1\"", "boundary",
     "", "multipart/mixed", "b1"},
    {"EmptyMainValueDropsEverything", "; charset=utf-8; a=b", "charset", "", "", "utf-8"},
    {"ReplacingKeepsThePosition", "x; a=1; b=2", "A", "3", "x; a=3; b=2", "1"},
    {"NewValueIsTrimmedAndAppended", "x", "name", "  v  ", "x; name=v", ""},
    {"ValueWithDelimiterGetsQuotes", "x; a=1", "name", "a b", "x; a=1; name=\"a b\"", ""},
    {"EscapesAreWrittenBack", "x; a=\"q\\\"q\"", "b", "1", "x; a=\"q\\\"q\"; b=1", ""},
    {"WhiteSpaceOnlyNewValueRemoves", "x; a=1; b=2", "a", " \t", "x; b=2", "1"},
    {"RemovingAnUnquotedBoundaryRemovesAllOfIt", "multipart/mixed; boundary=----=_Part_1.2; type=x",
     "boundary", "", "multipart/mixed; type=x", "----=_Part_1.2"},
};

class ReplaceHeaderParamTable : public testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceHeaderParamTable, Rebuilds) {
    const ReplaceCase& c = GetParam();
    // old starts as "stale" and must be overwritten, to an empty string when the parameter was
    // absent.
    QString old = Q("stale");
    EXPECT_EQ(S(ReplaceHeaderParam(Q(c.value), Q(c.param), Q(c.newValue), QuoteMIME, old)),
              c.expected);
    EXPECT_EQ(S(old), c.old);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplaceHeaderParamTable, testing::ValuesIn(kReplaceCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RemoveHeaderParam, GivesTheRemovedValueAndTheRebuiltHeader) {
    // The overload with an out argument reports the removed value without its quotes; the one
    // without just rebuilds, returning an input that lacks the parameter as it was.
    QString old;
    EXPECT_EQ(S(RemoveHeaderParam(Q("text/html; charset=\"UTF-8\""), Q("charset"), old, QuoteMIME)),
              "text/html");
    EXPECT_EQ(S(old), "UTF-8");
    EXPECT_EQ(S(RemoveHeaderParam(Q("text/html;  x=1"), Q("charset"), QuoteMIME)),
              "text/html;  x=1");
}

// One QuoteParamValue row: the value, whether quotes are forced, the quoting type, and the
// expected output.
struct QuoteCase {
    const char* name;
    const char* value;
    bool force;
    TIdHeaderQuotingType quoting;
    const char* expected;
};

void PrintTo(const QuoteCase& c, std::ostream* os) { *os << c.name; }

// Quotes are added when the value holds white space, DEL or a special of the quoting type. Inside
// them '"' and '\' get a backslash, and so does CR except under HTTP quoting. An empty value is
// never quoted, and characters above DEL, such as é, need no quotes.
const QuoteCase kQuoteCases[] = {
    {"PlainTokenStaysBare", "utf-8", false, QuoteMIME, "utf-8"},
    {"ForcedQuotes", "utf-8", true, QuoteMIME, "\"utf-8\""},
    {"EmptyStaysEmptyEvenWhenForced", "", true, QuoteMIME, ""},
    {"SpaceForcesQuotes", "a b", false, QuoteMIME, "\"a b\""},
    {"QuoteAndBackslashAreEscaped", "a\"b\\c", false, QuoteMIME, "\"a\\\"b\\\\c\""},
    {"CarriageReturnIsEscapedForMime", "a\rb", false, QuoteMIME, "\"a\\\rb\""},
    {"CarriageReturnIsNotEscapedForHttp", "a\rb", false, QuoteHTTP, "\"a\rb\""},
    {"DotForcesQuotesOnlyForRfc822", "a.b", false, QuoteRFC822, "\"a.b\""},
    {"DotNeedsNoQuotesForMime", "a.b", false, QuoteMIME, "a.b"},
    {"EqualsForcesQuotesForMime", "a=b", false, QuoteMIME, "\"a=b\""},
    {"PlainOnlyQuotesWhiteSpaceAndEscapes", "a=b;c", false, QuotePlain, "a=b;c"},
    {"DelForcesQuotes", "a\x7F", false, QuotePlain, "\"a\x7F\""},
    {"Latin1LettersNeedNoQuotes", "caf\xC3\xA9", false, QuoteMIME, "caf\xC3\xA9"},
};

class QuoteParamValueTable : public testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteParamValueTable, Quotes) {
    const QuoteCase& c = GetParam();
    EXPECT_EQ(S(QuoteParamValue(Q(c.value), c.force, c.quoting)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, QuoteParamValueTable, testing::ValuesIn(kQuoteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One HasMediaType row: the header value, a full or top-level media type, and whether it should
// match.
struct MediaCase {
    const char* name;
    const char* value;
    const char* mediaType;
    bool expected;
};

void PrintTo(const MediaCase& c, std::ostream* os) { *os << c.name; }

const MediaCase kMediaCases[] = {
    {"TopLevelTypeMatchesWithParameters", "text/plain; charset=x", "text", true},
    {"TopLevelTypeIgnoresCase", "TEXT/HTML", "text", true},
    {"BareTopLevelTypeDoesNotMatch", "text", "text", false},
    {"LongerTopLevelTypeDoesNotMatch", "textual/x", "text", false},
    {"FullTypeMustBeEqual", " Multipart/Digest ; boundary=x", "multipart/digest", true},
    {"FullTypeDoesNotMatchAPrefix", "multipart/digestive", "multipart/digest", false},
    {"EmptyValue", "", "text", false},
};

class HasMediaTypeTable : public testing::TestWithParam<MediaCase> {};

TEST_P(HasMediaTypeTable, Matches) {
    // A top-level type matches only the part before a '/' that must follow it, and a full type
    // must equal the main value exactly. Case and the blanks around the main value are ignored in
    // both.
    const MediaCase& c = GetParam();
    EXPECT_EQ(HasMediaType(Q(c.value), Q(c.mediaType)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, HasMediaTypeTable, testing::ValuesIn(kMediaCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HeaderMainValue, ListsOfMediaTypesAndMainValues) {
    // HeaderMainValue trims the text before the first ';'. MainValueIs and MainValueIn compare the
    // whole main value ignoring case, and HasAnyMediaType is false for an empty list.
    EXPECT_EQ(S(HeaderMainValue(Q("  base64  ; x=1"))), "base64");
    EXPECT_EQ(S(HeaderMainValue(Q("7bit"))), "7bit");
    EXPECT_TRUE(HasAnyMediaType(Q("image/png"), {Q("text"), Q("image")}));
    EXPECT_FALSE(HasAnyMediaType(Q("image/png"), {Q("text"), Q("audio")}));
    EXPECT_FALSE(HasAnyMediaType(Q("image/png"), {}));
    EXPECT_TRUE(MainValueIs(Q("Base64 ; x"), Q("base64")));
    EXPECT_FALSE(MainValueIs(Q("base64x"), Q("base64")));
    EXPECT_TRUE(MainValueIn(Q("8BIT"), {Q("7bit"), Q("8bit"), Q("binary")}));
    EXPECT_FALSE(MainValueIn(Q("quoted-printable"), {Q("7bit"), Q("8bit"), Q("binary")}));
}

TEST(CutToken, CutsAtTheFirstDelimiter) {
    // CutToken returns the text before the delimiter and leaves what follows it in input; with no
    // match it returns everything and empties input. A false third argument leaves input
    // untouched. "ab" matches "AB" only when the fourth argument is false.
    QString input = Q("a;b;c");
    EXPECT_EQ(S(CutToken(input, Q(";"))), "a");
    EXPECT_EQ(S(input), "b;c");

    input = Q("abc");
    EXPECT_EQ(S(CutToken(input, Q(";"))), "abc");
    EXPECT_EQ(S(input), "");

    input = Q("xABy");
    EXPECT_EQ(S(CutToken(input, Q("ab"), true, false)), "x");
    EXPECT_EQ(S(input), "y");

    input = Q("xABy");
    EXPECT_EQ(S(CutToken(input, Q("ab"))), "xABy");
    EXPECT_EQ(S(input), "");

    input = Q("a=b");
    EXPECT_EQ(S(CutToken(input, Q("="), false)), "a");
    EXPECT_EQ(S(input), "a=b");
}

// One row for FindFirstCharOf and FindFirstCharNotOf: the character set, the text, a length where
// -1 means all, a 1-based start, and the expected 1-based positions, with 0 meaning none.
struct FindCase {
    const char* name;
    const char* set;
    const char* text;
    int length;
    int start;
    int firstOf;
    int firstNotOf;
};

void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name; }

// Worked row: LengthLimitsTheSearch examines only the first 2 characters of "abc", so 'c' is not
// found (0) while 'a' is the first character outside the set (1). With an empty set, not-of
// returns the start position unless nothing is left to examine.
const FindCase kFindCases[] = {
    {"WholeText", ";=", "ab=c", -1, 1, 3, 1},
    {"FromStartPosition", "a", "aab", -1, 2, 2, 3},
    {"LengthLimitsTheSearch", "c", "abc", 2, 1, 0, 1},
    {"LengthPastTheEndIsClamped", "c", "abc", 99, 2, 3, 2},
    {"EmptySet", "", "abc", -1, 2, 0, 2},
    {"EmptySetAndNothingToExamine", "", "abc", -1, 4, 0, 0},
    {"EveryCharacterInSet", "ab", "abab", -1, 1, 1, 0},
    {"EmptyText", "a", "", -1, 1, 0, 0},
    {"ZeroLength", "a", "a", 0, 1, 0, 0},
};

class FindFirstCharTable : public testing::TestWithParam<FindCase> {};

TEST_P(FindFirstCharTable, Finds) {
    const FindCase& c = GetParam();
    EXPECT_EQ(FindFirstCharOf(Q(c.set), Q(c.text), c.length, c.start), c.firstOf);
    EXPECT_EQ(FindFirstCharNotOf(Q(c.set), Q(c.text), c.length, c.start), c.firstNotOf);
}

INSTANTIATE_TEST_SUITE_P(Cases, FindFirstCharTable, testing::ValuesIn(kFindCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HeaderSpecials, EachQuotingTypeHasItsCharacters) {
    // The specials differ by quoting type: none for plain, 12 for RFC 822, 15 for MIME and 19 for
    // HTTP. NUL and DEL are delimiters even under plain quoting, while U+00A0 is not one even
    // under HTTP.
    EXPECT_EQ(HeaderSpecials(QuotePlain).size(), 0);
    EXPECT_EQ(HeaderSpecials(QuoteRFC822).size(), 12);
    EXPECT_EQ(HeaderSpecials(QuoteMIME).size(), 15);
    EXPECT_EQ(HeaderSpecials(QuoteHTTP).size(), 19);
    EXPECT_TRUE(HeaderSpecials(QuoteRFC822).contains(u'.'));
    EXPECT_FALSE(HeaderSpecials(QuoteRFC822).contains(u'['));
    EXPECT_TRUE(HeaderSpecials(QuoteMIME).contains(u'['));
    EXPECT_FALSE(HeaderSpecials(QuoteMIME).contains(u'.'));
    EXPECT_TRUE(IsHeaderDelimiter(QChar(0), QuotePlain));
    EXPECT_TRUE(IsHeaderDelimiter(QChar(127), QuotePlain));
    EXPECT_FALSE(IsHeaderDelimiter(QChar(0xA0), QuoteHTTP));
}

}  // namespace
}  // namespace korvane::mime
