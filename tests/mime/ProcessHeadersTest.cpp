// Header processing: what a loaded message shows for its header fields.
#include <QBuffer>
#include <QTimeZone>
#include <gtest/gtest.h>

#include "mime/IdDateParse.h"
#include "mime/IdMessage.h"

namespace korvane::mime {
namespace {

// Directory of the header fixtures. KORVANE_TEST_DATA must be a string literal so that it joins
// this suffix at compile time, and each file name is appended to the result.
const QString kData = QStringLiteral(KORVANE_TEST_DATA "/mime/headers/");

// Every test runs in a fixed zone: UTC-03:00 without daylight saving time.
class ProcessHeaders : public ::testing::Test {
protected:
    // The fixed -03:00 offset with no daylight saving time keeps every expected local Date value
    // the same on any machine, and the conversions in the Date checks below depend on it.
    void SetUp() override { SetLocalTimeZone(QTimeZone(-3 * 3600)); }
    // Puts a default-constructed QTimeZone back after each test so the fixed zone set in SetUp
    // does not stay in force.
    void TearDown() override { SetLocalTimeZone(QTimeZone()); }

    // Loads a whole fixture file into FMsg. A test that calls a loader twice reuses the same FMsg,
    // so the second load shows what is reset.
    void LoadFile(const char* AName) { FMsg.LoadFromFile(kData + QString::fromLatin1(AName)); }
    // Loads the header block only, so the boundary stack shows what header processing pushed.
    void LoadHeaders(const QByteArray& AHeaderLines) {
        // The blank line ends the header block and a short body follows, so the header parser sees
        // a properly terminated block.
        QByteArray data = AHeaderLines + "\r\nbody\r\n";
        // QBuffer reads the byte array through a pointer rather than a copy, so data must outlive
        // buffer, and both are locals of this call.
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        FMsg.LoadFromStream(buffer, true);
    }

