/*
 * Checks ParseArguments against command lines it must refuse and ones it must accept, and checks
 * HelpText for each command. A table of wrong command lines drives one parameterized test, which
 * expects a UsageError carrying exactly the listed message. Separate tests cover where options may
 * stand, the "--" terminator, help handling and the default thread count.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

#include "cli/CommandLine.h"

namespace korvane::cli {
namespace {

// One refused command line: its gtest case name, the arguments after the program name, and the
// exact UsageError message expected.
struct UsageCase {
    const char* name;
    QStringList arguments;
    QString error;
};

// Makes gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const UsageCase& ACase, std::ostream* AOut) { *AOut << ACase.name; }

// Each case name becomes a test name, so names must be unique and made only of letters, digits and
// underscores. Messages are compared whole, so any change of wording in the parser must be made
// here too. The thread cases cover both the separate "--threads x" form and the "--threads=-1"
// form, and show that -1 is refused when given even though it is the unset default.
const UsageCase kUsageCases[] = {
    {"NoCommand", {}, QStringLiteral("no command given")},
    {"UnknownCommand", {QStringLiteral("export")}, QStringLiteral("unknown command 'export'")},
    {"UnknownOption",
     {QStringLiteral("list"), QStringLiteral("--all")},
     QStringLiteral("unknown option '--all'")},
    {"ImportWithoutMailbox",
     {QStringLiteral("import")},
     QStringLiteral("import needs exactly one MAILBOX")},
    {"ImportWithTwoMailboxes",
     {QStringLiteral("import"), QStringLiteral("a"), QStringLiteral("b")},
     QStringLiteral("import needs exactly one MAILBOX")},
    {"ShowWithoutId", {QStringLiteral("show")}, QStringLiteral("show needs exactly one ID")},
    {"ShowWithTextId",
     {QStringLiteral("show"), QStringLiteral("x1")},
     QStringLiteral("'x1' is not a message ID")},
    {"ShowWithIdZero",
     {QStringLiteral("show"), QStringLiteral("0")},
     QStringLiteral("'0' is not a message ID")},
    {"DirWithoutValue",
     {QStringLiteral("list"), QStringLiteral("--dir")},
     QStringLiteral("option --dir needs a value")},
    {"YesOutsideImport",
     {QStringLiteral("list"), QStringLiteral("--yes")},
     QStringLiteral("option --yes belongs to the command 'import'")},
    {"JsonOutsideList",
     {QStringLiteral("show"), QStringLiteral("3"), QStringLiteral("--json")},
     QStringLiteral("option --json belongs to the command 'list'")},
    {"ValueForAFlag",
     {QStringLiteral("list"), QStringLiteral("--json=1")},
     QStringLiteral("option --json takes no value")},
    {"ThreadsNotANumber",
     {QStringLiteral("import"), QStringLiteral("m"), QStringLiteral("--threads"), QStringLiteral("x")},
     QStringLiteral("--threads needs a number from 0 to 64, not 'x'")},
    {"ThreadsNegative",
     {QStringLiteral("import"), QStringLiteral("m"), QStringLiteral("--threads=-1")},
     QStringLiteral("--threads needs a number from 0 to 64, not '-1'")},
    {"ThreadsOutsideImport",
     {QStringLiteral("list"), QStringLiteral("--threads"), QStringLiteral("2")},
     QStringLiteral("option --threads belongs to the command 'import'")},
    {"ListTakesNoArgument",
     {QStringLiteral("list"), QStringLiteral("all")},
     QStringLiteral("unexpected argument 'all'")},
};

class WrongCommandLines : public testing::TestWithParam<UsageCase> {};

TEST_P(WrongCommandLines, RaiseUsageErrorSayingWhy) {
    // The lambda runs the parse; ThrowsMessage fails if nothing is thrown, if another exception
    // type is thrown, or if what() differs from the expected text.
    EXPECT_THAT([] { ParseArguments(GetParam().arguments); },
                testing::ThrowsMessage<UsageError>(testing::StrEq(GetParam().error.toStdString())));
}

INSTANTIATE_TEST_SUITE_P(Cases, WrongCommandLines, testing::ValuesIn(kUsageCases),
                         [](const testing::TestParamInfo<UsageCase>& AInfo) {
                             return std::string(AInfo.param.name);
                         });

// "--dir" before the command and "--yes" and "--threads" after it all land in the same Options.
TEST(ParseArguments, OptionsMayStandBeforeOrAfterTheCommand) {
    const Options options =
        ParseArguments({QStringLiteral("--dir"), QStringLiteral("/tmp/k"), QStringLiteral("import"),
                        QStringLiteral("mail.mbox"), QStringLiteral("--yes"),
                        QStringLiteral("--threads"), QStringLiteral("0")});
    EXPECT_EQ(options.Kind, Command::Import);
    EXPECT_EQ(options.Dir, QStringLiteral("/tmp/k"));
    EXPECT_EQ(options.Mailbox, QStringLiteral("mail.mbox"));
    EXPECT_TRUE(options.Yes);
    EXPECT_EQ(options.Threads, 0);
    // Without --threads the field stays -1, which differs from an explicit 0.
    EXPECT_EQ(ParseArguments({QStringLiteral("import"), QStringLiteral("m")}).Threads, -1)
        << "the machine's default unless asked";

    // The "=" form splits at the first "=", so a filter value holding spaces and its own "="
    // arrives intact as "anexo = 1".
    const Options list =
        ParseArguments({QStringLiteral("list"), QStringLiteral("--json"),
                        QStringLiteral("--filter=anexo = 1"), QStringLiteral("--dir=/x")});
    EXPECT_EQ(list.Kind, Command::List);
    EXPECT_TRUE(list.Json);
    EXPECT_TRUE(list.HasFilter);
    EXPECT_EQ(list.Filter, QStringLiteral("anexo = 1"));
    EXPECT_EQ(list.Dir, QStringLiteral("/x"));
}

TEST(ParseArguments, DoubleDashEndsTheOptions) {
    // After "--" a word starting with dashes is taken as the mailbox and is not looked up as an
    // option.
    const Options options = ParseArguments(
        {QStringLiteral("import"), QStringLiteral("--"), QStringLiteral("--odd.mbox")});
    EXPECT_EQ(options.Mailbox, QStringLiteral("--odd.mbox"));
}

TEST(ParseArguments, HelpNeedsNothingElse) {
    // --help with no command is accepted rather than raising "no command given"; with a command,
    // it keeps that command's Kind so that command's own help can be chosen.
    const Options overview = ParseArguments({QStringLiteral("--help")});
    EXPECT_TRUE(overview.Help);
    EXPECT_EQ(overview.Kind, Command::None);
    const Options import = ParseArguments({QStringLiteral("import"), QStringLiteral("--help")});
    EXPECT_TRUE(import.Help);
    EXPECT_EQ(import.Kind, Command::Import);
}

TEST(HelpText, EachCommandHasItsOwn) {
    EXPECT_TRUE(HelpText(Command::None).contains(QStringLiteral("Commands:")));
    EXPECT_TRUE(HelpText(Command::Import)
                    .startsWith(QStringLiteral("Usage: korvane-cli [--dir DIR] import")));
    EXPECT_TRUE(HelpText(Command::List).contains(QStringLiteral("--filter TEXT")));
    EXPECT_TRUE(HelpText(Command::Show)
                    .startsWith(QStringLiteral("Usage: korvane-cli [--dir DIR] show ID")));
}

}  // namespace
}  // namespace korvane::cli
