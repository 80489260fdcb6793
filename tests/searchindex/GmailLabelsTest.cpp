/*
 * Checks the label helpers: parsing a Gmail labels header into label names, folding a label into a
 * search key, telling system labels, categories and user labels apart, mapping an operator value
 * to system label names, and arranging counted labels for display. The two parameterised suites
 * each feed a table of named cases through one test body. The case name becomes the test name, and
 * PrintTo gives readable failure output. Header text is passed in as one character per byte, and
 * results are turned back into UTF-8 strings for comparison.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "searchindex/GmailLabels.h"

namespace korvane::searchindex {
namespace {

// Header values reach the parser as 8-bit text: one character per byte of the message file.
QString Raw(const std::string& ABytes) {
    // fromLatin1 maps each byte to one character, so UTF-8 bytes in a case reach the parser as
    // separate characters, as they would from the message file.
    return QString::fromLatin1(ABytes.data(), static_cast<qsizetype>(ABytes.size()));
}

// Converts labels to UTF-8 so they compare with a case's expected strings.
std::vector<std::string> Utf8(const QStringList& AList) {
    std::vector<std::string> result;
    for (const QString& item : AList) result.push_back(item.toStdString());
    return result;
}

struct LabelsCase {
    const char* name;
    std::string raw;                      // raw header value
    std::vector<std::string> expected;    // UTF-8
};

void PrintTo(const LabelsCase& c, std::ostream* os) { *os << c.name << ": [" << c.raw << "]"; }

class ParseGmailLabelsCases : public testing::TestWithParam<LabelsCase> {};

TEST_P(ParseGmailLabelsCases, GivesLabelsInHeaderOrder) {
    EXPECT_EQ(Utf8(ParseGmailLabels(Raw(GetParam().raw))), GetParam().expected);
}

// Names must be unique and made only of letters and digits, since they become test names.
const LabelsCase kLabelsCases[] = {
    {"PlainList", "Inbox,Important,Opened", {"Inbox", "Important", "Opened"}},
    {"SpacesAroundItemsAreTrimmed", " Inbox ,  Sent ", {"Inbox", "Sent"}},
    {"QuotedLabelKeepsItsComma", "Inbox,\"Work, Projects\",Opened",
     {"Inbox", "Work, Projects", "Opened"}},
    {"BackslashEscapesInsideQuotes", "\"Say \\\"hi\\\", \\\\ bye\"", {"Say \"hi\", \\ bye"}},
    {"EncodedWordIsDecoded", "=?UTF-8?Q?Relat=C3=B3rios?=,Starred", {"Relat\xC3\xB3rios", "Starred"}},
    {"AdjacentEncodedWordsJoin", "=?UTF-8?B?w4Fy?= =?UTF-8?B?dm9yZQ==?=", {"\xC3\x81rvore"}},
    {"FoldedBetweenEncodedWords", "=?UTF-8?B?w4Fy?=\r\n =?UTF-8?B?dm9yZQ==?=,Opened",
     {"\xC3\x81rvore", "Opened"}},
    {"FoldedInsideAPlainName", "Inbox,Category\r\n Promotions", {"Inbox", "Category Promotions"}},
    {"FoldedAfterAComma", "Inbox,\r\n\tOpened", {"Inbox", "Opened"}},
    {"CommaInsideAnEncodedWordDoesNotCut", "=?UTF-8?Q?Bills,_2019?=,Inbox",
     {"Bills, 2019", "Inbox"}},
    {"QuotedEncodedWordIsDecoded", "\"=?UTF-8?Q?F=C3=A9rias,_2020?=\"", {"F\xC3\xA9rias, 2020"}},
    {"RawUtf8IsRead", "Inbox,F\xC3\xA9rias", {"Inbox", "F\xC3\xA9rias"}},
    {"EmptyItemsAreDropped", ",,Inbox, ,,", {"Inbox"}},
    {"RepeatsAreDropped", "Inbox,Opened,Inbox", {"Inbox", "Opened"}},
    {"UnterminatedQuoteRunsToTheEnd", "Inbox,\"Work, Projects", {"Inbox", "Work, Projects"}},
    {"IncompleteEncodedWordStaysText", "=?UTF-8?Q?abc,Inbox", {"=?UTF-8?Q?abc", "Inbox"}},
    {"EmptyValue", "", {}},
};

INSTANTIATE_TEST_SUITE_P(GmailLabels, ParseGmailLabelsCases, testing::ValuesIn(kLabelsCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct KeyCase {
    const char* name;
    std::string label;
    std::string key;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class LabelSearchKeyCases : public testing::TestWithParam<KeyCase> {};

TEST_P(LabelSearchKeyCases, FoldsCaseAccentsAndSeparators) {
    EXPECT_EQ(LabelSearchKey(QString::fromStdString(GetParam().label)).toStdString(),
              GetParam().key);
}

// A run of separators becomes one hyphen, and separators at either end are dropped.
const KeyCase kKeyCases[] = {
    {"CaseIsFolded", "INBOX", "inbox"},
    {"SpaceBecomesHyphen", "Work Projects", "work-projects"},
    {"SlashBecomesHyphen", "Work/Projects", "work-projects"},
    {"CommaAndSpaceBecomeOneHyphen", "Work, Projects", "work-projects"},
    {"HyphenStays", "work-projects", "work-projects"},
    {"AccentsAreDropped", "Relat\xC3\xB3rios", "relatorios"},
    {"SeparatorsAtTheEndsVanish", " [Old] ", "old"},
    {"NonLatinLettersStay", "\xD0\x9F\xD1\x80\xD0\xB8", "\xD0\xBF\xD1\x80\xD0\xB8"},
};

INSTANTIATE_TEST_SUITE_P(GmailLabels, LabelSearchKeyCases, testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Only exact system names, and Category followed by a name, are recognised. A bare "Category " and
// names that merely start with a known word are user labels.
TEST(GmailLabels, KindOfLabelKnowsSystemLabelsAndCategories) {
    EXPECT_EQ(KindOfLabel(QStringLiteral("Inbox")), LabelKind::System);
    EXPECT_EQ(KindOfLabel(QStringLiteral("unread")), LabelKind::System);
    EXPECT_EQ(KindOfLabel(QStringLiteral("Category Social")), LabelKind::Category);
    EXPECT_EQ(KindOfLabel(QStringLiteral("Category ")), LabelKind::User);
    EXPECT_EQ(KindOfLabel(QStringLiteral("Categoryless")), LabelKind::User);
    EXPECT_EQ(KindOfLabel(QStringLiteral("Inboxes")), LabelKind::User);
}

// Operator values match regardless of case and may map to more than one stored name; an unknown
// value gives an empty list.
TEST(GmailLabels, SystemLabelNamesMapsOperatorValues) {
    EXPECT_EQ(SystemLabelNames(QStringLiteral("INBOX")), QStringList{QStringLiteral("Inbox")});
    EXPECT_EQ(SystemLabelNames(QStringLiteral("drafts")),
              (QStringList{QStringLiteral("Drafts"), QStringLiteral("Draft")}));
    EXPECT_TRUE(SystemLabelNames(QStringLiteral("work")).isEmpty());
}

// Expected order: system labels first, in a fixed order that is not alphabetical. Categories
// follow under the Categories group with the prefix dropped and sorted. User labels come last,
// sorted without regard to case, so alpha comes before Beta.
TEST(GmailLabels, ArrangeLabelsPutsSystemThenCategoriesThenUserLabelsAlphabetically) {
    const std::vector<LabelCount> labels = {
        {QStringLiteral("zeta"), 1},
        {QStringLiteral("Category Updates"), 2},
        {QStringLiteral("Opened"), 3},
        {QStringLiteral("\u00C1rvore"), 4},
        {QStringLiteral("Inbox"), 5},
        {QStringLiteral("Category Personal"), 6},
        {QStringLiteral("alpha"), 7},
        {QStringLiteral("Sent"), 8},
        {QStringLiteral("Beta"), 9},
        {QStringLiteral("Category Zebra"), 10},
    };
    const std::vector<LabelEntry> arranged = ArrangeLabels(labels);
    std::vector<std::string> lines;
    // Each entry becomes "group/display count name", with the group and slash left out when empty,
    // so one line shows every field.
    for (const LabelEntry& e : arranged) {
        lines.push_back(((e.Group.isEmpty() ? QString() : e.Group + u'/') + e.DisplayName + u' ' +
                         QString::number(e.Messages) + u' ' + e.Name)
                            .toStdString());
    }
    EXPECT_THAT(lines, testing::ElementsAre(
                           "Inbox 5 Inbox", "Sent 8 Sent", "Opened 3 Opened",
                           "Categories/Personal 6 Category Personal",
                           "Categories/Updates 2 Category Updates",
                           "Categories/Zebra 10 Category Zebra", "alpha 7 alpha",
                           "\xC3\x81rvore 4 \xC3\x81rvore", "Beta 9 Beta", "zeta 1 zeta"));
    // Indexes 0, 3 and 6 are the first entry of each kind in the expected order.
    EXPECT_EQ(arranged[0].Kind, LabelKind::System);
    EXPECT_EQ(arranged[3].Kind, LabelKind::Category);
    EXPECT_EQ(arranged[6].Kind, LabelKind::User);
}

}  // namespace
}  // namespace korvane::searchindex