    // gtest builds a new fixture for each test, so every test starts from a fresh message.
    TIdMessage FMsg;
};

// Days since 1899-12-30 of a local wall-clock time.
double Days(int ADays, int AHour, int AMinute, int ASecond) {
    // The fraction is the time of day over the 86400 seconds in a day. For example, Days(43529, 7,
    // 15, 0) = 43529 + 26100/86400 ≈ 43529.3021.
    return ADays + (AHour * 3600 + AMinute * 60 + ASecond) / 86400.0;
}

// Encoded words are decoded into names and the subject, and a quoted display name that contains a
// comma stays one CC entry.
TEST_F(ProcessHeaders, GmailStyleMessageShowsDecodedFields) {
    LoadFile("gmail.eml");
    EXPECT_EQ(FMsg.From().Address(), u"jose.muller@gmail.com");
    EXPECT_EQ(FMsg.From().Name(), u"José Müller");
    EXPECT_EQ(FMsg.Subject(), u"Reunião de equipe");
    EXPECT_EQ(FMsg.Recipients().EMailAddresses(), u"Ana Souza <ana@gmail.com>, bob@example.com");
    ASSERT_EQ(FMsg.CCList().Count(), 1);
    EXPECT_EQ(FMsg.CCList().Items(0).Address(), u"carla@example.org");
    EXPECT_EQ(FMsg.CCList().Items(0).Name(), u"Smith, Carla");
    EXPECT_DOUBLE_EQ(FMsg.Date(), Days(43529, 7, 15, 0));  // 11:15 +0100 is 07:15 at -0300
    EXPECT_EQ(FMsg.MsgId(), u"<CAF=abc123@mail.gmail.com>");
    EXPECT_EQ(FMsg.ContentType(), u"multipart/alternative");
    // A multipart type with no charset parameter leaves CharSet empty, unlike the us-ascii default
    // that text types get below.
    EXPECT_EQ(FMsg.CharSet(), u"");
    EXPECT_EQ(FMsg.Encoding(), meMIME);
    // The mailbox separator line names no header; it is kept as the first raw line.
    EXPECT_TRUE(FMsg.Headers().Strings(0).startsWith(u"From sender@gmail.com"));
}

TEST_F(ProcessHeaders, OutlookStyleMessageShowsQuotedNamesAndPriority) {
    LoadFile("outlook.eml");
    EXPECT_EQ(FMsg.From().Address(), u"David.Miller@corp.example.co.uk");
    // The quoted display name keeps its inner comma, and its quotes are removed.
    EXPECT_EQ(FMsg.From().Name(), u"Miller, David");
    EXPECT_EQ(FMsg.Subject(), u"RE: Q3 budget review");
    EXPECT_EQ(FMsg.Recipients().EMailAddresses(), u"Team <team@corp.example.co.uk>");
    // Only the first CC entry is checked, so the fixture may hold more than one.
    ASSERT_GE(FMsg.CCList().Count(), 1);
    EXPECT_EQ(FMsg.CCList().Items(0).Address(), u"Emma.Jones@corp.example.co.uk");
    EXPECT_DOUBLE_EQ(FMsg.Date(), Days(41500, 13, 2, 11));
    EXPECT_EQ(FMsg.Priority(), mpHighest);
    EXPECT_EQ(FMsg.ContentType(), u"text/plain");
    EXPECT_EQ(FMsg.CharSet(), u"iso-8859-1");
    EXPECT_EQ(FMsg.ContentTransferEncoding(), u"quoted-printable");
}

// Group syntax leaves To empty while the group members listed in Bcc are kept. The Sender display
// name keeps its encoded word undecoded.
TEST_F(ProcessHeaders, DigestWithGroupListsKeepsSenderUndecoded) {
    LoadFile("digest.eml");
    EXPECT_EQ(FMsg.From().Address(), u"list-request@lists.example.org");
    EXPECT_EQ(FMsg.Recipients().Count(), 0);
    ASSERT_EQ(FMsg.BccList().Count(), 2);
    EXPECT_EQ(FMsg.BccList().Items(0).Address(), u"hugo@example.net");
    EXPECT_EQ(FMsg.BccList().Items(1).Address(), u"ines@example.net");
    EXPECT_EQ(FMsg.Sender().Address(), u"owner@lists.example.org");
    // contains() is used, so only the presence of the raw encoded word is required, not the exact
    // name.
    EXPECT_TRUE(FMsg.Sender().Name().contains(u"=?iso-8859-1?Q?M=E9lange?="));
    // EDT is -0400: 23:59:59 on 30 June is 00:59:59 on 1 July at -0300.
    EXPECT_DOUBLE_EQ(FMsg.Date(), Days(37438, 0, 59, 59));
    EXPECT_EQ(FMsg.Priority(), mpNormal);
    // The Newsgroups value is cut at commas outside the first quoted run, so "a,b" stays one entry
    // with its quotes (see the SplitCommaList table below).
    EXPECT_EQ(FMsg.NewsGroups(),
              QStringList({u"comp.mail.misc"_qs, u"\"a,b\""_qs, u"alt.test"_qs}));
    EXPECT_EQ(FMsg.ContentType(), u"multipart/digest");
    EXPECT_EQ(FMsg.CharSet(), u"");
}

// Encoded words split across folded lines are joined, and they may mix charsets within one field.
TEST_F(ProcessHeaders, EncodedWordsFoldedAcrossLinesJoin) {
    LoadFile("folded.eml");
    EXPECT_EQ(FMsg.From().Name(), u"Zoë Lefèvre");
    EXPECT_EQ(FMsg.From().Address(), u"zoe@example.fr");
    EXPECT_EQ(FMsg.Recipients().Items(0).Name(), u"Иван");
    EXPECT_EQ(FMsg.Subject(), u"Встреча 会議 and more");
    // 43831.0 equals Days(43831, 0, 0, 0). A zero fraction means 00:00:00 local time.
    EXPECT_DOUBLE_EQ(FMsg.Date(), 43831.0);  // local midnight
    // A message id written without angle brackets gets them added, as BracketMessageId does below.
    EXPECT_EQ(FMsg.MsgId(), u"<no-brackets@example.fr>");
    // Without MIME-Version the message is plain text and attachments go by uuencode.
    EXPECT_EQ(FMsg.Encoding(), mePlainText);
    EXPECT_EQ(FMsg.MessageParts().AttachmentEncoding(), u"UUE");
    EXPECT_EQ(FMsg.ContentType(), u"text/plain");
    // A text type with no charset gets us-ascii.
    EXPECT_EQ(FMsg.CharSet(), u"us-ascii");
}

// One Content-Type case: the raw header lines, the expected ContentType after the charset and
// boundary parameters are removed, the expected CharSet, and how many boundaries header processing
// pushes.
struct ContentTypeCase {
    const char* name;
    QByteArray header;
    const char16_t* contentType;
    const char16_t* charSet;
    int boundaries;
};
// Lets gtest print the case name instead of raw bytes in failure messages.
void PrintTo(const ContentTypeCase& c, std::ostream* os) { *os << c.name; }

class ProcessHeadersContentType : public ProcessHeaders,
                                  public ::testing::WithParamInterface<ContentTypeCase> {};

TEST_P(ProcessHeadersContentType, SetsTypeCharsetAndBoundary) {
    const ContentTypeCase& c = GetParam();
    LoadHeaders(c.header);
    EXPECT_EQ(FMsg.ContentType(), QStringView(c.contentType));
    EXPECT_EQ(FMsg.CharSet(), QStringView(c.charSet));
    // LoadHeaders passes only header lines, so this count reflects only the boundaries the
    // Content-Type header pushed.
    EXPECT_EQ(FMsg.MIMEBoundary().Count(), c.boundaries);
}

// The cases cover a missing header (text/plain with us-ascii), an explicit charset with no
// us-ascii default, and a boundary that is pushed and removed even from a text/plain value, while
// other parameters such as format=flowed stay in ContentType.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProcessHeadersContentType,
    ::testing::Values(
        ContentTypeCase{"NoHeader", "Subject: x\r\n", u"text/plain", u"us-ascii", 0},
        ContentTypeCase{"HtmlWithQuotedCharset", "Content-Type: text/html; charset=\"UTF-8\"\r\n",
                        u"text/html", u"UTF-8", 0},
        ContentTypeCase{"MultipartWithQuotedBoundary",
                        "Content-Type: multipart/alternative; boundary=\"b1\"\r\n",
                        u"multipart/alternative", u"", 1},
        ContentTypeCase{"EmptyMainValueWithCharset", "Content-Type: ; charset=koi8-r\r\n", u"",
                        u"koi8-r", 0},
        ContentTypeCase{"TextWithoutCharsetGetsUsAscii", "Content-Type: TEXT/enriched\r\n",
                        u"TEXT/enriched", u"us-ascii", 0},
        ContentTypeCase{"OtherParametersStay",
                        "Content-Type: text/plain; format=flowed; charset=utf-8; boundary=z\r\n",
                        u"text/plain; format=flowed", u"utf-8", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// An unquoted boundary is taken whole up to the next ';', including its '=' and '.', and the type
// parameter after it remains in ContentType.
TEST_F(ProcessHeaders, UnquotedBoundaryWithEqualsIsPushedWhole) {
    LoadHeaders(
        "Content-Type: multipart/related; boundary=----=_Part_12_34.56; type=\"text/html\"\r\n");
    EXPECT_EQ(FMsg.MIMEBoundary().Boundary(), QStringView(u"----=_Part_12_34.56"));
    EXPECT_EQ(FMsg.ContentType(), QStringView(u"multipart/related; type=\"text/html\""));
}

// When a header appears twice, only the first occurrence is kept.
TEST_F(ProcessHeaders, FirstOfTwoSubjectsWins) {
    LoadHeaders("Subject: first\r\nSubject: second\r\n");
    EXPECT_EQ(FMsg.Subject(), u"first");
}

TEST_F(ProcessHeaders, RawUtf8SubjectReadsAsUtf8) {
    // Raw 8-bit header bytes are read as UTF-8: C3 A9 is é.
    LoadHeaders("Subject: Caf\xC3\xA9\r\n");
    EXPECT_EQ(FMsg.Subject(), u"Café");
}

// Disposition-Notification-To wins when both headers are present, and Return-Receipt-To is used
// only when it is the only one.
TEST_F(ProcessHeaders, ReceiptRecipientFallsBackToReturnReceiptTo) {
    LoadHeaders("Return-Receipt-To: a@example.com\r\n");
    EXPECT_EQ(FMsg.ReceiptRecipient().Address(), u"a@example.com");
    LoadHeaders(
        "Disposition-Notification-To: b@example.com\r\nReturn-Receipt-To: a@example.com\r\n");
    EXPECT_EQ(FMsg.ReceiptRecipient().Address(), u"b@example.com");
}

// Loading plain headers after a full message clears every field that the new headers do not set.
TEST_F(ProcessHeaders, SecondLoadOverwritesEveryField) {
    LoadFile("gmail.eml");
    LoadHeaders("X-Mailer: nothing else\r\n");
    EXPECT_EQ(FMsg.Subject(), u"");
    EXPECT_EQ(FMsg.Recipients().Count(), 0);
    EXPECT_EQ(FMsg.CCList().Count(), 0);
    EXPECT_EQ(FMsg.Date(), 0.0);
    EXPECT_EQ(FMsg.MsgId(), u"");
    EXPECT_EQ(FMsg.InReplyTo(), u"");
    EXPECT_EQ(FMsg.MIMEBoundary().Count(), 0);
    EXPECT_EQ(FMsg.From().Address(), u"");
}

// Malformed values must not throw. An unparsable Date becomes 0.0, and an unreadable X-Priority
// leaves mpNormal.
TEST_F(ProcessHeaders, GarbageHeaderValuesNeverFailTheLoad) {
    EXPECT_NO_THROW(LoadHeaders("From: <<<@@@>>>\"\r\nTo: =?x?Q?\r\nDate: 99 Foo 99999 99:99\r\n"
                                "Subject: =?utf-8?B?####?=\r\nContent-Type: ;;;===\"\r\n"
                                "X-Priority: (\r\nNewsgroups: \",\",\"\r\n"));
    EXPECT_EQ(FMsg.Date(), 0.0);
    EXPECT_EQ(FMsg.Priority(), mpNormal);
}

struct PriorityCase {
    const char* name;
    const char16_t* text;
    TIdMessagePriority expected;
};
void PrintTo(const PriorityCase& c, std::ostream* os) { *os << c.name; }
class PriorityFromTextTable : public ::testing::TestWithParam<PriorityCase> {};

// Words are checked before digits: "2 (High)" gives mpHighest, "4 (Low)" gives mpLowest, and
// "Non-Urgent" is read as low even though it contains "Urgent". Out-of-range "9" and unknown words
// give mpNormal.
TEST_P(PriorityFromTextTable, ReadsWordsBeforeNumbers) {
    EXPECT_EQ(PriorityFromText(QString::fromUtf16(GetParam().text)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PriorityFromTextTable,
    ::testing::Values(PriorityCase{"ThreeNormal", u"3 (Normal)", mpNormal},
                      PriorityCase{"One", u"1", mpHighest}, PriorityCase{"Two", u" 2 ", mpHigh},
                      PriorityCase{"FourLowWordWins", u"4 (Low)", mpLowest},
                      PriorityCase{"TwoHighWordWins", u"2 (High)", mpHighest},
                      PriorityCase{"ImportanceLow", u"low", mpLowest},
                      PriorityCase{"NonUrgentBeatsUrgent", u"Non-Urgent", mpLowest},
                      PriorityCase{"Urgent", u"URGENT", mpHighest},
                      PriorityCase{"OutOfRange", u"9", mpNormal},
                      PriorityCase{"NotANumber", u"normal", mpNormal},
                      PriorityCase{"Five", u"5", mpLowest}),
    [](const auto& info) { return std::string(info.param.name); });

struct CommaCase {
    const char* name;
    const char16_t* text;
    QStringList expected;
};
void PrintTo(const CommaCase& c, std::ostream* os) { *os << c.name; }
class SplitCommaListTable : public ::testing::TestWithParam<CommaCase> {};

TEST_P(SplitCommaListTable, CutsAtCommasOutsideTheFirstQuotedRun) {
    // The list starts with a stale entry to show that SplitCommaList replaces the contents rather
    // than appending to them.
    QStringList list{u"stale"_qs};
    SplitCommaList(list, QString::fromUtf16(GetParam().text));
    EXPECT_EQ(list, GetParam().expected);
}

// Only the first quoted run protects its commas. In "a" "b,c" the first run closes before the
// comma, so the cut falls inside the second run.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitCommaListTable,
    ::testing::Values(CommaCase{"Empty", u"", {}},
                      CommaCase{"TrimsAndSkipsEmpty", u" a , ,b,", {u"a"_qs, u"b"_qs}},
                      CommaCase{"QuotedCommaProtected", u"\"x,y\",z", {u"\"x,y\""_qs, u"z"_qs}},
                      CommaCase{"SecondQuotedRunNotProtected",
                                u"\"a\" \"b,c\"",
                                {u"\"a\" \"b"_qs, u"c\""_qs}}),
    [](const auto& info) { return std::string(info.param.name); });

// Brackets are added only where they are missing: an empty id stays empty, a lone missing closing
// bracket is added, and a list of ids is left as it is.
TEST(BracketMessageId, AddsOnlyMissingBrackets) {
    EXPECT_EQ(BracketMessageId(u""_qs), u"");
    EXPECT_EQ(BracketMessageId(u"a@b"_qs), u"<a@b>");
    EXPECT_EQ(BracketMessageId(u"<a@b"_qs), u"<a@b>");
    EXPECT_EQ(BracketMessageId(u"<a@b> <c@d>"_qs), u"<a@b> <c@d>");
}

}  // namespace
}  // namespace korvane::mime
