/*
 * Checks the search-box query language from end to end. ParseQuery turns text into a QueryNode
 * tree, and DescribeQuery prints that tree in a compact prefix form that is compared against
 * expected strings. PlanQuery then turns the tree into SQL steps that DescribePlan prints with
 * their bound values. Every parse takes a FixedContext, which fixes the current time and the time
 * zone so that relative dates give stable answers. Malformed or over-limit queries must throw
 * QuerySyntaxError, whose text gives a reason, a 1-based character position and the offending
 * span.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "searchindex/QuerySql.h"
#include "searchindex/SearchQuery.h"
#include "tests/searchindex/SearchIndexFixture.h"

namespace korvane::searchindex {
namespace {

using test::FixedContext;

// One table-driven parse case; name becomes the gtest case name through the INSTANTIATE lambda, so
// it must be unique in the suite and a valid test identifier.
struct ParseCase {
    const char* name;
    std::string query;  // UTF-8
    std::string tree;   // DescribeQuery of the parse
};

// Lets gtest print a failing parameter as its name and query instead of the raw bytes of the
// struct.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name << ": " << c.query; }

class ParseQueryCases : public testing::TestWithParam<ParseCase> {};

// In the expected tree, any: marks a word searched in every field, and an operator keeps its own
// name. Compound nodes print as (and ...), (or ...) or (not ...). Side-by-side words join with
// and, but OR binds tighter, so 'a OR b c' groups as (and (or a b) c) while 'a b OR c' groups as
// (and a (or b c)).
TEST_P(ParseQueryCases, GivesTree) {
    const QueryNode tree = ParseQuery(QString::fromStdString(GetParam().query), FixedContext());
    EXPECT_EQ(DescribeQuery(tree).toStdString(), GetParam().tree);
}

// Now is 2021-06-01 12:00 UTC; days begin at 00:00 UTC.
const ParseCase kParseCases[] = {
    {"EmptyQueryMatchesAll", "", "all"},
    {"BlankQueryMatchesAll", "  \t ", "all"},
    {"OneWord", "contrato", "any:\"contrato\""},
    {"WordsSideBySideAreAnd", "a b", "(and any:\"a\" any:\"b\")"},
    {"ExplicitAnd", "a AND b", "(and any:\"a\" any:\"b\")"},
    {"OrBindsTighterThanSideBySide", "a OR b c", "(and (or any:\"a\" any:\"b\") any:\"c\")"},
    {"OrAfterAWord", "a b OR c", "(and any:\"a\" (or any:\"b\" any:\"c\"))"},
    {"OrChain", "a OR b OR c", "(or any:\"a\" any:\"b\" any:\"c\")"},
    {"LowerCaseOrIsAWord", "a or b", "(and any:\"a\" any:\"or\" any:\"b\")"},
    {"Phrase", "\"quick brown fox\" dog", "(and any:\"quick brown fox\" any:\"dog\")"},
    {"MinusNegates", "-spam", "(not any:\"spam\")"},
    {"MinusNegatesAGroup", "-(a OR b)", "(not (or any:\"a\" any:\"b\"))"},
    {"HyphenInsideAWordIsText", "e-mail", "any:\"e-mail\""},
    {"ParenthesesGroup", "(a OR b) (c OR d)",
     "(and (or any:\"a\" any:\"b\") (or any:\"c\" any:\"d\"))"},
    {"BracesAreAnyOf", "{a b c}", "(or any:\"a\" any:\"b\" any:\"c\")"},
    {"TextOperators", "from:ana to:joao cc:bruno bcc:carla subject:contrato filename:pdf",
     "(and from:\"ana\" to:\"joao\" cc:\"bruno\" bcc:\"carla\" subject:\"contrato\" "
     "filename:\"pdf\")"},
    {"OperatorNamesIgnoreCase", "FROM:Ana", "from:\"Ana\""},
    {"OperatorWithPhrase", "subject:\"de segunda\"", "subject:\"de segunda\""},
    {"OperatorWithGroup", "from:(ana OR bia) x", "(and (or from:\"ana\" from:\"bia\") any:\"x\")"},
    {"OperatorGroupKeepsInnerOperators", "from:(ana -to:bia)",
     "(and from:\"ana\" (not to:\"bia\"))"},
    {"AddressIsOneWord", "from:ana@example.com", "from:\"ana@example.com\""},
    {"UnknownOperatorIsAWord", "http://example.com re:", "(and any:\"http://example.com\" any:\"re:\")"},
    {"TimeIsAWord", "10:30", "any:\"10:30\""},
    {"Label", "label:Work/Projects", "label:work-projects"},
    {"QuotedLabel", "label:\"Work, Projects\"", "label:work-projects"},
    {"Category", "category:promotions", "label:category-promotions"},
    {"CategoryPrimaryIsPersonal", "category:primary", "label:category-personal"},
    {"InSystemLabels", "in:inbox in:sent in:trash in:spam",
     "(and label:inbox label:sent label:trash label:spam)"},
    {"InDraftsHasTwoSpellings", "in:drafts", "label:(drafts|draft)"},
    {"InOtherIsALabel", "in:work", "label:work"},
    {"InAnywhereIsAll", "in:anywhere", "all"},
    {"InAnywhereAddsNothingToAnAnd", "in:anywhere a", "any:\"a\""},
    {"IsLabels", "is:starred is:important is:unread",
     "(and label:starred label:important label:unread)"},
    {"IsReadIsNotUnread", "is:read", "(not label:unread)"},
    {"HasAttachment", "has:attachment", "has:attachment"},
    {"Before", "before:2019/03/10", "date<2019-03-10T00:00:00Z"},
    {"AfterWithHyphens", "after:2019-3-1", "date>=2019-03-01T00:00:00Z"},
    {"OlderAndNewerAreBeforeAndAfter", "older:2019/03/10 newer:2019/03/01",
     "(and date<2019-03-10T00:00:00Z date>=2019-03-01T00:00:00Z)"},
    {"OlderThanDays", "older_than:2d", "date<2021-05-30T12:00:00Z"},
    {"NewerThanMonths", "newer_than:1m", "date>=2021-05-01T12:00:00Z"},
    {"OlderThanYears", "older_than:1Y", "date<2020-06-01T12:00:00Z"},
    {"LargerInMegabytes", "larger:1M", "size>1048576"},
    {"SmallerInKilobytes", "smaller:10k", "size<10240"},
    {"SizeIsLarger", "size:500", "size>500"},
    {"SizeWithUnitSpelledOut", "larger:2MB", "size>2097152"},
};

// Worked numbers from the table: with now at 12:00, older_than:2d keeps that hour and gives
// 2021-05-30T12:00:00Z, while absolute dates start at midnight. Sizes use 1024-based units, so
// larger:1M is 1024*1024 = 1048576 and smaller:10k is 10240. in:anywhere reduces to all, and
// inside an and it drops out entirely.
INSTANTIATE_TEST_SUITE_P(SearchQuery, ParseQueryCases, testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// This is the same date as the Before case, but in a São Paulo context the day starts at local
// midnight, which the expected value places at 03:00 UTC instead of 00:00.
TEST(SearchQuery, DayBoundariesFollowTheQueryTimeZone) {
    const QueryNode tree = ParseQuery(QStringLiteral("before:2019/03/10"),
                                      FixedContext(QTimeZone(QByteArrayLiteral("America/Sao_Paulo"))));
    EXPECT_EQ(DescribeQuery(tree).toStdString(), "date<2019-03-10T03:00:00Z");
}

// Each top-level child carries Start and Length in QString characters, so slicing the original
// query gives back its source text. A group keeps its operator prefix and a negation keeps its
// minus sign; the non-ASCII first word shows that offsets are not byte counts.
TEST(SearchQuery, NodesKnowWhereTheyCameFrom) {
    const QString query = QStringLiteral("ação from:(ana OR bia) -is:read");
    const QueryNode tree = ParseQuery(query, FixedContext());
    // The three parts are joined by side-by-side and, so the root holds exactly three children;
    // the ASSERT stops the test before indexing past the end.
    ASSERT_EQ(tree.Children.size(), 3u);
    EXPECT_EQ(query.sliced(tree.Children[0].Start, tree.Children[0].Length), QStringLiteral("ação"));
    EXPECT_EQ(query.sliced(tree.Children[1].Start, tree.Children[1].Length),
              QStringLiteral("from:(ana OR bia)"));
    EXPECT_EQ(query.sliced(tree.Children[2].Start, tree.Children[2].Length),
              QStringLiteral("-is:read"));
}

// A query that must fail. message is compared whole, position included, while why only appears in
// failure output through PrintTo.
struct MalformedCase {
    const char* name;
    std::string query;    // UTF-8
    std::string message;  // the exception's exact text
    const char* why;
};

void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name << ": " << c.why; }

class MalformedQueryCases : public testing::TestWithParam<MalformedCase> {};

// ThrowsMessage passes only for a QuerySyntaxError whose what() text equals message exactly; any
// other exception type, or no throw at all, fails the case.
TEST_P(MalformedQueryCases, RaisesTextPointingAtTheBadPart) {
    EXPECT_THAT([&] { ParseQuery(QString::fromStdString(GetParam().query), FixedContext()); },
                testing::ThrowsMessage<QuerySyntaxError>(testing::StrEq(GetParam().message)));
}

// Positions in messages count from 1: in 'contrato from:' the operator starts at index 9 and is
// reported as position 10. Errors point at the first token that breaks a rule, so 'a OR OR b'
// blames the first OR at position 3, and an unclosed group is reported at its opening bracket.
const MalformedCase kMalformedCases[] = {
    {"OperatorWithoutValue", "contrato from:", "Missing value after the operator at position 10: from:",
     "nothing follows the colon"},
    {"OperatorFollowedBySpace", "from: ana", "Missing value after the operator at position 1: from:",
     "the value must follow the colon"},
    {"UnknownIsValue", "is:blue", "Unknown value (expected starred, important, unread or read) "
                                  "at position 1: is:blue", "is: takes four values"},
    {"UnknownHasValue", "has:pdf", "Unknown value (expected attachment) at position 1: has:pdf",
     "has: takes one value"},
    {"MonthOutOfRange", "before:2019/13/01",
     "Invalid date (expected YYYY/MM/DD) at position 1: before:2019/13/01", "no month 13"},
    {"DayOutOfRange", "after:2019/02/30",
     "Invalid date (expected YYYY/MM/DD) at position 1: after:2019/02/30", "no 30 February"},
    {"DateInWords", "a after:yesterday",
     "Invalid date (expected YYYY/MM/DD) at position 3: after:yesterday", "not a date"},
    {"MixedDateSeparators", "before:2019/03-10",
     "Invalid date (expected YYYY/MM/DD) at position 1: before:2019/03-10", "one separator only"},
    {"PeriodInWeeks", "older_than:3w",
     "Invalid period (expected a number followed by d, m or y) at position 1: older_than:3w",
     "weeks are not a unit"},
    {"PeriodWithoutUnit", "newer_than:3",
     "Invalid period (expected a number followed by d, m or y) at position 1: newer_than:3",
     "the unit is required"},
    {"SizeWithUnknownUnit", "larger:10X",
     "Invalid size (expected a number, optionally followed by K or M) at position 1: larger:10X",
     "X is not a unit"},
    {"NegativeSize", "smaller:-5",
     "Invalid size (expected a number, optionally followed by K or M) at position 1: smaller:-5",
     "sizes are not negative"},
    {"UnclosedPhrase", "a \"unfinished phrase", "Missing closing quote at position 3: \"unfinished phrase",
     "the phrase never ends"},
    {"UnclosedParenthesis", "x (a b", "Missing \")\" at position 3: (a b", "the group never ends"},
    {"UnclosedBrace", "{a b", "Missing \"}\" at position 1: {a b", "the group never ends"},
    {"UnclosedOperatorGroup", "label:(a", "Missing \")\" at position 7: (a", "the group never ends"},
    {"StrayClosingParenthesis", "a b) c", "Unexpected \")\" at position 4: )", "nothing to close"},
    {"MismatchedBrackets", "(a}", "Unexpected \"}\" at position 3: }", "a brace cannot close a parenthesis"},
    {"TrailingOr", "a OR", "\"OR\" needs a term on each side at position 3: OR", "no right side"},
    {"LeadingOr", "OR a", "\"OR\" needs a term on each side at position 1: OR", "no left side"},
    {"DoubleOr", "a OR OR b", "\"OR\" needs a term on each side at position 3: OR", "no right side"},
    {"OrBeforeClose", "(a OR) b", "\"OR\" needs a term on each side at position 4: OR", "no right side"},
    {"LeadingAnd", "AND a", "\"AND\" needs a term on each side at position 1: AND", "no left side"},
    {"TrailingAnd", "a AND", "\"AND\" needs a term on each side at position 3: AND", "no right side"},
    {"LoneMinus", "a - b", "\"-\" needs a term right after it at position 3: -", "negates nothing"},
    {"MinusAtEnd", "a -", "\"-\" needs a term right after it at position 3: -", "negates nothing"},
    {"EmptyParentheses", "a ( ) b", "Empty group at position 3: ( )", "nothing inside"},
    {"EmptyBraces", "{}", "Empty group at position 1: {}", "nothing inside"},
    {"PunctuationOnly", "a --- b", "Nothing to search for at position 3: ---", "no word to find"},
    {"EmptyPhrase", "\"\"", "Nothing to search for at position 1: \"\"", "no word to find"},
    {"PunctuationOnlyOperatorValue", "from:\"--\"", "Nothing to search for at position 1: from:\"--\"",
     "no word to find"},
    {"PositionCountsCharactersNotBytes", "ação \"x",
     "Missing closing quote at position 6: \"x", "the position is in characters"},
};

INSTANTIATE_TEST_SUITE_P(SearchQuery, MalformedQueryCases, testing::ValuesIn(kMalformedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Concatenates ACount copies of AText; a count of zero or less gives an empty string.
std::string Repeated(const std::string& AText, int ACount) {
    std::string result;
    for (int i = 0; i < ACount; ++i) result += AText;
    return result;
}

// Queries at the limits, built rather than written out.
const MalformedCase kLimitCases[] = {
    {"TooManyNestedGroups", Repeated("(", 21) + "x" + Repeated(")", 21),
     "Too many nested groups (at most 20) at position 21: (", "the 21st group"},
    {"TooManyNestedNegatedGroups", Repeated("-(", 21) + "x" + Repeated(")", 21),
     "Too many nested groups (at most 20) at position 42: (", "the 21st group"},
    {"TooManyTerms", Repeated("w ", 256) + "last", "Too many terms (at most 256) at position 513: last",
     "the 257th term"},
    {"TooManyTermsInAGroup", "from:(" + Repeated("a ", 257) + ")",
     "Too many terms (at most 256) at position 519: a", "the 257th term"},
};

// Worked positions: with 21 '(' the 21st sits at index 20, which is position 21. With '-(' pairs
// the 21st '(' sits at index 41, which is position 42. 256 copies of 'w ' fill 512 characters, so
// 'last' is at position 513. In the group case 'from:(' takes 6 characters, and the 257th 'a'
// starts at 6 + 256*2 = 518, which is position 519.
INSTANTIATE_TEST_SUITE_P(SearchQueryLimits, MalformedQueryCases, testing::ValuesIn(kLimitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Exactly at the limits: 20 nested groups leave no node of their own and reduce to the bare word.
// 255 copies of 'w OR ' plus a final w give 256 terms that all sit directly under one or node.
TEST(SearchQuery, QueriesWithinTheLimitsParse) {
    const QueryNode deep = ParseQuery(QString::fromStdString(Repeated("(", 20) + "x" + Repeated(")", 20)),
                                      FixedContext());
    EXPECT_EQ(DescribeQuery(deep).toStdString(), "any:\"x\"");
    const QueryNode many = ParseQuery(QString::fromStdString(Repeated("w OR ", 255) + "w"),
                                      FixedContext());
    EXPECT_EQ(many.Children.size(), 256u);
}

// Besides the full message, the error exposes its reason alone plus a 0-based Start and Length in
// characters, which is enough to highlight the bad span.
TEST(SearchQuery, ErrorGivesReasonAndSpanForTheWindow) {
    const QString query = QStringLiteral("a before:2019/13/01 b");
    try {
        ParseQuery(query, FixedContext());
        FAIL() << "no error";
    } catch (const QuerySyntaxError& error) {
        EXPECT_EQ(error.Reason().toStdString(), "Invalid date (expected YYYY/MM/DD)");
        // The span covers the whole operator with its value, not just the impossible month.
        EXPECT_EQ(query.sliced(error.Start(), error.Length()), QStringLiteral("before:2019/13/01"));
    }
}

// Every SQL text of a plan, its conditions included.
void CollectSql(const PlanNode& APlan, QStringList& AOut) {
    // Parent texts are appended before the children's, depth-first, so every statement and
    // condition in the plan ends up in AOut.
    AOut.append(QString::fromUtf8(APlan.Statement.Sql));
    AOut.append(QString::fromUtf8(APlan.Condition.Sql));
    for (const PlanNode& child : APlan.Children) CollectSql(child, AOut);
}

// The query puts a quote, a statement separator, a comment marker and OR-injection text into a
// plain word, a label, an operator phrase and a negated subject. The check therefore covers each
// planning path, including the NOT path, that might copy user text into SQL.
TEST(QueryPlan, UserTextIsBoundNeverPartOfTheSql) {
    const QString query = QStringLiteral(
        "x';DROP TABLE messages;--y label:\"a' OR '1'='1\" from:\"b OR 1=1\" "
        "-subject:zzzquote");
    const PlanNode plan = PlanQuery(ParseQuery(query, FixedContext()));
    QStringList sql;
    CollectSql(plan, sql);
    for (const QString& text : sql) {
        for (const char* fragment : {"DROP", "'1'='1", "1=1", "zzzquote"}) {
            EXPECT_FALSE(text.contains(QString::fromLatin1(fragment))) << text.toStdString();
        }
    }
    // DescribePlan also prints the bound values, so the typed text must still reach the plan, but
    // only as a parameter.
    const QString described = DescribePlan(plan);
    EXPECT_TRUE(described.contains(QStringLiteral("DROP"))) << described.toStdString();
}

struct PlanCase {
    const char* name;
    std::string query;
    std::string plan;
};

void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name << ": " << c.query; }

class PlanQueryCases : public testing::TestWithParam<PlanCase> {};

// In the expected plan, (ids SQL 'value') runs one statement with its bound value. filter,
// intersect, subtract and union combine id sets, and all stands for every message.
TEST_P(PlanQueryCases, GivesPlan) {
    const PlanNode plan = PlanQuery(ParseQuery(QString::fromStdString(GetParam().query), FixedContext()));
    EXPECT_EQ(DescribePlan(plan).toStdString(), GetParam().plan);
}

// These are string-literal macros, so the expected plans can paste the fixed SQL by
// adjacent-literal concatenation; each statement takes its single value as ?1.
#define KORVANE_TEXT_IDS "SELECT rowid FROM text WHERE text MATCH ?1"
#define KORVANE_LABEL_IDS                                                                      \
    "SELECT ml.message FROM labels AS l JOIN message_labels AS ml ON ml.label = l.id WHERE " \
    "l.key IN (?1)"

// Text terms of any operator fold into one MATCH expression, with words quoted, a quote inside a
// word doubled and negation written as NOT. Labels and row tests each become a separate step.
// Negated text alone has nothing to be NOT against, so it becomes all minus the matches. Row tests
// number their parameters ?1, ?2 in order, and a negated size test is wrapped in coalesce so that
// a NULL comparison gives 0 and NOT keeps the row.
const PlanCase kPlanCases[] = {
    {"TextTermsMergeIntoOneMatch", "a from:b -c",
     "(ids \"" KORVANE_TEXT_IDS "\" '((\"a\") AND (from_text : \"b\")) NOT (\"c\")')"},
    {"QuoteInsideAWordIsDoubled", "say\"so",
     "(ids \"" KORVANE_TEXT_IDS "\" '\"say\"\"so\"')"},
    {"TextOrMergesIntoOneMatch", "a OR subject:b",
     "(ids \"" KORVANE_TEXT_IDS "\" '(\"a\") OR (subject : \"b\")')"},
    {"NegatedTextAloneIsSubtracted", "-a -b",
     "(subtract all (ids \"" KORVANE_TEXT_IDS "\" '(\"a\") OR (\"b\")'))"},
    {"LabelIsItsOwnList", "label:work a",
     "(intersect (ids \"" KORVANE_TEXT_IDS "\" '\"a\"') (ids \"" KORVANE_LABEL_IDS "\" 'work'))"},
    {"RowTestsFilterTheOtherTerms", "a after:2021/01/01 -larger:1K has:attachment",
     "(filter \"(m.date >= ?1) AND (NOT coalesce(m.size > ?2, 0)) AND (m.has_attachment = 1)\" "
     "1609459200 1024 (ids \"" KORVANE_TEXT_IDS "\" '\"a\"'))"},
    {"RowTestAloneFiltersAll", "before:2020/01/01", "(filter \"(m.date < ?1)\" 1577836800 all)"},
    {"NegatedLabelIsSubtracted", "a -in:inbox",
     "(subtract (ids \"" KORVANE_TEXT_IDS "\" '\"a\"') (ids \"" KORVANE_LABEL_IDS "\" 'inbox'))"},
    {"MixedOr", "in:spam OR a OR b",
     "(union (ids \"" KORVANE_TEXT_IDS "\" '(\"a\") OR (\"b\")') (ids \"" KORVANE_LABEL_IDS
     "\" 'spam'))"},
};

INSTANTIATE_TEST_SUITE_P(QueryPlan, PlanQueryCases, testing::ValuesIn(kPlanCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane::searchindex
