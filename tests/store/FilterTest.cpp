// The filter language as the message table applies it: every text the search window can build,
// the errors of malformed texts, and how rows are matched.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "store/Filter.h"
#include "store/MessageTables.h"
#include "tests/store/StoreTestSupport.h"

namespace korvane::store {
namespace {

using test::TestLocale;
using test::WalkIntegers;
using testing::ElementsAreArray;

// ---------------------------------------------------------------------------------------------
// Parsing

struct ParseCase {
    const char* name;
    // The filter text in UTF-16, with leading and doubled blanks kept where the case copies the
    // search window's output.
    const char16_t* text;
    const char16_t* error;  // nullptr: the text parses
};

// Prints only the name, since the UTF-16 text would not stream as readable characters.
void PrintTo(const ParseCase& ACase, std::ostream* AOut) { *AOut << ACase.name; }

// A bare word where a value belongs is read as a field name, which is why anexo = yes reports
// Field 'yes' not found. NOT may stand before a comparison, a group or LIKE; between a field and
// its operator it ends the expression early. Apostrophes inside a string constant are doubled.
const ParseCase kParseCases[] = {
    // Texts the search window builds (blanks as it writes them).
    {"FromEqualAndSubjectContains", u" From  = 'ana' and assunto  Like '%x%' ", nullptr},
    {"ToEqualOrSizeGreater", u" para  = 'bo'  or tamanho  > '10' ", nullptr},
    {"AttachAlone", u" anexo  = 1 ", nullptr},
    {"AllRowsFilled",
     u" From  = 'a' and assunto  Like '%b%' or para  <> 'c'  and Dataenvio  >= '01/02/2020' "
     u"or tamanho  <= '5'  and anexo  = 0 ",
     nullptr},
    {"ApostropheDoubledInsidePattern", u" assunto  Like '%d''Ávila%' ", nullptr},
    {"NotContains", u" assunto  Not Like '%x%' ", nullptr},
    {"DateReusesLikeOfSubject", u" assunto  Like '%x%' and Dataenvio  Like '%2020%' ", nullptr},
    {"EveryComparisonOperator", u"ID = 1 or ID <> 1 or ID < 1 or ID > 1 or ID <= 1 or ID >= 1",
     nullptr},
    {"KeywordsInAnyCase", u"ID = 1 AnD NoT anexo = 0 oR assunto lIkE 'x' or para nOt LiKe 'y'",
     nullptr},
    {"NotInFrontOfParentheses", u"not (ID = 1 or not ID = 2) and (anexo = 1)", nullptr},
    {"BracketedFieldName", u"[assunto] Like '%a%'", nullptr},
    {"ControlCharactersSeparateTokens", u"\tID\r\n=\u00011", nullptr},
    {"ConstantOnTheLeft", u"'x' = assunto and 7 < ID", nullptr},
    {"FieldAgainstField", u"From = para", nullptr},
    {"BlankTextHidesNothing", u"   ", nullptr},
    {"SignedAndDecimalNumbers", u"ID > -1 and ID < +2.5e3", nullptr},

    // The error table of the search window.
    {"EndsWithAnd", u" From  = 'ana' and ", u"Expression expected but nothing found"},
    {"EndsWithOr", u" para  = 'bo'  or ", u"Expression expected but nothing found"},
    {"TwoCriteriaWithoutCondition", u" From  = 'ana' assunto  Like '%x%' ",
     u"Filter expression incorrectly terminated"},
    {"FirstRowWithoutOperation", u" From  'ana' and assunto  = 'x' ",
     u"Filter expression incorrectly terminated"},
    {"EmptyOperationEntry", u" From   'ana' ", u"Filter expression incorrectly terminated"},
    {"LaterRowWithoutOperation", u" From  = 'ana' and assunto   'x' ",
     u"Filter expression incorrectly terminated"},
    {"AttachValueIsAWord", u" anexo  = yes ", u"cds_mens: Field 'yes' not found"},
    {"AttachWordAfterOtherRows", u" From  = 'a' and anexo  = Sim ",
     u"cds_mens: Field 'Sim' not found"},

    // Other malformed texts.
    {"UnterminatedString", u" From  = 'ana ", u"Unterminated string in filter expression"},
    {"DoubledQuoteAtEndLeavesStringOpen", u"From = 'ana''",
     u"Unterminated string in filter expression"},
    {"DoubleQuotedString", u"From = \"ana\"", u"Invalid character '\"' in filter expression"},
    {"UnknownCharacter", u"ID = 1 & ID = 2", u"Invalid character '&' in filter expression"},
    {"MalformedNumber", u"anexo = 1-2", u"Invalid number '1-2' in filter expression"},
    {"OperatorWithoutLeftSide", u"= 'ana'", u"Expression expected but '=' found"},
    {"DoubledOperator", u"From == 'ana'", u"Expression expected but '=' found"},
    {"KeywordWhereValueBelongs", u"From = and", u"Expression expected but 'and' found"},
    {"FieldAlone", u"From", u"Comparison operator expected after 'From'"},
    {"ConstantAlone", u"'ana'", u"Comparison operator expected after ''ana''"},
    {"NotBetweenFieldAndOperator", u"From Not = 'a'", u"Filter expression incorrectly terminated"},
    {"NotAlone", u"not", u"Expression expected but nothing found"},
    {"LikeWithoutPattern", u"From Like", u"Expression expected but nothing found"},
    {"LikeWithNumber", u"From Like 5", u"String constant expected after LIKE but '5' found"},
    {"LikeWithField", u"From Like para", u"String constant expected after LIKE but 'para' found"},
    {"UnclosedParenthesis", u"(ID = 1", u"')' expected but nothing found"},
    {"ParenthesisClosedByOtherToken", u"(ID = 1 ID", u"')' expected but 'ID' found"},
    {"UnopenedParenthesis", u"ID = 1)", u"Filter expression incorrectly terminated"},
    {"UnknownFieldOnTheLeft", u"Subject = 'x'", u"cds_mens: Field 'Subject' not found"},
    {"FirstErrorInReadingOrderWins", u"From = 'a' b = 'unterminated",
     u"Filter expression incorrectly terminated"},
};

class FilterParse : public testing::TestWithParam<ParseCase> {};

// SetFilter only stores the text, and parsing happens when filtering is switched on. A failed
// switch must leave Filtered false and keep the stored text exactly as given.
TEST_P(FilterParse, ParsesOrFailsWithItsMessage) {
    const ParseCase& c = GetParam();
    const QString text = QString::fromUtf16(c.text);
    CdsMens table(TestLocale());
    table.SetFilter(text);
    if (!c.error) {
        EXPECT_NO_THROW(table.SetFiltered(true));
        EXPECT_TRUE(table.Filtered());
        return;
    }
    EXPECT_THAT([&] { table.SetFiltered(true); },
                testing::ThrowsMessage<FilterError>(
                    testing::StrEq(QString::fromUtf16(c.error).toStdString())));
    EXPECT_FALSE(table.Filtered());
    EXPECT_EQ(table.Filter(), text);
}

INSTANTIATE_TEST_SUITE_P(Texts, FilterParse, testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The message prefix is the table's own name, here cds_anexos rather than cds_mens; x is unquoted,
// so it is looked up as a field.
TEST(FilterParse, FieldNotFoundCarriesTheTableName) {
    CdsAnexos anexos;
    anexos.SetFilter(QStringLiteral("ID = x"));
    EXPECT_THAT(
        [&] { anexos.SetFiltered(true); },
        testing::ThrowsMessage<FilterError>(testing::StrEq("cds_anexos: Field 'x' not found")));
}

// With a comma decimal separator, '2,5' is one number constant and a dot is no longer a number
// character. While filtering is on, SetFilter reparses at once, throws from SetFilter itself, and
// leaves filtering off.
TEST(FilterParse, NumbersFollowTheLocaleDecimalSeparator) {
    FilterLocale locale = TestLocale();
    locale.DecimalSeparator = u',';
    locale.ThousandsSeparator = u'.';
    CdsMens table(locale);
    table.SetFilter(QStringLiteral("ID < 2,5"));
    EXPECT_NO_THROW(table.SetFiltered(true));
    EXPECT_THAT([&] { table.SetFilter(QStringLiteral("ID < 2.5")); },
                testing::ThrowsMessage<FilterError>(
                    testing::StrEq("Invalid character '.' in filter expression")));
    EXPECT_FALSE(table.Filtered());
}

// ---------------------------------------------------------------------------------------------
// Evaluation

struct Row {
    int id;
    const char16_t* from;
    const char16_t* dataenvio;
    const char16_t* assunto;
    const char16_t* para;
    const char16_t* tamanho;
    int anexo;
};

// Dates are day/month/year with an optional time, and sizes are text that may carry a thousands
// separator. Rows 3 and 4 hold apostrophes, accents, Greek capitals and a supplementary-plane
// letter for the case-folding and LIKE cases. Row 5 has empty para text.
const Row kRows[] = {
    {1, u"Ana@Example.com", u"01/02/2020 10:00:00", u"Relatório Anual", u"bo@x.org", u"10", 1},
    {2, u"bob@x.org", u"15/01/2020", u"FOO bar", u"ana@example.com", u"9", 0},
    {3, u"carl@x.org", u"31/12/2019 23:59:59", u"d'Ávila", u"CARL@x.org", u"1,205", 0},
    {4, u"dora@x.org", u"02/02/2020 00:00:01", u"ΣΊΣΥΦΟΣ and \U00010400", u"z@x.org", u"999", 1},
    {5, u"eve@x.org", u"01/02/2020", u"100% sure_thing", u"", u"0", 0},
};

// Rows are appended in array order, so the visible IDs come out ascending and the expected lists
// can be written in that order.
void Fill(CdsMens& ATable) {
    for (const Row& row : kRows) {
        ATable.Append();
        ATable.cds_mensID.SetAsInteger(row.id);
        ATable.cds_mensFrom.SetAsString(QString::fromUtf16(row.from));
        ATable.cds_mensdataenvio.SetAsString(QString::fromUtf16(row.dataenvio));
        ATable.cds_mensassunto.SetAsString(QString::fromUtf16(row.assunto));
        ATable.cds_menspara.SetAsString(QString::fromUtf16(row.para));
        ATable.cds_menstamanho.SetAsString(QString::fromUtf16(row.tamanho));
        ATable.cds_mensanexo.SetAsInteger(row.anexo);
        ATable.Post();
    }
}

struct MatchCase {
    const char* name;
    const char16_t* filter;
    std::vector<int> ids;  // IDs of the visible rows, in order
};

void PrintTo(const MatchCase& ACase, std::ostream* AOut) { *AOut << ACase.name; }

// Traces: tamanho > '9' keeps 10, 1,205 read as 1205, and 999, and drops 9 and 0. tamanho < 10
// keeps 9 and 0. Dataenvio > '01/02/2020' keeps row 1 at 10:00 and row 4 on 2 February, because
// row 5 is exactly midnight of that day. assunto > '9' keeps the four rows that start with a
// letter or apostrophe, since '100% ...' sorts before '9'.
const MatchCase kMatchCases[] = {
    {"TextEqualityIgnoresCase", u"From = 'ANA@example.COM'", {1}},
    {"LikeIgnoresCase", u"assunto Like '%foo%'", {2}},
    {"LikeFoldsLatinLetters", u"assunto Like '%RELATÓRIO%'", {1}},
    {"LikeFoldsGreekWithFinalSigma", u"assunto Like 'σίσυφος%'", {4}},
    {"LikeFoldsSupplementaryLetters", u"assunto Like '%\U00010428'", {4}},
    {"UnderscoreIsOneCharacter", u"assunto Like 'd_ávila'", {3}},
    {"UnderscoreTakesASurrogatePairWhole", u"assunto Like '%and _'", {4}},
    {"UnderscoreNeedsACharacter", u"tamanho Like '9_'", {}},
    {"PercentAloneMatchesEmptyText", u"para Like '%'", {1, 2, 3, 4, 5}},
    {"PatternWithoutPercentIsTheWholeText", u"tamanho Like '9'", {2}},
    {"PercentAnchorsAtTheEnd", u"assunto Like '%bar'", {2}},
    {"PercentAnchorsAtTheStart", u"assunto Like 'foo%'", {2}},
    {"PercentsBetweenPieces", u"assunto Like '%r%a%n%'", {1}},
    {"PercentInDataIsAPlainCharacter", u"assunto Like '100%'", {5}},
    {"NotLikeNegatesLike", u"assunto Not Like '%foo%'", {1, 3, 4, 5}},
    {"DateReusingLikeMatchesDateText", u" Dataenvio  Like '%2020%' ", {1, 2, 4, 5}},
    {"SizesCompareAsNumbers", u"tamanho > '9'", {1, 3, 4}},
    {"ThousandsSeparatorReadsAsNumber", u"tamanho > '999'", {3}},
    {"EqualNumbersWithAndWithoutSeparator", u"tamanho = '1205'", {3}},
    {"UnquotedNumberAgainstText", u"tamanho < 10", {2, 5}},
    {"TextComparesWhenOneSideIsNoNumber", u"assunto > '9'", {1, 2, 3, 4}},
    {"IntegerFieldComparesNumbers", u"ID >= 3", {3, 4, 5}},
    {"IntegerAgainstQuotedNumber", u"ID = '4'", {4}},
    {"IntegerAgainstWordComparesText", u"ID = 'x'", {}},
    {"NegativeNumber", u"ID > -1", {1, 2, 3, 4, 5}},
    {"DatesCompareAsInstants", u"Dataenvio > '01/02/2020'", {1, 4}},
    {"DateOnlyIsMidnight", u"Dataenvio = '01/02/2020 00:00:00'", {5}},
    {"AndBindsTighterThanOr", u"From = 'eve@x.org' or anexo = 1 and tamanho = '10'", {1, 5}},
    {"ParenthesesGroupFirst", u"(From = 'eve@x.org' or anexo = 1) and tamanho = '10'", {1}},
    {"NotInFrontOfComparison", u"not anexo = 1", {2, 3, 5}},
    {"NotOverParentheses", u"not (anexo = 1 or ID = 2)", {3, 5}},
    {"DoubledApostropheIsOne", u"assunto = 'D''ÁVILA'", {3}},
    {"FieldAgainstFieldIgnoresCase", u"From = para", {3}},
    {"EmptyText", u"para = ''", {5}},
    {"NotEqualText", u"para <> ''", {1, 2, 3, 4}},
    {"ConstantOnTheLeft", u"'bob@x.org' = From", {2}},
    {"SearchWindowText", u" From  = 'ana@example.com' and assunto  Like '%anual%' ", {1}},
};

class FilterMatch : public testing::TestWithParam<MatchCase> {};

// RecordCount must agree with the rows walked, so rows hidden by the filter are not counted.
TEST_P(FilterMatch, ShowsTheMatchingRows) {
    const MatchCase& c = GetParam();
    CdsMens table(TestLocale());
    Fill(table);
    table.SetFilter(QString::fromUtf16(c.filter));
    table.SetFiltered(true);
    EXPECT_THAT(WalkIntegers(table, QStringLiteral("ID")), ElementsAreArray(c.ids));
    EXPECT_EQ(table.RecordCount(), static_cast<int>(c.ids.size()));
}

INSTANTIATE_TEST_SUITE_P(Filters, FilterMatch, testing::ValuesIn(kMatchCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FilterMatch, WithoutDateReaderDatesCompareAsText) {
    FilterLocale locale = TestLocale();
    // The dates now compare as plain text, so only row 5, which equals the constant as text, is
    // left out.
    locale.ReadDateTime = nullptr;
    CdsMens table(locale);
    Fill(table);
    table.SetFilter(QStringLiteral("Dataenvio > '01/02/2020'"));
    table.SetFiltered(true);
    // "15/01/2020" and "31/12/2019 ..." are after "01/02/2020" as text, though not as dates.
    EXPECT_THAT(WalkIntegers(table, QStringLiteral("ID")), ElementsAreArray({1, 2, 3, 4}));
}

// Thousands '.' and decimal ',' swap the roles of the two separators. '1.205' is 1205 and the only
// size above 999, while '1,5' and '1,205' are 1.5 and 1.205, the two sizes below 2. IDs come from
// TotalRowCount, so the rows are numbered 1 to 4 in insert order.
TEST(FilterMatch, NumbersFollowTheLocaleSeparators) {
    FilterLocale locale = TestLocale();
    locale.ThousandsSeparator = u'.';
    locale.DecimalSeparator = u',';
    CdsMens table(locale);
    for (const char16_t* size : {u"1.205", u"999", u"1,5", u"1,205"}) {
        table.Append();
        table.cds_mensID.SetAsInteger(table.TotalRowCount() + 1);
        table.cds_menstamanho.SetAsString(QString::fromUtf16(size));
        table.Post();
    }
    table.SetFilter(QStringLiteral("tamanho > '999'"));
    table.SetFiltered(true);
    EXPECT_THAT(WalkIntegers(table, QStringLiteral("ID")), ElementsAreArray({1}));
    // While filtering is on, SetFilter reapplies at once, so no second SetFiltered call is needed
    // before walking.
    table.SetFilter(QStringLiteral("tamanho < 2"));
    EXPECT_THAT(WalkIntegers(table, QStringLiteral("ID")), ElementsAreArray({3, 4}));
}

// The default test locale reads '1,205' as 1205, the only size above 999. SetFilterLocale reruns
// the current filter under the new rules without another SetFiltered call.
TEST(FilterMatch, ChangingTheLocaleReappliesTheFilter) {
    CdsMens table(TestLocale());
    Fill(table);
    table.SetFilter(QStringLiteral("tamanho > '999'"));
    table.SetFiltered(true);
    ASSERT_EQ(table.RecordCount(), 1);
    FilterLocale locale = TestLocale();
    locale.ThousandsSeparator = u'.';
    table.SetFilterLocale(locale);
    // "1,205" no longer reads as a number: text "1,205" > "999" is false.
    EXPECT_EQ(table.RecordCount(), 0);
}

// A grouped number needs a leading group of one to three digits followed by groups of exactly
// three, with no trailing separator. A decimal point needs digits after it but not before it.
// Blanks around the number and a sign are allowed, but exponents and units are not. '+2.5e3' is a
// valid filter constant, yet '1e5' is no number here.
TEST(ReadLocaleNumber, AcceptsOnlyWellFormedNumbers) {
    struct Case {
        const char16_t* text;
        std::optional<double> value;
    };
    const Case cases[] = {
        {u"1,205", 1205},
        {u"12,345,678", 12345678},
        {u"-1,205.5", -1205.5},
        {u"+7", 7},
        {u" 10 ", 10},
        {u".5", 0.5},
        {u"1,20", std::nullopt},
        {u"1234,567", std::nullopt},
        {u",123", std::nullopt},
        {u"1.", std::nullopt},
        {u"", std::nullopt},
        {u"-", std::nullopt},
        {u"1e5", std::nullopt},
        {u"10 KB", std::nullopt},
        {u"1,205,", std::nullopt},
    };
    for (const Case& c : cases) {
        // The call uses comma grouping and a point decimal, as the expected -1205.5 for '-1,205.5'
        // shows.
        EXPECT_EQ(ReadLocaleNumber(QString::fromUtf16(c.text), u',', u'.'), c.value)
            << QString::fromUtf16(c.text).toStdString();
    }
}

}  // namespace
}  // namespace korvane::store
