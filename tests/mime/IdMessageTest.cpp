/*
 * Tests loading whole messages through TIdMessage and the TIdMessageClient that reads them. A file
 * or byte stream is read as a header block, the header fields are processed into content type,
 * charset, encoding and the boundary stack, and then a body block follows unless only headers were
 * asked for. Fixture files come from the test data folder, and LoadBytes wraps inline bytes in a
 * QBuffer. Client subclasses override the header and body readers to record what each stage
 * receives or to fail midway, and CountingPart counts destructions to show which calls destroy
 * parts. The rest covers setters, construction defaults and the small helper types.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <ostream>
#include <string>
#include <vector>

#include "mime/IdIOHandler.h"
#include "mime/IdMessage.h"
#include "mime/IdMessageClient.h"
#include "tests/support/TestText.h"

namespace korvane::mime {
namespace {

using korvane::test_support::Strings;

using testing::ElementsAre;
using testing::IsEmpty;
using testing::StrEq;
using testing::ThrowsMessage;

// Literals are read as UTF-8 so that non-ASCII expectations compare as characters.
QString Q(const char* text) { return QString::fromUtf8(text); }
// Results go back to std::string so gtest prints readable text on a failed comparison.
std::string S(const QString& text) { return text.toStdString(); }

// KORVANE_TEST_DATA is a string literal supplied by the build, pasted here as the path prefix.
QString Fixture(const char* name) {
    return QStringLiteral(KORVANE_TEST_DATA "/mime/messages/") + QString::fromUtf8(name);
}

// A fixture that fails to open is reported with its name, but the test continues with empty data.
QByteArray ReadFixture(const char* name) {
    QFile file(Fixture(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}


// The bytes are copied because QBuffer takes a non-const QByteArray pointer while data is const.
void LoadBytes(TIdMessage& msg, const QByteArray& data, bool headersOnly = false) {
    QByteArray bytes = data;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    msg.LoadFromStream(buffer, headersOnly);
}

// A part kind for the tests: counts its destructions.
class CountingPart : public TIdMessagePart {
public:
    // destroyed points to a counter owned by the test, which must outlive the part.
    CountingPart(TIdMessageParts* collection, int* destroyed)
        : TIdMessagePart(collection), FDestroyed(destroyed) {}
    ~CountingPart() override { ++*FDestroyed; }
    // Reports the text kind; no test in this file reads it.
    TIdMessagePartType PartType() const override { return mptText; }

private:
    int* FDestroyed;
};

// ---------------------------------------------------------------------------------------------
// Loading

TEST(TIdMessage, LoadFromFileKeepsRawHeaderLinesAndReadsThePlainBody) {
    // The raw header lines keep the mailbox separator line first and keep the folded continuation
    // as its own line.
    TIdMessage msg;
    msg.LoadFromFile(Fixture("plain-crlf.eml"));
    EXPECT_THAT(
        Strings(msg.Headers().Lines()),
        ElementsAre("From sender@example.com Mon Jan  1 12:34:56 2024",
                    "From: Ana <ana@example.com>", "Subject: Hello", "  folded  world",
                    "Content-Type: text/plain; charset=\"iso-8859-1\"", "X-Latin: caf\xC3\xA9"));
    EXPECT_EQ(msg.Headers().GetValue(u"X-Latin"), QStringLiteral("caf\u00E9"));
    // Unfolding joins "Hello" and "  folded  world" with one space in place of the continuation's
    // leading whitespace, while the inner double space stays.
    EXPECT_EQ(S(msg.Headers().GetValue(u"subject")), "Hello folded  world");
    // The charset parameter leaves the stored type and appears in CharSet without its quotes.
    EXPECT_EQ(S(msg.ContentType()), "text/plain");
    EXPECT_EQ(S(msg.CharSet()), "iso-8859-1");
    // Without a MIME-Version header the message counts as plain text.
    EXPECT_EQ(msg.Encoding(), mePlainText);
    // "." and ".." lines are data: the message ends only with the file.
    EXPECT_THAT(Strings(msg.Body()), ElementsAre("Body line 1", ".", "..dots stay", "",
                                               "caf\xC3\xA9 ", "last line without break"));
    // A plain body is kept as lines, not split into parts.
    EXPECT_THAT(msg.MessageParts().Count(), 0);
}

TEST(TIdMessage, LfOnlyFileLoadsLikeTheCrLfFile) {
    const QByteArray crlf = ReadFixture("plain-crlf.eml");
    QByteArray lf = crlf;
    // Every CRLF becomes a bare LF; the ASSERT makes sure the fixture really used CRLF, so the
    // comparison tests something.
    lf.replace("\r\n", "\n");
    ASSERT_NE(lf, crlf);
    TIdMessage a;
    LoadBytes(a, crlf);
    TIdMessage b;
    LoadBytes(b, lf);
    EXPECT_EQ(a.Headers().Lines(), b.Headers().Lines());
    EXPECT_EQ(a.Body(), b.Body());
    EXPECT_EQ(a.ContentType(), b.ContentType());
}

TEST(TIdMessage, HeadersTextIsTheHeaderBlockWithCrLf) {
    TIdMessage msg;
    // The input uses bare LF; Text rejoins the raw header lines, continuation included, with CRLF
    // and omits the blank line and the body.
    LoadBytes(msg, "A: 1\n b\nC: 2\n\nbody\n");
    EXPECT_EQ(S(msg.Headers().Text()), "A: 1\r\n b\r\nC: 2\r\n");
}

TEST(TIdMessage, MimeHeadersGiveContentTypeCharsetEncodingAndTopBoundary) {
    TIdMessage msg;
    // The second argument asks for headers only.
    msg.LoadFromFile(Fixture("multipart-mime.eml"), true);
    // The stored type keeps format=flowed, while the boundary and the charset are held separately.
    EXPECT_EQ(S(msg.ContentType()), "multipart/mixed; format=flowed");
    EXPECT_EQ(S(msg.CharSet()), "utf-8");
    EXPECT_EQ(S(msg.ContentTransferEncoding()), "7bit");
    EXPECT_EQ(msg.Encoding(), meMIME);
    // MIME encoding switches the parts' attachment encoding to "MIME".
    EXPECT_EQ(S(msg.MessageParts().AttachmentEncoding()), "MIME");
    ASSERT_EQ(msg.MIMEBoundary().Count(), 1);
    EXPECT_EQ(S(msg.MIMEBoundary().Boundary()), "=_b1.x");
    // The message's own boundary has no parent part, so its parent index is -1.
    EXPECT_EQ(msg.MIMEBoundary().ParentPart(), -1);
    EXPECT_THAT(msg.Body(), IsEmpty());
}

TEST(TIdMessage, HeaderOnlyLoadReadsNoBody) {
    TIdMessage msg;
    msg.LoadFromFile(Fixture("plain-crlf.eml"), true);
    // The same six raw lines that the full load lists.
    EXPECT_EQ(msg.Headers().Count(), 6);
    EXPECT_THAT(msg.Body(), IsEmpty());
}

TEST(TIdMessage, EmptyFileGivesNoHeadersNoBodyAndTheDefaults) {
    TIdMessage msg;
    msg.LoadFromFile(Fixture("empty.eml"));
    EXPECT_EQ(msg.Headers().Count(), 0);
    EXPECT_THAT(msg.Body(), IsEmpty());
    // These are the defaults used when there is no Content-Type header at all.
    EXPECT_EQ(S(msg.ContentType()), "text/plain");
    EXPECT_EQ(S(msg.CharSet()), "us-ascii");
    EXPECT_EQ(msg.Encoding(), mePlainText);
    EXPECT_EQ(msg.MIMEBoundary().Count(), 0);
}

TEST(TIdMessage, WithoutBlankLineEveryLineIsAHeaderAndNoBodyIsRead) {
    TIdMessage msg;
    msg.LoadFromFile(Fixture("headers-no-blank-line.eml"));
    // The "." line is an ordinary line here too.
    EXPECT_THAT(Strings(msg.Headers().Lines()),
                ElementsAre("From: a@example.com", "Subject: no body", ".", "X-After-Dot: kept"));
    EXPECT_EQ(S(msg.Headers().GetValue(u"X-After-Dot")), "kept");
    // With no blank line, reading stops at the end of the data inside the header block, so there
    // is no body.
    EXPECT_THAT(msg.Body(), IsEmpty());
    EXPECT_EQ(S(msg.ContentType()), "text/plain");
}

TEST(TIdMessage, MissingFileRaisesCannotLoadAndLeavesTheMessageAlone) {
    TIdMessage msg;
    // The state is set beforehand so the test can show that a failed load leaves it as it was.
    msg.SetSubject(Q("kept"));
    msg.Body().append(Q("kept body"));
    const QString name = QStringLiteral("/nonexistent-folder/M_1.txt");
    EXPECT_THAT([&] { msg.LoadFromFile(name); },
                ThrowsMessage<EIdMessageCannotLoad>(
                    StrEq("Cannot load message from file /nonexistent-folder/M_1.txt")));
    EXPECT_EQ(S(msg.Subject()), "kept");
    EXPECT_THAT(Strings(msg.Body()), ElementsAre("kept body"));
}

TEST(TIdMessage, FolderNameIsNotAMessageFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TIdMessage msg;
    // A directory path fails with the same exception and message format as a missing file.
    EXPECT_THAT([&] { msg.LoadFromFile(dir.path()); },
                ThrowsMessage<EIdMessageCannotLoad>(
                    StrEq("Cannot load message from file " + S(dir.path()))));
}

TEST(TIdMessage, UnreadableFileRaisesFileOpenError) {
    // Root ignores permission bits, so the open would succeed and the test would prove nothing.
    if (geteuid() == 0) GTEST_SKIP() << "root reads files without read permission";
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("locked.eml"));
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Subject: x\r\n");
    file.close();
    // Owner write permission only, so opening for reading fails. That failure raises
    // FileOpenError, not the cannot-load error used for a missing path.
    ASSERT_TRUE(file.setPermissions(QFileDevice::WriteOwner));
    TIdMessage msg;
    msg.SetSubject(Q("kept"));
    EXPECT_THROW(msg.LoadFromFile(name), FileOpenError);
    EXPECT_EQ(S(msg.Subject()), "kept");
}

TEST(TIdMessage, FileNamesWithSpacesAndNonAsciiLetters) {
    QTemporaryDir dir;
    // The name contains spaces, a non-ASCII letter and '#', and must still reach the file system
    // intact.
    const QString name = dir.filePath(QStringLiteral("M_7 caf\u00E9 #1.txt"));
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Subject: x\r\n\r\nbody\r\n");
    file.close();
    TIdMessage msg;
    msg.LoadFromFile(name);
    EXPECT_THAT(Strings(msg.Body()), ElementsAre("body"));
}

TEST(TIdMessage, SecondLoadLeavesOnlyTheUntouchedFieldsOfTheFirst) {
    TIdMessage msg;
    LoadBytes(msg, ReadFixture("multipart-mime.eml"));
    int destroyed = 0;
    // The part is added after the first load so that the second load must destroy it.
    msg.MessageParts().Add<CountingPart>(&destroyed);
    // Fields that header processing of a later stage fills, set by hand here.
    msg.SetSubject(Q("s"));
    msg.FromList().Add().SetAddress(Q("a@example.com"));
    msg.Recipients().Add().SetAddress(Q("b@example.com"));
    msg.CCList().Add().SetAddress(Q("c@example.com"));
    msg.BccList().Add().SetAddress(Q("d@example.com"));
    msg.ReplyTo().Add().SetAddress(Q("e@example.com"));
    msg.Sender().SetText(Q("Sender <f@example.com>"));
    msg.ReceiptRecipient().SetText(Q("g@example.com"));
    msg.NewsGroups().append(Q("comp.mail"));
    msg.SetOrganization(Q("o"));
    msg.SetReferences(Q("<r@x>"));
    msg.SetContentDisposition(Q("inline"));
    msg.SetDate(45000.5);
    msg.SetPriority(mpHighest);
    TIdMessageFlagsSet flags;
    flags.Include(mfSeen);
    msg.SetFlags(flags);
    msg.SetMsgId(Q("id@x"));
    msg.SetUID(Q("u"));
    msg.ExtraHeaders().Add(Q("X: 1"));
    msg.LastGeneratedHeaders().Add(Q("Y: 2"));
    msg.SetConvertPreamble(false);
    msg.SetIsMsgSinglePartMime(true);
    // Fields that loading does not touch.
    msg.SetAttachmentTempDirectory(Q("/tmp/attachments"));
    msg.SetIsEncoded(true);
    msg.SetNoEncode(true);
    msg.SetExceptionOnBlockedAttachments(true);
    msg.SetInReplyTo(Q("prev@x"));

    // The second load must reset every field set above, except the four untouched ones marked
    // later.
    LoadBytes(msg, "X-Other: second\r\n\r\nline\r\n");

    // The counting part was destroyed exactly once, and the collection is empty.
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(msg.MessageParts().Count(), 0);
    EXPECT_THAT(Strings(msg.Headers().Lines()), ElementsAre("X-Other: second"));
    EXPECT_THAT(Strings(msg.Body()), ElementsAre("line"));
    EXPECT_EQ(S(msg.ContentType()), "text/plain");
    EXPECT_EQ(S(msg.CharSet()), "us-ascii");
    EXPECT_EQ(S(msg.ContentTransferEncoding()), "");
    EXPECT_EQ(msg.Encoding(), mePlainText);
    // The encoding falls back to plain text, so the attachment encoding returns to "UUE".
    EXPECT_EQ(S(msg.MessageParts().AttachmentEncoding()), "UUE");
    EXPECT_EQ(msg.MIMEBoundary().Count(), 0);
    EXPECT_EQ(S(msg.Subject()), "");
    EXPECT_EQ(msg.FromList().Count(), 0);
    EXPECT_EQ(msg.Recipients().Count(), 0);
    EXPECT_EQ(msg.CCList().Count(), 0);
    EXPECT_EQ(msg.BccList().Count(), 0);
    EXPECT_EQ(msg.ReplyTo().Count(), 0);
    EXPECT_EQ(S(msg.Sender().Address()), "");
    EXPECT_EQ(S(msg.Sender().Name()), "");
    EXPECT_EQ(S(msg.ReceiptRecipient().Address()), "");
    EXPECT_THAT(msg.NewsGroups(), IsEmpty());
    EXPECT_EQ(S(msg.Organization()), "");
    EXPECT_EQ(S(msg.References()), "");
    EXPECT_EQ(S(msg.ContentDisposition()), "");
    EXPECT_EQ(msg.Date(), 0.0);
    EXPECT_EQ(msg.Priority(), mpNormal);
    EXPECT_TRUE(msg.Flags().IsEmpty());
    EXPECT_EQ(S(msg.MsgId()), "");
    EXPECT_EQ(S(msg.UID()), "");
    EXPECT_EQ(msg.ExtraHeaders().Count(), 0);
    EXPECT_EQ(msg.LastGeneratedHeaders().Count(), 0);
    // These two return to their construction defaults rather than keeping the values set above.
    EXPECT_TRUE(msg.ConvertPreamble());
    EXPECT_FALSE(msg.IsMsgSinglePartMime());

    // These four survive the second load.
    EXPECT_EQ(S(msg.AttachmentTempDirectory()), "/tmp/attachments");
    EXPECT_TRUE(msg.IsEncoded());
    EXPECT_TRUE(msg.NoEncode());
    EXPECT_TRUE(msg.ExceptionOnBlockedAttachments());
    // Clear leaves InReplyTo alone, but header processing assigns it on every load.
    EXPECT_EQ(S(msg.InReplyTo()), "");
}

TEST(TIdMessage, FromOfAMessageWithoutFromAddsOneEmptyItem) {
    TIdMessage msg;
    LoadBytes(msg, "Subject: x\r\n\r\n");
    // No From header leaves the list empty; calling From() adds one empty item, as the count going
    // to 1 shows.
    EXPECT_EQ(msg.FromList().Count(), 0);
    EXPECT_EQ(S(msg.From().Address()), "");
    EXPECT_EQ(S(msg.From().Name()), "");
    EXPECT_EQ(msg.FromList().Count(), 1);
    msg.FromList().Add().SetAddress(Q("second@example.com"));
    // From() keeps returning the first item, so adding a second address does not change what it
    // reports.
    EXPECT_EQ(S(msg.From().Address()), "");
    EXPECT_EQ(msg.FromList().Count(), 2);
}

// ---------------------------------------------------------------------------------------------
// Header processing of the content fields

struct ContentCase {
    const char* name;
    const char* headers;
    const char* contentType;
    const char* charSet;
    // Boundaries in stack order, topmost first, as the test pops them.
    std::vector<std::string> boundaries;
    TIdMessageEncoding encoding;
};

void PrintTo(const ContentCase& c, std::ostream* os) { *os << c.name; }

// The us-ascii default applies only to text types, matched regardless of case, and never to
// multipart. A boundary is pushed even without MIME-Version, while MIME encoding needs a non-empty
// MIME-Version. Only the first Content-Type counts, and a mailbox "From " line is not treated as a
// header field.
const ContentCase kContentCases[] = {
    {"NoContentTypeIsPlainUsAscii", "Subject: x", "text/plain", "us-ascii", {}, mePlainText},
    {"QuotedCharsetIsTakenOut",
     "Content-Type: text/html; charset=\"UTF-8\"",
     "text/html",
     "UTF-8",
     {},
     mePlainText},
    {"TextWithoutCharsetGetsUsAscii",
     "Content-Type: TEXT/Plain; format=flowed",
     "TEXT/Plain; format=flowed",
     "us-ascii",
     {},
     mePlainText},
    {"MultipartHasNoDefaultCharset",
     "MIME-Version: 1.0\nContent-Type: multipart/alternative; boundary=\"b=1\"",
     "multipart/alternative",
     "",
     {"b=1"},
     meMIME},
    {"EmptyMainValueKeepsTheCharset",
     "Content-Type: ; charset=utf-8",
     "",
     "utf-8",
     {},
     mePlainText},
    {"BoundaryWithoutMimeVersionIsStillPushed",
     "Content-Type: multipart/mixed; boundary=x",
     "multipart/mixed",
     "",
     {"x"},
     mePlainText},
    {"MultipartWithoutBoundaryPushesNothing",
     "MIME-Version: 1.0\nContent-Type: multipart/mixed",
     "multipart/mixed",
     "",
     {},
     meMIME},
    {"FirstContentTypeWins",
     "Content-Type: text/html\nContent-Type: image/png",
     "text/html",
     "us-ascii",
     {},
     mePlainText},
    {"FoldedContentTypeIsUnfolded",
     "Content-Type: text/plain;\n\tcharset=koi8-r",
     "text/plain",
     "koi8-r",
     {},
     mePlainText},
    {"EmptyMimeVersionIsPlainText",
     "MIME-Version:\nContent-Type: text/plain",
     "text/plain",
     "us-ascii",
     {},
     mePlainText},
    {"MailboxSeparatorLineIsNoHeader",
     "From a@b Mon Jan  1 12:34:56 2024\nContent-Type: text/plain; charset=x",
     "text/plain",
     "x",
     {},
     mePlainText},
};

class ProcessHeadersTable : public testing::TestWithParam<ContentCase> {};

TEST_P(ProcessHeadersTable, SetsTheContentFields) {
    const ContentCase& c = GetParam();
    TIdMessage msg;
    // Each case's headers are followed by an LF blank line and a one-line body.
    LoadBytes(msg, QByteArray(c.headers) + "\n\nbody\n");
    EXPECT_EQ(S(msg.ContentType()), c.contentType);
    EXPECT_EQ(S(msg.CharSet()), c.charSet);
    std::vector<std::string> boundaries;
    // The stack is drained by popping, and every entry must be top-level (parent -1).
    while (msg.MIMEBoundary().Count() > 0) {
        boundaries.push_back(S(msg.MIMEBoundary().Boundary()));
        EXPECT_EQ(msg.MIMEBoundary().ParentPart(), -1);
        msg.MIMEBoundary().Pop();
    }
    EXPECT_EQ(boundaries, c.boundaries);
    EXPECT_EQ(msg.Encoding(), c.encoding);
    // The attachment encoding follows the encoding: "MIME" for meMIME, "UUE" otherwise.
    EXPECT_EQ(S(msg.MessageParts().AttachmentEncoding()), c.encoding == meMIME ? "MIME" : "UUE");
}

INSTANTIATE_TEST_SUITE_P(Cases, ProcessHeadersTable, testing::ValuesIn(kContentCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// The client and its seams

// Records what the body reader is handed.
class RecordingClient : public TIdMessageClient {
public:
    std::vector<std::string> seenHeaders;
    std::string firstBodyLine;
    std::string contentTypeAtBody;
    std::string delim;
    int bodyCalls = 0;

protected:
    // Calls the base reader, then snapshots the header lines, and returns the base result so the
    // client carries on as usual.
    QString ReadHeaderBlock(TIdMessage& msg, const QString& altTerm) override {
        const QString last = TIdMessageClient::ReadHeaderBlock(msg, altTerm);
        seenHeaders = Strings(msg.Headers().Lines());
        return last;
    }
    // Reads only the first body line through the client's IOHandler and leaves the rest unread.
    void ReadBodyBlock(TIdMessage& msg, const QString& aDelim) override {
        ++bodyCalls;
        delim = S(aDelim);
        contentTypeAtBody = S(msg.ContentType());
        bool msgEnd = false;
        firstBodyLine = S(IOHandler()->ReadLnRFC(msgEnd));
    }
};

TEST(TIdMessageClient, BodyReaderStartsOnTheLineAfterTheBlankLine) {
    TIdMessage msg;
    msg.Body().append(Q("not cleared by the client"));
    QByteArray bytes("Content-Type: text/html; charset=x\r\n\r\nfirst\r\nsecond\r\n");
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    RecordingClient client;
    // Passing false for the last argument asks for the body as well as the headers.
    client.ProcessMessage(msg, buffer, false);
    EXPECT_EQ(client.bodyCalls, 1);
    EXPECT_EQ(client.delim, ".");
    EXPECT_EQ(client.firstBodyLine, "first");
    // The content type has already been processed when the body reader runs, so header processing
    // sits between the two reads.
    EXPECT_EQ(client.contentTypeAtBody, "text/html");
    // ProcessMessage itself does not clear a body that was already there.
    EXPECT_THAT(Strings(msg.Body()), ElementsAre("not cleared by the client"));
    // The handler exists only for the duration of the call, and the caller's buffer is left open.
    EXPECT_EQ(client.IOHandler(), nullptr);
    EXPECT_TRUE(buffer.isOpen());
}

TEST(TIdMessageClient, NoBodyIsReadWhenTheDataEndsInTheHeaderBlockOrOnlyHeadersAreAsked) {
    TIdMessage msg;
    RecordingClient client;
    QByteArray noBlank("A: 1\r\nB: 2");
    QBuffer buffer(&noBlank);
    buffer.open(QIODevice::ReadOnly);
    // The data ends inside the header block, so the body reader is never reached.
    client.ProcessMessage(msg, buffer, false);
    EXPECT_EQ(client.bodyCalls, 0);
    EXPECT_THAT(client.seenHeaders, ElementsAre("A: 1", "B: 2"));

    QByteArray withBody("A: 1\r\n\r\nbody\r\n");
    QBuffer second(&withBody);
    second.open(QIODevice::ReadOnly);
    // Here a body exists, but headersOnly is true.
    client.ProcessMessage(msg, second, true);
    EXPECT_EQ(client.bodyCalls, 0);
}

TEST(TIdMessageClient, WithoutLineSourceNothingIsRead) {
    TIdMessage msg;
    RecordingClient client;
    // This overload has no line source, so neither reader runs.
    client.ProcessMessage(msg, false);
    EXPECT_TRUE(client.seenHeaders.empty());
    EXPECT_EQ(client.bodyCalls, 0);
}

// Raises in the body reader, to show that the line source is released on failure.
class FailingClient : public TIdMessageClient {
protected:
    void ReadBodyBlock(TIdMessage&, const QString&) override {
        throw EIdException(QStringLiteral("failed"));
    }
};

TEST(TIdMessageClient, FailureReleasesTheLineSourceAndKeepsWhatWasRead) {
    TIdMessage msg;
    QByteArray bytes("Subject: s\r\n\r\nbody\r\n");
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    FailingClient client;
    // The exception from the body reader propagates out of ProcessMessage.
    EXPECT_THROW(client.ProcessMessage(msg, buffer, false), EIdException);
    // The handler is released even though the call threw, and the headers read before the failure
    // stay in the message.
    EXPECT_EQ(client.IOHandler(), nullptr);
    EXPECT_THAT(Strings(msg.Headers().Lines()), ElementsAre("Subject: s"));
}

TEST(TIdMessageClient, ProcessingAFileThatCannotBeOpenedRaisesFileOpenError) {
    TIdMessage msg;
    TIdMessageClient client;
    EXPECT_THROW(client.ProcessMessage(msg, QStringLiteral("/nonexistent-folder/x.eml"), false),
                 FileOpenError);
    // The same client works again after the failed call.
    client.ProcessMessage(msg, Fixture("plain-crlf.eml"), false);
    EXPECT_EQ(msg.Body().size(), 6);
}

// ---------------------------------------------------------------------------------------------
// Properties and parts

TEST(TIdMessage, ConstructionState) {
    TIdMessage msg;
    // Before any load the encoding is meDefault; a load sets it to plain text or MIME.
    EXPECT_EQ(msg.Encoding(), meDefault);
    EXPECT_EQ(S(msg.MessageParts().AttachmentEncoding()), "UUE");
    EXPECT_EQ(msg.MessageParts().OwnerMessage(), &msg);
    EXPECT_EQ(msg.Priority(), mpNormal);
    EXPECT_TRUE(msg.ConvertPreamble());
    EXPECT_FALSE(msg.NoDecode());
    EXPECT_EQ(msg.Headers().QuoteType(), QuoteRFC822);
    EXPECT_EQ(msg.ExtraHeaders().QuoteType(), QuoteRFC822);
    EXPECT_EQ(msg.LastGeneratedHeaders().QuoteType(), QuoteRFC822);
}

// ClearHeader resets Encoding but not the attachment encoding, which only SetEncoding changes.
TEST(TIdMessage, EncodingSetterSetsAttachmentEncodingButClearHeaderDoesNot) {
    TIdMessage msg;
    msg.SetEncoding(meMIME);
    EXPECT_EQ(S(msg.MessageParts().AttachmentEncoding()), "MIME");
    msg.ClearHeader();
    EXPECT_EQ(msg.Encoding(), meDefault);
    EXPECT_EQ(S(msg.MessageParts().AttachmentEncoding()), "MIME");
    msg.SetEncoding(mePlainText);
    EXPECT_EQ(S(msg.MessageParts().AttachmentEncoding()), "UUE");
}

TEST(TIdMessage, MessageIdsAreBracketed) {
    TIdMessage msg;
    msg.SetMsgId(Q("a@b"));
    EXPECT_EQ(S(msg.MsgId()), "<a@b>");
    // A missing angle bracket is added on whichever side it is missing.
    msg.SetMsgId(Q("<a@b"));
    EXPECT_EQ(S(msg.MsgId()), "<a@b>");
    // A value that already starts with "<" and ends with ">" is kept as it is, even when it holds
    // two ids.
    msg.SetMsgId(Q("<a@b> <c@d>"));
    EXPECT_EQ(S(msg.MsgId()), "<a@b> <c@d>");
    msg.SetMsgId(QString());
    EXPECT_EQ(S(msg.MsgId()), "");
    // In-Reply-To gets the same bracketing, here adding the opening bracket.
    msg.SetInReplyTo(Q("x@y>"));
    EXPECT_EQ(S(msg.InReplyTo()), "<x@y>");
    msg.SetInReplyTo(QString());
    EXPECT_EQ(S(msg.InReplyTo()), "");
}

TEST(TIdMessage, AttachmentTempDirectoryLosesItsTrailingDelimiter) {
    TIdMessage msg;
    // One trailing path delimiter is removed, and a path without one is unchanged.
    msg.SetAttachmentTempDirectory(Q("/var/tmp/"));
    EXPECT_EQ(S(msg.AttachmentTempDirectory()), "/var/tmp");
    msg.SetAttachmentTempDirectory(Q("/var/tmp"));
    EXPECT_EQ(S(msg.AttachmentTempDirectory()), "/var/tmp");
    msg.SetAttachmentTempDirectory(QString());
    EXPECT_EQ(S(msg.AttachmentTempDirectory()), "");
}

TEST(TIdMessage, DoCreateAttachmentAsksTheHandlerWithTheHeaders) {
    TIdMessage msg;
    QStringList seen;
    TIdMessage* seenMsg = nullptr;
    bool startedEmpty = false;
    // The handler receives the message, the header list, and a reference to the attachment
    // pointer, which it may fill in.
    msg.SetOnCreateAttachment([&](TIdMessage& m, const QStringList& headers, TIdAttachment*& a) {
        seenMsg = &m;
        seen = headers;
        startedEmpty = a == nullptr;
    });
    // Any non-null value: the handler must see it reset to null.
    TIdAttachment* attachment = reinterpret_cast<TIdAttachment*>(&msg);
    // The single header entry must reach the handler unchanged.
    msg.DoCreateAttachment({Q("Content-Type=image/png")}, attachment);
    EXPECT_EQ(seenMsg, &msg);
    EXPECT_THAT(Strings(seen), ElementsAre("Content-Type=image/png"));
    EXPECT_TRUE(startedEmpty);
}

TEST(TIdMessageParts, PartsAreOwnedInOrderAndDestroyedOnRemoval) {
    TIdMessage msg;
    int destroyed = 0;
    TIdMessageParts& parts = msg.MessageParts();
    CountingPart& first = parts.Add<CountingPart>(&destroyed);
    CountingPart& second = parts.Add<CountingPart>(&destroyed);
    parts.Add<CountingPart>(&destroyed);
    EXPECT_EQ(parts.Count(), 3);
    EXPECT_EQ(&parts.Items(0), &first);
    // A part added through a message's collection has no parent, points back to that collection
    // and that message, and uses RFC 822 header quoting.
    EXPECT_EQ(first.ParentPart(), -1);
    EXPECT_EQ(first.MessageParts(), &parts);
    EXPECT_EQ(first.OwnerMessage(), &msg);
    EXPECT_EQ(first.Headers().QuoteType(), QuoteRFC822);
    EXPECT_EQ(parts.IndexOf(&second), 1);

    // Remove destroys the part as well as unlinking it, so its pointer must not be used again.
    parts.Remove(&second);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(parts.Count(), 2);
    EXPECT_EQ(parts.IndexOf(&second), -1);
    parts.Delete(0);
    EXPECT_EQ(destroyed, 2);
    // ClearBody destroys the parts that remain.
    msg.ClearBody();
    EXPECT_EQ(destroyed, 3);
    EXPECT_EQ(parts.Count(), 0);
    EXPECT_THROW(parts.Items(0), std::out_of_range);
}

TEST(TIdMessageParts, PartsDieWithTheirMessage) {
    int destroyed = 0;
    {
        // The message's destructor destroys every part it still holds.
        TIdMessage msg;
        msg.MessageParts().Add<CountingPart>(&destroyed);
        msg.MessageParts().Add<CountingPart>(&destroyed);
    }
    EXPECT_EQ(destroyed, 2);
}

TEST(TIdMIMEBoundary, IsAStackOfBoundariesWithTheirParents) {
    TIdMIMEBoundary stack;
    EXPECT_EQ(stack.Count(), 0);
    // An empty stack reads as "" and -1, and popping it does nothing.
    EXPECT_EQ(S(stack.Boundary()), "");
    EXPECT_EQ(stack.ParentPart(), -1);
    stack.Pop();
    stack.Push(Q("outer"), -1);
    // Each boundary is pushed with the index of the part it belongs to, and Boundary and
    // ParentPart read the top entry.
    stack.Push(Q("inner"), 3);
    EXPECT_EQ(stack.Count(), 2);
    EXPECT_EQ(S(stack.Boundary()), "inner");
    EXPECT_EQ(stack.ParentPart(), 3);
    stack.Pop();
    EXPECT_EQ(S(stack.Boundary()), "outer");
    EXPECT_EQ(stack.ParentPart(), -1);
    stack.Push(Q("again"), 0);
    stack.Clear();
    EXPECT_EQ(stack.Count(), 0);
}

TEST(TIdMessageFlagsSet, HoldsEachFlagOnce) {
    TIdMessageFlagsSet flags;
    EXPECT_TRUE(flags.IsEmpty());
    flags.Include(mfRecent);
    flags.Include(mfAnswered);
    // Including a flag a second time has no effect.
    flags.Include(mfRecent);
    EXPECT_TRUE(flags.Contains(mfRecent));
    EXPECT_TRUE(flags.Contains(mfAnswered));
    EXPECT_FALSE(flags.Contains(mfSeen));
    flags.Exclude(mfRecent);
    EXPECT_FALSE(flags.Contains(mfRecent));
    flags.Exclude(mfAnswered);
    // After every flag is excluded, the set compares equal to a newly constructed one.
    EXPECT_EQ(flags, TIdMessageFlagsSet());
}

}  // namespace
}  // namespace korvane::mime
