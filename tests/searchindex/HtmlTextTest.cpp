/*
 * Checks HtmlToText, which turns an HTML body into the text a reader would see. A table of named
 * cases fixes its rules. Inline elements join text, while block elements, line breaks and table
 * cells put each piece on its own line. Script, style, head and comments vanish, entities are
 * decoded, and white space is trimmed. Broken markup is recovered, and a declared charset does not
 * change text that is already decoded. Two more tests cover very deep nesting and two threads
 * converting at once.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>

#include "searchindex/HtmlText.h"

namespace korvane::searchindex {
namespace {

struct HtmlCase {
    const char* name;
    std::string html;      // UTF-8
    std::string expected;  // UTF-8
};

void PrintTo(const HtmlCase& c, std::ostream* os) { *os << c.name << ": " << c.html; }

class HtmlToTextCases : public testing::TestWithParam<HtmlCase> {};

TEST_P(HtmlToTextCases, GivesTheTextAReaderSees) {
    EXPECT_EQ(HtmlToText(QString::fromStdString(GetParam().html)).toStdString(),
              GetParam().expected);
}

const HtmlCase kHtmlCases[] = {
    {"InlineElementsDoNotSplitWords", "<p>Hel<b>lo</b> <i>world</i></p>", "Hello world"},
    {"BlocksSeparateWords", "<div>one</div><div>two</div><p>three</p>", "one\ntwo\nthree"},
    {"LineBreakSeparatesWords", "a<br>b<br/>c", "a\nb\nc"},
    {"TableCellsSeparateWords", "<table><tr><td>x</td><td>y</td></tr></table>", "x\ny"},
    {"ScriptAndStyleAreSkipped",
     "<style>.a{color:red}</style><p>seen</p><script>var hidden=1;</script>", "seen"},
    {"HeadIsSkipped", "<html><head><title>t</title></head><body>body</body></html>", "body"},
    {"CommentsAreSkipped", "a<!-- not this -->b", "ab"},
    {"EntitiesAreDecoded", "caf&eacute; &amp; &#231;&#x00e3;o&nbsp;x", "caf\xC3\xA9 & \xC3\xA7\xC3\xA3o x"},
    {"WhiteSpaceRunsCollapse", "<p>  a \t\n  b  </p>", "a\nb"},
    {"UnclosedTagsRecover", "<div><p>a<b>b<div>c", "ab\nc"},
    {"StrayClosingTagsAreIgnored", "a</div></b>b", "ab"},
    {"DeclaredCharsetIsIgnored",
     "<meta charset=\"iso-8859-1\"><p>a\xC3\xA7\xC3\xA3o</p>", "a\xC3\xA7\xC3\xA3o"},
    {"PlainTextWithoutTags", "just text", "just text"},
    {"Empty", "", ""},
    {"OnlyMarkup", "<br><hr><div></div>", ""},
};

INSTANTIATE_TEST_SUITE_P(HtmlText, HtmlToTextCases, testing::ValuesIn(kHtmlCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HtmlText, DeeplyNestedDocumentKeepsItsText) {
    // Long HTML reply chains nest a quote per reply; the parser's default depth limit (256) would
    // drop whatever lies deeper.
    QString html;
    // One hundred thousand nested, never closed divs; only the word may come out, with no line
    // breaks from the blocks around it.
    for (int i = 0; i < 100000; ++i) html += QStringLiteral("<div>");
    html += QStringLiteral("deep");
    EXPECT_EQ(HtmlToText(html), QStringLiteral("deep"));
}

TEST(HtmlText, ThreadsConvertAtTheSameTime) {
    const QString html = QStringLiteral("<p>alpha <b>beta</b></p><div>gamma</div>");
    // Each thread writes its own slot, so the test itself shares nothing between them, and a
    // mismatch can only come from the converter.
    QString results[2];
    std::thread a([&] {
        for (int i = 0; i < 200; ++i) results[0] = HtmlToText(html);
    });
    std::thread b([&] {
        for (int i = 0; i < 200; ++i) results[1] = HtmlToText(html);
    });
    a.join();
    b.join();
    EXPECT_EQ(results[0], QStringLiteral("alpha beta\ngamma"));
    // Both threads must give the same text as the expected one.
    EXPECT_EQ(results[1], results[0]);
}

}  // namespace
}  // namespace korvane::searchindex
