/*
 * Tests how an address list splits a header value into items, the address and display name each
 * item keeps, and the text the list writes back. One parameterised table pairs each value with its
 * expected items and written text. A second table feeds broken values, which must neither raise
 * nor lose what was parsed. Item tests cover quoting in Text, splitting and rewriting user and
 * domain, and name-versus-address comparison. List tests cover index errors, stable references,
 * copies, self-append, domain queries, sorting and very long repetitive values.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "mime/IdEMailAddress.h"
#include "tests/support/TestText.h"

namespace korvane::mime {
namespace {

using korvane::test_support::AddressPairs;
using korvane::test_support::ItemsOf;


// Turns the UTF-8 test literals into QString, so non-ASCII rows reach the parser as characters and
// not as single bytes.
QString Q(const std::string& text) { return QString::fromUtf8(text); }


// items lists each parsed item as an address followed by its name, and addresses is what
// EMailAddresses writes back for the whole list. A name holding a comma, dot, quote, backslash or
// non-ASCII character is quoted when written, with each backslash doubled and each quote escaped.
// An item without a name is written bare, and one whose name equals its address is written in
// angles alone.
struct ListCase {
    const char* name;
    std::string value;
    AddressPairs items;
    std::string addresses;
};

// Prints the raw value inside brackets, so leading and trailing blanks show in a failure message.
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name << ": [" << c.value << "]"; }

// Header values as they reach the list (no encoded words here) and what the program shows.
const ListCase kListCases[] = {
    {"NameAndAngleAddress",
     "John Smith <john@example.com>",
     {{"john@example.com", "John Smith"}},
     "John Smith <john@example.com>"},
    {"QuotedNameWithCommaStaysOneItem",
     "\"Smith, John\" <john@example.com>",
     {{"john@example.com", "Smith, John"}},
     "\"Smith, John\" <john@example.com>"},
    {"BareAddress", "john@example.com", {{"john@example.com", ""}}, "john@example.com"},
    {"AngleAddressWithoutName",
     "<john@example.com>",
     {{"john@example.com", ""}},
     "john@example.com"},
    {"CommentAfterBareAddressIsDropped",
     "john@example.com (John Smith)",
     {{"john@example.com", ""}},
     "john@example.com"},
    {"NameEqualToAddressIsNotRepeated",
     "\"john@example.com\" <john@example.com>",
     {{"john@example.com", "john@example.com"}},
     "<john@example.com>"},
    {"TwoItemsSplitAtCommaOutsideQuotes",
     "John Smith <john@example.com>, \"Doe, Jane\" <jane@example.org>",
     {{"john@example.com", "John Smith"}, {"jane@example.org", "Doe, Jane"}},
     "John Smith <john@example.com>, \"Doe, Jane\" <jane@example.org>"},
    {"SemicolonSeparatesItems",
     "a@example.com; b@example.net",
     {{"a@example.com", ""}, {"b@example.net", ""}},
     "a@example.com, b@example.net"},
    {"EmptyPieceBetweenCommasIsDropped",
     "a@example.com,, b@example.net",
     {{"a@example.com", ""}, {"b@example.net", ""}},
     "a@example.com, b@example.net"},
    {"EmptyGroupGivesNoItem", "undisclosed-recipients:;", {}, ""},
    {"GroupNameIsDroppedAndMembersKept",
     "Group: a@example.com, b@example.net;",
     {{"a@example.com", ""}, {"b@example.net", ""}},
     "a@example.com, b@example.net"},
    {"CommentInNameIsDropped",
     "Mary (Sales) <mary@example.com>",
     {{"mary@example.com", "Mary"}},
     "Mary <mary@example.com>"},
    {"QuotedPieceRunsIntoFollowingWord",
     "John \"Johnny\" Smith <j@example.com>",
     {{"j@example.com", "John JohnnySmith"}},
     "John JohnnySmith <j@example.com>"},
    {"EscapedQuotesKeepTheirBackslashes",
     "\"John \\\"JJ\\\" Doe\" <jj@example.com>",
     {{"jj@example.com", "John \\\"JJ\\\" Doe"}},
     "\"John \\\\\\\"JJ\\\\\\\" Doe\" <jj@example.com>"},
    {"EmptyQuotedName", "\"\" <a@example.org>", {{"a@example.org", ""}}, "a@example.org"},
    {"NameWithoutAddress", "John Smith", {{"", "John "}}, "John  <>"},
    // A bare address is never glued to what follows it: a word with "@" is a second address,
    // other words are its display name when it has none.
    {"WordAfterBareAddressIsItsName",
     "john@example.com John",
     {{"john@example.com", "John"}},
     "John <john@example.com>"},
    {"SecondAtQuotesTheLocalPart",
     "x@y@example.com",
     {{"x@y@example.com", ""}},
     "<\"x@y\"@example.com>"},
    {"BlanksAroundDomainDotsVanishInAngles",
     "John <john @ example . com>",
     {{"john @example.com", "John"}},
     "John <\"john \"@example.com>"},
    {"EmptyAnglesAloneStayOneEmptyItem", "<>", {{"", ""}}, ""},
    {"EmptyValue", "", {}, ""},
    {"BlanksOnly", " \t  ", {}, ""},
    // Beyond the basic rows: shapes seen in real mail.
    {"DotAtomLocalPartNeedsNoQuotes",
     "first.last@example.com",
     {{"first.last@example.com", ""}},
     "first.last@example.com"},
    {"NonAsciiNameIsQuoted",
     "Jos\xC3\xA9 <jose@example.com>",
     {{"jose@example.com", "Jos\xC3\xA9"}},
     "\"Jos\xC3\xA9\" <jose@example.com>"},
    {"NonAsciiLocalPartNeedsNoQuotes",
     "Zo\xC3\xAB <zo\xC3\xAB@ex\xC3\xA4mple.org>",
     {{"zo\xC3\xAB@ex\xC3\xA4mple.org", "Zo\xC3\xAB"}},
     "\"Zo\xC3\xAB\" <zo\xC3\xAB@ex\xC3\xA4mple.org>"},
    {"NameWithDotIsQuoted",
     "J. Smith <js@example.com>",
     {{"js@example.com", "J. Smith"}},
     "\"J. Smith\" <js@example.com>"},
    {"CommaInsideCommentDoesNotSplit",
     "a@example.com (x, y), b@example.com",
     {{"a@example.com", ""}, {"b@example.com", ""}},
     "a@example.com, b@example.com"},
    {"EscapedCommaInQuotesDoesNotSplit",
     "\"a\\,b\" <ab@example.com>",
     {{"ab@example.com", "a\\,b"}},
     "\"a\\\\,b\" <ab@example.com>"},
    {"SinglePieceWithoutDelimitersIsKeptAsIs", "nobody", {{"nobody", ""}}, "nobody"},
    {"EmptyAnglesBetweenCommasAreDropped",
     "a@example.com, <>, b@example.com",
     {{"a@example.com", ""}, {"b@example.com", ""}},
     "a@example.com, b@example.com"},
    {"ItemEndedBySemicolonStaysEvenWhenEmpty", "G: <>;", {{"", ""}}, ""},
    {"TabsSeparateLikeBlanks",
     "John\t<john@example.com>",
     {{"john@example.com", "John"}},
     "John <john@example.com>"},
    {"TwoBareAddressesAreTwoItems",
     "a@example.com b@example.com",
     {{"a@example.com", ""}, {"b@example.com", ""}},
     "a@example.com, b@example.com"},
    {"BareAddressesSeparatedByTabsAndBlanks",
     "a@example.com\tb@example.com  c@example.com",
     {{"a@example.com", ""}, {"b@example.com", ""}, {"c@example.com", ""}},
     "a@example.com, b@example.com, c@example.com"},
    {"WordsAfterEachBareAddressAreItsName",
     "ana@example.com Ana Souza bob@example.org Bob",
     {{"ana@example.com", "Ana Souza"}, {"bob@example.org", "Bob"}},
     "Ana Souza <ana@example.com>, Bob <bob@example.org>"},
    {"QuotedNameAfterBareAddress",
     "ana@example.com \"Souza, Ana\"",
     {{"ana@example.com", "Souza, Ana"}},
     "\"Souza, Ana\" <ana@example.com>"},
    {"CommentBetweenBareAddressAndName",
     "ana@example.com (work) Ana",
     {{"ana@example.com", "Ana"}},
     "Ana <ana@example.com>"},
    {"QuotedAtDoesNotStartAnotherAddress",
     "ana@example.com \"ana@home\"",
     {{"ana@example.com", "ana@home"}},
     "\"ana@home\" <ana@example.com>"},
    // The name written before the address stays; words after it are dropped.
    {"WordsAfterBareAddressThatHasANameAreDropped",
     "Ana ana@example.com Souza",
     {{"ana@example.com", "Ana "}},
     "Ana  <ana@example.com>"},
    {"BareAddressesInAGroup",
     "Team: a@example.com b@example.com;",
     {{"a@example.com", ""}, {"b@example.com", ""}},
     "a@example.com, b@example.com"},
    {"TextGluedBeforeQuoteIsKept",
     "ab\"cd\" <x@example.com>",
     {{"x@example.com", "abcd"}},
     "abcd <x@example.com>"},
};

class AddressListCases : public testing::TestWithParam<ListCase> {};

// Each row parses into a fresh list, so only the row's value decides the items.
TEST_P(AddressListCases, ParsesItemsAndWritesThemBack) {
    const ListCase& c = GetParam();
    TIdEMailAddressList list;
    list.SetEMailAddresses(Q(c.value));
    // Items are compared as address and name pairs through the shared test helper.
    EXPECT_EQ(ItemsOf(list), c.items);
    EXPECT_EQ(list.EMailAddresses().toStdString(), c.addresses);
}

// Each test is named after its row, under a suite prefix that reuses the list type's name.
INSTANTIATE_TEST_SUITE_P(TIdEMailAddressList, AddressListCases, testing::ValuesIn(kListCases),
                         [](const testing::TestParamInfo<ListCase>& info) {
                             return std::string(info.param.name);
                         });

// Broken input never raises; each row says what is broken and what the parse leaves.
struct MalformedCase {
    const char* name;
    std::string value;
    AddressPairs items;
};

// Prints only the name, since some of these values hold control bytes.
void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }

// Among the rows without their own comment, a stray > stays part of the bare address and a value
// of only delimiters gives no items. Text after a closed angle address becomes the name even when
// it holds @, and control characters around an address are trimmed away.
const MalformedCase kMalformedCases[] = {
    // The quote never closes, so nothing is collected and the empty piece is dropped.
    {"UnclosedQuote", "\"John <john@example.com>", {}},
    // Without its ">" the address stops at the last dot.
    {"UnclosedAngle", "John <john@example.com", {{"john@example.", "John"}}},
    // The comment never closes; what it holds is neither address nor name.
    {"UnclosedComment", "john@example.com (John", {{"john@example.com", ""}}},
    {"StrayClosingBracket", "john@example.com>", {{"john@example.com>", ""}}},
    // A backslash ending a quoted string escapes nothing.
    {"BackslashAtEndOfQuote", "\"abc\\", {{"", "abc"}}},
    {"OnlyDelimiters", ",;:,;", {}},
    {"AtAfterClosedAngleGoesToName", "<a@example.com> x@y", {{"a@example.com", "x@y"}}},
    {"ControlCharactersAreTrimmed", "\x01\x02 a@example.com \x1F", {{"a@example.com", ""}}},
};

class MalformedAddressLists : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedAddressLists, NeverRaiseAndKeepWhatWasParsed) {
    const MalformedCase& c = GetParam();
    TIdEMailAddressList list;
    // The written text is also checked for not raising, because EMailAddresses must format
    // whatever odd items the parse left behind.
    EXPECT_NO_THROW(list.SetEMailAddresses(Q(c.value)));
    EXPECT_EQ(ItemsOf(list), c.items);
    EXPECT_NO_THROW(list.EMailAddresses());
}

INSTANTIATE_TEST_SUITE_P(TIdEMailAddressList, MalformedAddressLists,
                         testing::ValuesIn(kMalformedCases),
                         [](const testing::TestParamInfo<MalformedCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(TIdEMailAddressItem, TextOfQuotedLocalPartIsAlwaysInAngles) {
    TIdEMailAddressItem item;
    // If a local part holds a blank or a quote, it is quoted with that quote escaped, and the
    // address is then written in angles even without a name. With no @, the whole address is the
    // quoted part.
    item.SetAddress(QStringLiteral("a b\"c@example.com"));
    EXPECT_EQ(item.Text(), QStringLiteral("<\"a b\\\"c\"@example.com>"));
    item.SetAddress(QStringLiteral("no at sign"));
    EXPECT_EQ(item.Text(), QStringLiteral("<\"no at sign\">"));
}

TEST(TIdEMailAddressItem, SecondBareAddressInOneItemIsDropped) {
    // The constructor reads a single item: after the first bare address, plain words become its
    // name, and the second address is dropped together with the words after it.
    const TIdEMailAddressItem item(QStringLiteral("a@example.com Ann b@example.com Bob"));
    EXPECT_EQ(item.Address(), QStringLiteral("a@example.com"));
    EXPECT_EQ(item.Name(), QStringLiteral("Ann"));
}

// The name matches the address if case is ignored, so the name is left out of Text. The address
// keeps its own case and is written in angles.
TEST(TIdEMailAddressItem, NameMatchingAddressIgnoringCaseIsLeftOut) {
    TIdEMailAddressItem item;
    item.SetAddress(QStringLiteral("John@Example.com"));
    item.SetName(QStringLiteral("john@example.COM"));
    EXPECT_EQ(item.Text(), QStringLiteral("<John@Example.com>"));
}

TEST(TIdEMailAddressItem, TextRoundTripsThroughConstructor) {
    const TIdEMailAddressItem item(QStringLiteral("\"Doe, Jane\" <jane@example.org>"));
    EXPECT_EQ(item.Name(), QStringLiteral("Doe, Jane"));
    EXPECT_EQ(item.Address(), QStringLiteral("jane@example.org"));
    EXPECT_EQ(TIdEMailAddressItem(item.Text()).Text(), item.Text());
}

TEST(TIdEMailAddressItem, DomainAndUserSplitAtLastAtAndWriteAtFirst) {
    TIdEMailAddressItem item;
    item.SetAddress(QStringLiteral("x@y@example.com"));
    EXPECT_EQ(item.Domain(), QStringLiteral("example.com"));
    EXPECT_EQ(item.User(), QStringLiteral("x@y"));

    item.SetDomain(QStringLiteral("example.org"));
    EXPECT_EQ(item.Address(), QStringLiteral("x@example.org"));
    item.SetUser(QStringLiteral("z"));
    EXPECT_EQ(item.Address(), QStringLiteral("z@example.org"));

    item.SetAddress(QStringLiteral("local"));
    EXPECT_EQ(item.Domain(), QString());
    EXPECT_EQ(item.User(), QString());
    item.SetDomain(QStringLiteral("example.net"));
    EXPECT_EQ(item.Address(), QStringLiteral("local@example.net"));
    item.SetAddress(QStringLiteral("host"));
    item.SetUser(QStringLiteral("me"));
    EXPECT_EQ(item.Address(), QStringLiteral("me@host"));
}

TEST(TIdEMailAddressList, EmptyItemsShowAsNothingAtFrontAndAsSeparatorLater) {
    TIdEMailAddressList list;
    list.Add();
    list.Add().SetAddress(QStringLiteral("a@example.com"));
    list.Add();
    EXPECT_EQ(list.EMailAddresses(), QStringLiteral("a@example.com, "));
}

TEST(TIdEMailAddressList, WritingReplacesEarlierItems) {
    TIdEMailAddressList list;
    list.SetEMailAddresses(QStringLiteral("a@example.com, b@example.com"));
    list.SetEMailAddresses(QStringLiteral("c@example.com"));
    EXPECT_EQ(ItemsOf(list), (AddressPairs{{"c@example.com", ""}}));
}

// Reading or deleting at a bad index raises EIdEMailAddressIndex, and its text carries the index
// as given, a negative one included.
TEST(TIdEMailAddressList, ItemOutsideListRaisesFixedText) {
    TIdEMailAddressList list;
    list.Add();
    EXPECT_THAT([&] { list.Items(1); }, testing::ThrowsMessage<EIdEMailAddressIndex>(
                                            testing::StrEq("List index out of bounds (1)")));
    EXPECT_THAT([&] { list.Delete(-1); }, testing::ThrowsMessage<EIdEMailAddressIndex>(
                                              testing::StrEq("List index out of bounds (-1)")));
}

// The reference returned by the first Add must stay valid after 100 more items, so items are not
// moved when the list grows.
TEST(TIdEMailAddressList, ItemReferencesSurviveGrowth) {
    TIdEMailAddressList list;
    TIdEMailAddressItem& first = list.Add();
    for (int i = 0; i < 100; ++i) list.Add();
    first.SetAddress(QStringLiteral("kept@example.com"));
    EXPECT_EQ(list.Items(0).Address(), QStringLiteral("kept@example.com"));
}

// SetItem copies into the item already stored, so an earlier reference still points to that item
// and sees the new values.
TEST(TIdEMailAddressList, SetItemAssignsIntoExistingItem) {
    TIdEMailAddressList list;
    TIdEMailAddressItem& slot = list.Add();
    list.SetItem(0, TIdEMailAddressItem(QStringLiteral("Ann <ann@example.com>")));
    EXPECT_EQ(&list.Items(0), &slot);
    EXPECT_EQ(slot.Name(), QStringLiteral("Ann"));
    EXPECT_EQ(slot.Address(), QStringLiteral("ann@example.com"));
}

TEST(TIdEMailAddressList, CopiesAreIndependent) {
    TIdEMailAddressList list;
    list.SetEMailAddresses(QStringLiteral("a@example.com, b@example.com"));
    TIdEMailAddressList copy = list;
    // The copy owns its own items, so changing one of them leaves the source list alone.
    copy.Items(0).SetAddress(QStringLiteral("changed@example.com"));
    EXPECT_EQ(list.Items(0).Address(), QStringLiteral("a@example.com"));

    // Trace: after the copy is appended the list holds 4 items, and nullptr adds nothing.
    // Appending the list to itself adds those 4 once, giving 8, without looping over items added
    // during the append.
    list.AddItems(&copy);
    list.AddItems(nullptr);
    list.AddItems(&list);
    EXPECT_EQ(list.EMailAddresses(),
              QStringLiteral("a@example.com, b@example.com, changed@example.com, b@example.com, "
                             "a@example.com, b@example.com, changed@example.com, b@example.com"));
}

TEST(TIdEMailAddressList, FillTStringsAppendsEachText) {
    TIdEMailAddressList list;
    list.SetEMailAddresses(QStringLiteral("Ann <ann@example.com>, bob@example.com"));
    QStringList strings{QStringLiteral("kept")};
    // Appends each item's written text as one entry, after the entries the string list already
    // held.
    list.FillTStrings(strings);
    EXPECT_EQ(strings, (QStringList{QStringLiteral("kept"), QStringLiteral("Ann <ann@example.com>"),
                                    QStringLiteral("bob@example.com")}));
}

TEST(TIdEMailAddressList, GetDomainsListsEachLowerCaseDomainOnce) {
    TIdEMailAddressList list;
    list.SetEMailAddresses(
        QStringLiteral("a@Example.COM, b@example.com, c@other.org, nodomain, d@OTHER.org"));
    QStringList domains{QStringLiteral("cleared")};
    // The target is cleared first, then each lower-cased domain is listed once, in order of first
    // appearance. The item without @ adds one empty string. A null target is accepted and changes
    // nothing.
    list.GetDomains(&domains);
    EXPECT_EQ(domains,
              (QStringList{QStringLiteral("example.com"), QStringLiteral("other.org"), QString()}));
    list.GetDomains(nullptr);
}

TEST(TIdEMailAddressList, SortByDomainOrdersItemsByReparsingText) {
    TIdEMailAddressList list;
    list.SetEMailAddresses(
        QStringLiteral("Zed <z@c.example>, a@b.example, \"Q, R\" <q@a.example>, y@b.example"));
    // Items are ordered by domain, a.example before b.example before c.example, and are written
    // back with their names and quoting intact.
    list.SortByDomain();
    EXPECT_EQ(
        list.EMailAddresses(),
        QStringLiteral("\"Q, R\" <q@a.example>, a@b.example, y@b.example, Zed <z@c.example>"));
}

TEST(TIdEMailAddressList, AddressesByDomainCopiesMatchesIgnoringCase) {
    TIdEMailAddressList list;
    list.SetEMailAddresses(
        QStringLiteral("Ann <ann@Example.com>, bob@other.org, carl@example.COM"));
    TIdEMailAddressList matches;
    matches.SetEMailAddresses(QStringLiteral("old@example.com"));
    // The target's items are replaced by copies of the items whose domain matches with case
    // ignored. The target may be the list itself, which then keeps only the matches.
    list.AddressesByDomain(matches, QStringLiteral("EXAMPLE.com"));
    EXPECT_EQ(matches.EMailAddresses(), QStringLiteral("Ann <ann@Example.com>, carl@example.COM"));

    list.AddressesByDomain(list, QStringLiteral("other.org"));
    EXPECT_EQ(list.EMailAddresses(), QStringLiteral("bob@other.org"));
}

// Long adversarial values must parse in time linear in their length; these shapes once made
// the name be copied for every bracket. Run time is checked by hand, not asserted.
TEST(TIdEMailAddressList, LongRepetitiveValuesParseWithoutBlowingUp) {
    // 100000 repeats of a <> parse into one item, whose name is all the a's joined without blanks.
    const QString brackets = QStringLiteral("a <>").repeated(100000);
    TIdEMailAddressList list;
    list.SetEMailAddresses(brackets);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Items(0).Name(), QStringLiteral("a").repeated(100000));

    // Each piece is one item, and the empty piece after the final comma is dropped, so the count
    // is exactly 50000.
    list.SetEMailAddresses(QStringLiteral("a@example.com, ").repeated(50000));
    EXPECT_EQ(list.Count(), 50000);

    // The count of quotes is odd, so the last quote never closes.
    list.SetEMailAddresses(QStringLiteral("\"").repeated(200001));
    list.SetEMailAddresses(QStringLiteral("(").repeated(200000));
    list.SetEMailAddresses(QStringLiteral("\\").repeated(200000));
    list.SetEMailAddresses(QStringLiteral("x ").repeated(200000));
    // Only the last value's count is checked: its 200000 plain words all end up in one item.
    EXPECT_EQ(list.Count(), 1);
}

}  // namespace
}  // namespace korvane::mime
