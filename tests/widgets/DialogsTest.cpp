// The default error display's text and the guard that keeps exceptions out of the event loop.
#include <gtest/gtest.h>

#include "common/Exception.h"
#include "widgets/Dialogs.h"

namespace korvane::widgets {
namespace {

// One message passed to DefaultErrorText, with the exact text expected back.
struct ErrorTextCase {
    const char* name;
    const char16_t* message;
    const char16_t* shown;
};
void PrintTo(const ErrorTextCase& ACase, std::ostream* AOut) { *AOut << ACase.name; }

// The rows are consistent with comparing the last character's code to '.' (0x2E). '!' 0x21, '"'
// 0x22 and ',' 0x2C sit below it and get no full stop. Letters and digits sit above it and get
// one, and a final '.' is not doubled.
const ErrorTextCase kErrorTextCases[] = {
    {"LetterGetsAFullStop", u"Field 'yes' not found", u"Field 'yes' not found."},
    {"FullStopIsNotDoubled", u"Finished.", u"Finished."},
    {"ClosingQuoteIsBelowTheFullStop", u"Cannot open \"a\"", u"Cannot open \"a\""},
    {"DigitGetsAFullStop", u"Row 3 does not exist 4", u"Row 3 does not exist 4."},
    {"CharactersBelowTheFullStopGetNone", u"Done!", u"Done!"},
    {"CommaIsBelowTheFullStop", u"a,", u"a,"},
    {"EmptyStaysEmpty", u"", u""},
};

class DefaultErrorTextTest : public testing::TestWithParam<ErrorTextCase> {};

TEST_P(DefaultErrorTextTest, AppendsAFullStopByTheLastCharacter) {
    EXPECT_EQ(DefaultErrorText(QString::fromUtf16(GetParam().message)),
              QString::fromUtf16(GetParam().shown));
}
INSTANTIATE_TEST_SUITE_P(Texts, DefaultErrorTextTest, testing::ValuesIn(kErrorTextCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.name); });

class RecordingDialogs : public Dialogs {
public:
    bool AskYesNo(QWidget*, const QString&) override { return false; }
    void ShowMessage(QWidget*, const QString&) override {}
    void ShowError(QWidget*, const QString& AText) override { Errors.append(AText); }
    std::optional<QString> OpenFile(QWidget*, const OpenFileSettings&) override { return {}; }
    QStringList Errors;
};

// RunShowingErrors returns true when the body raises nothing and false when it catches. A
// korvane::Exception and a plain std::runtime_error are both shown, each with the full-stop rule
// applied. The global is reset before comparing because dialogs is a local that dies with the
// test.
TEST(RunShowingErrors, ShowsTheMessageOfWhatTheBodyRaised) {
    RecordingDialogs dialogs;
    SetDialogs(&dialogs);
    EXPECT_TRUE(RunShowingErrors(nullptr, [] {}));
    EXPECT_FALSE(RunShowingErrors(
        nullptr, [] { throw korvane::Exception(QStringLiteral("Table is not open")); }));
    EXPECT_FALSE(RunShowingErrors(nullptr, [] { throw std::runtime_error("plain"); }));
    SetDialogs(nullptr);
    EXPECT_EQ(dialogs.Errors, QStringList({QStringLiteral("Table is not open."),
                                           QStringLiteral("plain.")}));
}

}  // namespace
}  // namespace korvane::widgets
