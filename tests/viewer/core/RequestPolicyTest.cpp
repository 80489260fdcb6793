// What a message's browser control may load.
#include <gtest/gtest.h>

#include "viewer/RequestPolicy.h"

namespace korvane::viewer {
namespace {

// One URL and request kind, with the verdict expected from the same policy twice: first with
// remote content off, then after it is turned on.
struct PolicyCase {
    const char* name;
    const char* url;
    RequestKind kind;
    RequestVerdict blocked;  // with remote content not allowed
    RequestVerdict allowed;  // after "show remote content"
};
// gtest finds this overload by argument lookup and prints only the case name in failure messages,
// instead of the struct's raw bytes.
void PrintTo(const PolicyCase& ACase, std::ostream* AOut) { *AOut << ACase.name; }

// Short aliases keep each row of the table on one or two lines: A is allow, R is blocked until the
// reader allows remote content, B is always blocked.
constexpr auto A = RequestVerdict::Allow;
constexpr auto R = RequestVerdict::BlockRemote;
constexpr auto B = RequestVerdict::Block;

const PolicyCase kPolicyCases[] = {
    {"BodyFileIsThePage", "file:///p/WorkMessage/mensagem_6.html", RequestKind::Page, A, A},
    {"AttachmentWithSpaceHashAndAccent", "file:///p/Attachments/A_4_my%20file%20%231%20%C3%A9.pdf",
     RequestKind::Page, A, A},
    {"OtherLocalFileIsBlocked", "file:///etc/passwd", RequestKind::Image, B, B},
    {"AnotherMessagesAttachmentIsBlocked", "file:///p/Attachments/A_5_x.pdf", RequestKind::Frame, B,
     B},
    {"DotDotOutOfTheFolderIsBlocked", "file:///p/WorkMessage/../../etc/passwd", RequestKind::Image,
     B, B},
    {"FileOnAnotherHostIsBlocked", "file://server/p/WorkMessage/mensagem_6.html", RequestKind::Page,
     B, B},
    {"OwnPartIsContent", "cid:logo@korvane.test", RequestKind::Image, A, A},
    {"OwnPartIsNeverThePage", "cid:page@korvane.test", RequestKind::Page, B, B},
    {"RemotePictureWaitsForTheReader", "http://127.0.0.1:8080/pixel.png", RequestKind::Image, R, A},
    {"RemoteStyleSheetWaitsForTheReader", "https://cdn.example.com/a.css", RequestKind::Style, R,
     A},
    {"RemoteFontWaitsForTheReader", "https://fonts.example.com/a.woff2", RequestKind::Font, R, A},
    {"RemoteScriptIsNeverLoaded", "https://evil.example.com/a.js", RequestKind::Script, B, B},
    {"RemoteFrameIsNeverLoaded", "https://evil.example.com/", RequestKind::Frame, B, B},
    {"RemotePageIsNeverLoaded", "https://evil.example.com/", RequestKind::Page, B, B},
    {"RemoteFetchIsNeverMade", "https://evil.example.com/ping", RequestKind::Other, B, B},
    {"InlineDataPicture", "data:image/png;base64,AAAA", RequestKind::Image, A, A},
    {"DataPageInAFrameIsBlocked", "data:text/html,<script>1</script>", RequestKind::Frame, B, B},
    {"EmptyPage", "about:blank", RequestKind::Page, A, A},
    {"PdfViewerResources", "chrome-extension://mhjfbmdgcfjbbpaeojofohoefgiehjai/index.html",
     RequestKind::Frame, A, A},
    {"BrowserPageIsNeverThePage", "chrome://settings", RequestKind::Page, B, B},
    {"UnknownSchemeIsBlocked", "smb://server/share/x.png", RequestKind::Image, B, B},
};

class RequestPolicyTest : public testing::TestWithParam<PolicyCase> {};

// One policy is built per case. The same object is checked before and after SetRemoteAllowed, so
// the second check also shows the allowed files survive that call.
TEST_P(RequestPolicyTest, AllowsOnlyTheMessageAndRemoteContentWhenAsked) {
    RequestPolicy policy;
    policy.SetAllowedFiles({QStringLiteral("/p/WorkMessage/mensagem_6.html"),
                            QString::fromUtf8("/p/Attachments/A_4_my file #1 é.pdf")});
    // A malformed literal stops the case here, rather than being reported as a wrong verdict for
    // an invalid URL.
    const QUrl url(QString::fromUtf8(GetParam().url));
    ASSERT_TRUE(url.isValid()) << GetParam().url;
    EXPECT_EQ(policy.Check(url, GetParam().kind), GetParam().blocked);
    policy.SetRemoteAllowed(true);
    EXPECT_EQ(policy.Check(url, GetParam().kind), GetParam().allowed);
}

// The case names become test names. They are CamelCase ASCII, which gtest accepts as parameter
// names.
INSTANTIATE_TEST_SUITE_P(Urls, RequestPolicyTest, testing::ValuesIn(kPolicyCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.name); });

// A second SetAllowedFiles call replaces the list rather than adding to it: the first message's
// file is blocked once the second is set.
TEST(RequestPolicy, ReplacingTheAllowedFilesForgetsTheOldOnes) {
    RequestPolicy policy;
    policy.SetAllowedFiles({QStringLiteral("/p/WorkMessage/mensagem_6.html")});
    policy.SetAllowedFiles({QStringLiteral("/p/WorkMessage/mensagem_7.html")});
    EXPECT_EQ(policy.Check(QUrl(QStringLiteral("file:///p/WorkMessage/mensagem_6.html")),
                           RequestKind::Page),
              RequestVerdict::Block);
    // This builds the URL with QUrl::fromLocalFile instead of parsing a string, so both ways of
    // forming a file URL are checked against the same allowed path.
    EXPECT_EQ(policy.Check(QUrl::fromLocalFile(QStringLiteral("/p/WorkMessage/mensagem_7.html")),
                           RequestKind::Page),
              RequestVerdict::Allow);
}

struct LinkCase {
    const char* url;
    bool opens;
};

// Only http, https and mailto open on the desktop. The uppercase MAILTO row expects the scheme
// check to ignore case, and an empty URL opens nothing.
TEST(OpensOnDesktop, WebAndMailLinksOnly) {
    const LinkCase cases[] = {
        {"https://example.com/claim", true},
        {"http://example.com", true},
        {"mailto:ana@example.com", true},
        {"MAILTO:ana@example.com", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"cid:logo@korvane.test", false},
        {"ftp://example.com/x", false},
        {"", false},
    };
    for (const LinkCase& c : cases) {
        EXPECT_EQ(OpensOnDesktop(QUrl(QString::fromLatin1(c.url))), c.opens) << c.url;
    }
}

}  // namespace
}  // namespace korvane::viewer
