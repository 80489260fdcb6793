/*
 * Tests the MIME part decoder TIdMessageDecoderMIME and its factory TIdMessageDecoderInfoMIME over
 * in-memory line sources. A Source feeds fixed bytes through a TIdIOHandlerStreamMsg; a decoder
 * gets a TIdMessage or null, is attached with SetSourceStream, ReadHeader parses the part's header
 * fields, and ReadBody writes the decoded content to a device and returns the decoder for the next
 * part, if any. The owning message's MIMEBoundary stack carries the boundaries: tests push one
 * before reading, nested multipart headers push onto it and closing boundary lines pop it. Table
 * suites cover header blocks without an empty line, text versus attachment, file names, body
 * decoding per transfer encoding and uuencoded parts.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "mime/IdCoderBinHex4.h"
#include "mime/IdIOHandler.h"
#include "mime/IdMessage.h"
#include "mime/IdMessageCoderMIME.h"
#include "tests/support/TestText.h"

namespace korvane::mime {
namespace {

using korvane::test_support::Printable;
using korvane::test_support::Strings;

using testing::ElementsAre;
using testing::IsEmpty;
using testing::StrEq;
using testing::ThrowsMessage;

// Reads the literal as UTF-8, so table rows with non-ASCII expected names compare as the intended
// characters.
QString Q(const char* AText) { return QString::fromUtf8(AText); }
std::string S(const QString& AText) { return AText.toStdString(); }



// A line source over fixed bytes, for decoders read on their own.
class Source {
public:
    // Members are set up in declaration order, so FBuffer points at FData and FHandler at FBuffer;
    // reordering the fields would hand the buffer or handler a member not yet built.
    explicit Source(const QByteArray& AData) : FData(AData), FBuffer(&FData), FHandler(&FBuffer) {
        FBuffer.open(QIODevice::ReadOnly);
        FHandler.Open();
    }
    // The pointer stays valid only while this Source lives.
    TIdIOHandler* Handler() { return &FHandler; }
    // The next line left in the source, or "." once only the end line is left.
    std::string NextLine() {
        bool end = false;
        // The end flag is dropped; once the data is used up this returns the handler's end line
        // ".".
        return S(FHandler.ReadLnRFC(end));
    }

private:
    QByteArray FData;
    QBuffer FBuffer;
    TIdIOHandlerStreamMsg FHandler;
};

// What one ReadBody call produced: the written bytes, the end-of-message flag, and the decoder for
// the following part, null when the body ended without one.
struct BodyResult {
    QByteArray Bytes;
    bool MsgEnd = false;
    std::unique_ptr<TIdMessageDecoder> Next;
};

BodyResult ReadBody(TIdMessageDecoder& ADecoder) {
    BodyResult result;
    // The write-only buffer appends into result.Bytes, so the bytes written by ReadBody end up in
    // the returned result.
    QBuffer out(&result.Bytes);
    out.open(QIODevice::WriteOnly);
    result.Next = ADecoder.ReadBody(out, result.MsgEnd);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Part header block

TEST(TIdMessageDecoderMIME, HeaderLinesBecomeNameValueEntriesUpToTheEmptyLine) {
    // Blanks on both sides of the colon, a TAB value and a continuation line starting with TAB and
    // blank exercise the header cleanup.
    Source source(
        "Content-Type  :  text/plain;\r\n"
        "\t charset=utf-8\r\n"
        "X-Tab:\tvalue\r\n"
        "\r\n"
        "body\r\n");
    // A null owner is enough for header parsing; no boundary or message fields are needed.
    TIdMessageDecoderMIME decoder(nullptr);
    decoder.SetSourceStream(source.Handler());
    decoder.ReadHeader();
    // Blanks around the colon go, a TAB after it stays; a continuation line joins the entry
    // before it with one blank.
    EXPECT_THAT(Strings(decoder.Headers()),
                ElementsAre("Content-Type=text/plain; charset=utf-8", "X-Tab=\tvalue"));
    // HeaderValue finds the entry whatever the case of the name asked for.
    EXPECT_EQ(S(decoder.HeaderValue(u"content-TYPE")), "text/plain; charset=utf-8");
    EXPECT_EQ(decoder.PartType(), mcptText);
    // ReadHeader consumes the empty line and nothing after it, so the body's first line is still
    // in the source.
    EXPECT_EQ(source.NextLine(), "body");
}

// Senders that leave out the empty line after a part's header fields: the first line that is
// neither a field nor a continuation ends the header block and is the body's first line.
struct NoEmptyLineCase {
    const char* name;
    QByteArray part;  // the part after its boundary line, up to and including the next one
    std::vector<std::string> headers;
    QByteArray body;
};

void PrintTo(const NoEmptyLineCase& ACase, std::ostream* AOut) { *AOut << ACase.name; }

// A line counts as a field only if an ASCII name without inner blanks comes before its colon
// (blanks right before the colon are allowed), so "Ol\xE1: x" and ": x" are body lines; inside an
// open quoted value the next line joins the field unless it looks like a field itself.
const NoEmptyLineCase kNoEmptyLineCases[] = {
    {"Base64LineRightAfterTheFields",
     "Content-Type: image/png\r\nContent-Transfer-Encoding: base64\r\nQUJD\r\nQUJD\r\n--b\r\n",
     {"Content-Type=image/png", "Content-Transfer-Encoding=base64"},
     "ABCABC"},
    {"TextLineRightAfterTheFields",
     "Content-Type: text/plain\r\nHello world\r\n\r\n--b\r\n",
     {"Content-Type=text/plain"},
     "Hello world\r\n\r\n"},
    {"ColonAfterWordsWithBlanksIsNoField",
     "Content-Type: text/plain\r\nDear Ann: hello\r\n--b\r\n",
     {"Content-Type=text/plain"},
     "Dear Ann: hello\r\n"},
    {"NameBeyondAsciiIsNoField",
     "Content-Type: text/plain\r\nOl\xE1: x\r\n--b\r\n",
     {"Content-Type=text/plain"},
     "Ol\xE1: x\r\n"},
    {"LineStartingWithColonIsNoField",
     "Content-Type: text/plain\r\n: x\r\n--b\r\n",
     {"Content-Type=text/plain"},
     ": x\r\n"},
    {"BlanksBeforeTheColonStillMakeAField",
     "Content-Type  : text/plain\r\nX-A: 1\r\nbody\r\n--b\r\n",
     {"Content-Type=text/plain", "X-A=1"},
     "body\r\n"},
    {"ContinuationLinesStillJoinTheField",
     "Content-Type: text/plain;\r\n charset=us-ascii\r\nbody\r\n--b\r\n",
     {"Content-Type=text/plain; charset=us-ascii"},
     "body\r\n"},
    // A line folded without white space inside an open quoted value still belongs to the field.
    {"LineInsideAnOpenQuoteContinuesTheField",
     "Content-Type: application/pdf; name=\"long\r\nname.pdf\"\r\n"
     "Content-Transfer-Encoding: base64\r\nQUJD\r\n--b\r\n",
     {"Content-Type=application/pdf; name=\"long name.pdf\"", "Content-Transfer-Encoding=base64"},
     "ABC"},
    {"EscapedQuoteLeavesTheValueOpen",
     "Content-Type: text/plain; name=\"a\\\"\r\nb\"\r\nbody\r\n--b\r\n",
     {"Content-Type=text/plain; name=\"a\\\" b\""},
     "body\r\n"},
    {"FieldLineAfterAnOpenQuoteIsStillAField",
     "Content-Type: text/plain; name=\"open\r\nX-A: 1\r\nbody\r\n--b\r\n",
     {"Content-Type=text/plain; name=\"open", "X-A=1"},
     "body\r\n"},
    {"FirstLineOfABinaryBodyKeepsItsLineBreak",
     "Content-Type: application/octet-stream\r\nab\r\ncd\r\n--b\r\n",
     {"Content-Type=application/octet-stream"},
     "ab\r\ncd"},
    {"BoundaryRightAfterTheFieldsEndsAnEmptyPart",
     "Content-Type: text/plain\r\n--b\r\n",
     {"Content-Type=text/plain"},
     ""},
};

class HeaderBlockWithoutEmptyLine : public testing::TestWithParam<NoEmptyLineCase> {};

TEST_P(HeaderBlockWithoutEmptyLine, EndsAtTheFirstLineThatIsNoField) {
    const NoEmptyLineCase& row = GetParam();
    TIdMessage msg;
    // Boundary "b" with parent -1 is pushed so the part ends at the "--b" line every row carries.
    msg.MIMEBoundary().Push(Q("b"), -1);
    Source source(row.part);
    TIdMessageDecoderMIME decoder(&msg);
    decoder.SetSourceStream(source.Handler());
    decoder.ReadHeader();
    EXPECT_EQ(Strings(decoder.Headers()), row.headers);
    BodyResult result = ReadBody(decoder);
    EXPECT_EQ(Printable(result.Bytes), Printable(row.body));
    // A non-null successor shows the body ended at the boundary line, not at the end of the data.
    EXPECT_NE(result.Next, nullptr);  // the part ended at its boundary line
}

INSTANTIATE_TEST_SUITE_P(Cases, HeaderBlockWithoutEmptyLine, testing::ValuesIn(kNoEmptyLineCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.name); });

TEST(TIdMessageDecoderMIME, ContinuationWithoutAFieldBeforeItStartsAnEntry) {
    // Leading blanks on the first header line, with no field before it to continue, are stripped
    // and the line starts its own entry.
    Source source(" \tX-A: 1\r\n\r\n");
    TIdMessageDecoderMIME decoder(nullptr);
    decoder.SetSourceStream(source.Handler());
    decoder.ReadHeader();
    EXPECT_THAT(Strings(decoder.Headers()), ElementsAre("X-A=1"));
}

TEST(TIdMessageDecoderMIME, DataEndingInsideTheHeaderBlockGivesEOF) {
    Source source("Content-Type: text/plain\r\n");
    TIdMessageDecoderMIME decoder(nullptr);
    decoder.SetSourceStream(source.Handler());
    // The data runs out before any empty line, which ReadHeader reports as part type mcptEOF
    // instead of a text part.
    decoder.ReadHeader();
    EXPECT_EQ(decoder.PartType(), mcptEOF);
}

TEST(TIdMessageDecoderMIME, NestedMultipartHeaderPushesItsBoundaryWithTheNextPartIndex) {
    TIdMessage msg;
    msg.MIMEBoundary().Push(Q("outer"), -1);
    Source source("Content-Type: multipart/alternative; boundary=\"inner\"\r\n\r\n");
    TIdMessageDecoderMIME decoder(&msg);
    // The decoder takes its boundary from the owner's stack when it is built, before any header is
    // read.
    EXPECT_EQ(S(decoder.MIMEBoundary()), "outer");
    decoder.SetSourceStream(source.Handler());
    decoder.ReadHeader();
    EXPECT_EQ(S(decoder.MIMEBoundary()), "inner");
    // The nested boundary is pushed onto the owner's stack, so it now holds outer and inner.
    EXPECT_EQ(msg.MIMEBoundary().Count(), 2);
    EXPECT_EQ(S(msg.MIMEBoundary().Boundary()), "inner");
    EXPECT_EQ(msg.MIMEBoundary().ParentPart(), 0);  // no part made yet: this one will be 0
    EXPECT_EQ(decoder.PartType(), mcptText);
}

TEST(TIdMessageDecoderMIME, NestedMultipartWithoutBoundaryRepeatsTheCurrentOne) {
    TIdMessage msg;
    msg.MIMEBoundary().Push(Q("outer"), -1);
    Source source("Content-Type: multipart/mixed\r\n\r\n");
    TIdMessageDecoderMIME decoder(&msg);
    decoder.SetSourceStream(source.Handler());
    decoder.ReadHeader();
    // Without a boundary parameter the current boundary is pushed a second time, keeping the stack
    // depth in step with the nesting.
    EXPECT_EQ(msg.MIMEBoundary().Count(), 2);
    EXPECT_EQ(S(msg.MIMEBoundary().Boundary()), "outer");
    EXPECT_EQ(S(decoder.MIMEBoundary()), "outer");
}

TEST(TIdMessageDecoderMIME, BodyEncodedPieceReadsNoHeaderAndUsesTheMessageFields) {
    TIdMessage msg;
    msg.SetContentType(Q("application/pdf"));
    msg.SetContentTransferEncoding(Q("base64"));
    msg.SetContentDisposition(Q("attachment; filename=\"a.pdf\""));
    Source source("JVBERg==\r\n");
    TIdMessageDecoderMIME decoder(&msg);
    // A message whose own body is base64 and not multipart is decoded as one piece; BodyEncoded
    // says so before any source is attached.
    EXPECT_TRUE(decoder.BodyEncoded());
    decoder.SetSourceStream(source.Handler());
    decoder.ReadHeader();
    // ReadHeader reads no lines here and takes type, encoding and file name from the message
    // fields instead.
    EXPECT_EQ(decoder.PartType(), mcptAttachment);
    EXPECT_EQ(S(decoder.Filename()), "a.pdf");
    EXPECT_THAT(decoder.Headers(), IsEmpty());
    BodyResult body = ReadBody(decoder);
    EXPECT_EQ(body.Bytes, "%PDF");
    // MsgEnd is set because the data ended with no boundary line.
    EXPECT_TRUE(body.MsgEnd);
}

TEST(TIdMessageDecoderMIME, BodyEncodedOnlyForATransferEncodingThatNeedsDecoding) {
    struct Row {
        const char* name;
        const char* contentType;
        const char* encoding;
        bool expected;
    };
    // The rows show BodyEncoded ignoring case and any parameters after ';': 7bit, 8bit, binary and
    // an empty encoding need no decoding, base64, quoted-printable and even unknown names like
    // x-custom do, and a multipart type never does.
    const Row rows[] = {
        {"Base64Text", "text/plain", "base64", true},
        {"QuotedPrintable", "text/html", "Quoted-Printable", true},
        {"UnknownEncoding", "text/plain", "x-custom", true},
        {"SevenBit", "text/plain", "7bit", false},
        {"EightBitWithParams", "text/plain", "8BIT; x=y", false},
        {"Binary", "application/pdf", "binary", false},
        {"NoEncoding", "text/plain", "", false},
        {"Multipart", "multipart/mixed", "base64", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TIdMessage msg;
        msg.SetContentType(Q(row.contentType));
        msg.SetContentTransferEncoding(Q(row.encoding));
        EXPECT_EQ(TIdMessageDecoderMIME(&msg).BodyEncoded(), row.expected);
    }
}

// ---------------------------------------------------------------------------------------------
// Text or attachment

struct TypeCase {
    const char* name;
    const char* contentType;
    const char* disposition;
    TIdMessageCoderPartType expected;
};

void PrintTo(const TypeCase& ACase, std::ostream* AOut) { *AOut << ACase.name; }

// Types under text/ and multipart/ are text unless the disposition word is attachment in any case;
// every other type is an attachment even when inline. "textual/plain" shows the whole type name is
// compared, and "attachmentx" that the disposition word must match in full.
const TypeCase kTypeCases[] = {
    {"TextWithoutDisposition", "text/plain", "", mcptText},
    {"TextInline", "text/html; charset=utf-8", "inline", mcptText},
    {"TextAttachment", "text/plain; name=notes.txt", "attachment", mcptAttachment},
    {"TextAttachmentAnyCase", "text/plain", "ATTACHMENT; filename=a.txt", mcptAttachment},
    {"MultipartIsText", "multipart/alternative", "", mcptText},
    {"MultipartMarkedAttachment", "multipart/mixed", "attachment", mcptAttachment},
    {"ImageInlineIsAttachment", "image/png", "inline", mcptAttachment},
    {"MessageRfc822IsAttachment", "message/rfc822", "", mcptAttachment},
    // Without a content type a part is plain text unless it names a file or is an attachment.
    {"NoContentTypeIsText", "", "", mcptText},
    {"NoContentTypeInlineIsText", "", "inline", mcptText},
    {"OnlyParametersIsText", "; charset=utf-8", "", mcptText},
    {"NoContentTypeMarkedAttachment", "", "Attachment", mcptAttachment},
    {"NoContentTypeNamingAFile", "", "inline; filename=\"a.pdf\"", mcptAttachment},
    {"NoContentTypeNamingAFileTheLongWay", "", "inline; filename*=UTF-8''a.pdf", mcptAttachment},
    {"TextPrefixIsNotText", "textual/plain", "", mcptAttachment},
    {"OtherDispositionKeepsText", "text/plain", "attachmentx", mcptText},
};

class CheckAndSetType : public testing::TestWithParam<TypeCase> {};

TEST_P(CheckAndSetType, ChoosesTextOrAttachment) {
    TIdMessageDecoderMIME decoder(nullptr);
    // CheckAndSetType runs on its own here, without reading any header, and only sets PartType.
    decoder.CheckAndSetType(Q(GetParam().contentType), Q(GetParam().disposition));
    EXPECT_EQ(decoder.PartType(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CheckAndSetType, testing::ValuesIn(kTypeCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.name); });

// In a digest a part without a content type is a message, so it stays an attachment.
TEST(TIdMessageDecoderMIME, PartWithoutContentTypeInADigestIsAnAttachment) {
    TIdMessage msg;
    msg.SetContentType(Q("multipart/digest"));
    msg.MIMEBoundary().Push(Q("b"), -1);
    // The leading empty line ends the header at once, so the part has no content type and the
    // digest owner makes it an attachment.
    Source source("\r\nFrom: a@example.com\r\n");
    TIdMessageDecoderMIME decoder(&msg);
    decoder.SetSourceStream(source.Handler());
    decoder.ReadHeader();
    EXPECT_EQ(decoder.PartType(), mcptAttachment);
}

// ---------------------------------------------------------------------------------------------
// File names

struct NameCase {
    const char* name;
    const char* contentType;
    const char* disposition;
    const char* expected;  // UTF-8
};

void PrintTo(const NameCase& ACase, std::ostream* AOut) { *AOut << ACase.name; }

const NameCase kNameCases[] = {
    {"FromFilename", "application/pdf", "attachment; filename=\"report.pdf\"", "report.pdf"},
    {"FromName", "application/pdf; name=cv.pdf", "attachment", "cv.pdf"},
    {"FilenameBeforeName", "text/plain; name=b.txt", "attachment; filename=a.txt", "a.txt"},
    {"ParameterNamesIgnoreCase", "text/plain; NAME=\"x.txt\"", "", "x.txt"},
    {"QuotedValueKeepsSpacesAndSemicolons", "", "attachment; filename=\"a b; c.txt\"",
     "a b; c.txt"},
    {"EncodedWord", "", "attachment; filename=\"=?UTF-8?B?w6lww6IucGRm?=\"",
     "\xC3\xA9p\xC3\xA2.pdf"},
    {"PathIsCut", "", "attachment; filename=\"../docs/a:b?.txt\"", "a_b_.txt"},
    {"BackslashPathIsCut", "", "attachment; filename=\"C:\\\\dir\\\\x.doc\"", "x.doc"},
    {"TrailingSlashLeavesNothing", "", "attachment; filename=\"docs/\"", ""},
    {"InvalidCharsBecomeUnderscores", "", "attachment; filename=\"a*b<c>d|e\\\"f.txt\"",
     "a_b_c_d_e_f.txt"},
    {"DotsAndBlanksStay", "", "attachment; filename=\" .hidden. \"", " .hidden. "},
    {"NoParameterGivesNothing", "application/pdf", "attachment", ""},
    // Extended (RFC 2231) forms, read only when the plain parameters give nothing.
    {"ExtendedFilename", "application/pdf", "attachment; filename*=UTF-8''%E2%82%AC%20rates.pdf",
     "\xE2\x82\xAC rates.pdf"},
    {"ExtendedFilenameWithLanguage", "", "attachment; filename*=utf-8'en'caf%C3%A9.txt",
     "caf\xC3\xA9.txt"},
    {"ExtendedLatin1", "", "attachment; filename*=iso-8859-1''caf%E9.txt", "caf\xC3\xA9.txt"},
    {"EncodedSections", "",
     "attachment; filename*0*=UTF-8''%C3%A9t; filename*1*=%C3%A9; filename*2=\".pdf\"",
     "\xC3\xA9t\xC3\xA9.pdf"},
    {"SectionsInAnyOrder", "", "attachment; filename*1=\"name.pdf\"; filename*0=\"long \"",
     "long name.pdf"},
    {"SectionsStopAtAGap", "", "attachment; filename*0=a; filename*2=c", "a"},
    {"SectionsWithoutZeroGiveNothing", "application/pdf", "attachment; filename*1=b", ""},
    {"ExtendedNameOfContentType", "application/pdf; name*=UTF-8''%C3%BC.pdf", "attachment",
     "\xC3\xBC.pdf"},
    {"ExtendedFilenameBeforeExtendedName", "application/pdf; name*=UTF-8''n.pdf",
     "attachment; filename*=UTF-8''f.pdf", "f.pdf"},
    {"PlainNameBeforeExtendedFilename", "application/pdf; name=cv.pdf",
     "attachment; filename*=UTF-8''other.pdf", "cv.pdf"},
    {"ExtendedValueIsCleaned", "", "attachment; filename*=UTF-8''..%2Fetc%2Fpasswd", "passwd"},
    {"BadPercentStaysText", "", "attachment; filename*=UTF-8''100%25%zz.txt", "100%%zz.txt"},
    {"ExtendedWithoutCharsetIsBytes", "", "attachment; filename*=plain.txt", "plain.txt"},
    {"UnknownCharsetIsLatin1", "", "attachment; filename*=x-none''%E9.txt", "\xC3\xA9.txt"},
};

class GetAttachmentFilename : public testing::TestWithParam<NameCase> {};

TEST_P(GetAttachmentFilename, TakesTheNameFromTheParameters) {
    TIdMessageDecoderMIME decoder(nullptr);
    EXPECT_EQ(
        S(decoder.GetAttachmentFilename(Q(GetParam().contentType), Q(GetParam().disposition))),
        GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, GetAttachmentFilename, testing::ValuesIn(kNameCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.name); });

TEST(TIdMessageDecoderMIME, RemoveInvalidCharsKeepsControlCharactersAndLength) {
    const QString name = QString(300, u'a') + QChar(u'\x01') + Q("\\x:y");
    // The backslash cuts off the 300 'a' and the control character, leaving "x:y", whose colon
    // turns into '_'.
    EXPECT_EQ(TIdMessageDecoderMIME::RemoveInvalidCharsFromFilename(name), Q("x_y"));
    const QString kept = QString(300, u'a') + QChar(u'\x01') + Q(".txt");
    // Without a path separator the 305-character name comes back unchanged, so no length cap or
    // control-character filter applies.
    EXPECT_EQ(TIdMessageDecoderMIME::RemoveInvalidCharsFromFilename(kept), kept);
}

// ---------------------------------------------------------------------------------------------
// Part bodies

// A part decoder standing after the header block of a part with the given header lines, whose
// pieces end at boundary "b".
struct PartFixture {
    // The constructor adds the empty line that closes the header, so after ReadHeader the decoder
    // stands at the first body line.
    PartFixture(const QByteArray& AHeader, const QByteArray& ABody)
        : source(AHeader + "\r\n" + ABody) {
        // The boundary is pushed before the decoder is built, because the decoder picks up the
        // current boundary at construction.
        msg.MIMEBoundary().Push(Q("b"), -1);
        decoder = std::make_unique<TIdMessageDecoderMIME>(&msg);
        decoder->SetSourceStream(source.Handler());
        decoder->ReadHeader();
    }
    TIdMessage msg;
    Source source;
    std::unique_ptr<TIdMessageDecoderMIME> decoder;
};

struct BodyCase {
    const char* name;
    const char* header;  // header lines, each ending in CR LF
    QByteArray body;     // the part body up to and including its boundary line
    QByteArray expected;
};

void PrintTo(const BodyCase& ACase, std::ostream* AOut) { *AOut << ACase.name; }

// Text modes end every line with CR LF, turning a lone LF into CR LF; binary modes (octet-stream
// without encoding, binary, 8bit, unknown encodings, and multipart bodies whatever their encoding)
// keep breaks between lines but add none after the last. Boundary lines match in any case but
// otherwise only exactly, so a trailing blank, extra characters or an extra dash make content.
const BodyCase kBodyCases[] = {
    {"SevenBitLinesEachGetCRLF", "Content-Type: text/plain\r\n", "a\r\nb\r\n--b\r\n", "a\r\nb\r\n"},
    {"NoEncodingIsSevenBit", "Content-Type: text/plain\r\n", "a\nb\r\n--b\r\n", "a\r\nb\r\n"},
    {"OctetStreamWithoutEncodingHasNoBreakAfterItsLastLine",
     "Content-Type: application/octet-stream\r\n", "a\r\nb\r\n--b\r\n", "a\r\nb"},
    {"BinaryModeKeepsALoneLF", "Content-Type: image/png\r\nContent-Transfer-Encoding: binary\r\n",
     "a\nb\r\nc\r\n--b\r\n", "a\nb\r\nc"},
    {"EightBitIsBinaryMode", "Content-Transfer-Encoding: 8bit\r\n", "x\xE9y\r\n--b\r\n", "x\xE9y"},
    {"UnknownEncodingIsCopiedInBinaryMode",
     "Content-Type: text/plain\r\nContent-Transfer-Encoding: x-gzip64\r\n",
     "QUJD\r\n=41\r\n--b\r\n", "QUJD\r\n=41"},
    {"Base64WithoutTrailingBreak", "Content-Transfer-Encoding: base64\r\n", "QUJD\r\nQQ\r\n--b\r\n",
     "ABCA"},
    {"Base64WithTrailingBlanksAndEmptyLines", "Content-Transfer-Encoding: BASE64\r\n",
     "QUJD  \r\n\r\nQUJD\r\n--b\r\n", "ABCABC"},
    {"QuotedPrintable", "Content-Transfer-Encoding: quoted-printable\r\n",
     "caf=C3=A9 soft=\r\nbreak\r\n--b\r\n", "caf\xC3\xA9 softbreak\r\n"},
    {"MultipartIgnoresItsTransferEncoding",
     "Content-Type: multipart/mixed; boundary=b\r\nContent-Transfer-Encoding: base64\r\n",
     "QUJD\r\n--b\r\n", "QUJD"},
    {"DotLineIsContent", "Content-Type: text/plain\r\n", ".\r\n..x\r\n--b\r\n", ".\r\n..x\r\n"},
    {"BoundaryCaseIsIgnored", "Content-Type: text/plain\r\n", "a\r\n--B\r\n", "a\r\n"},
    {"BoundaryWithTrailingBlankIsContent", "Content-Type: text/plain\r\n",
     "a\r\n--b \r\n--bx\r\n---b\r\n--b\r\n", "a\r\n--b \r\n--bx\r\n---b\r\n"},
    {"DataEndWithoutBoundaryEndsThePart", "Content-Type: text/plain\r\n", "a\r\nb", "a\r\nb\r\n"},
};

class ReadBodyCases : public testing::TestWithParam<BodyCase> {};

TEST_P(ReadBodyCases, WritesTheDecodedContent) {
    const BodyCase& row = GetParam();
    PartFixture part(row.header, row.body);
    BodyResult result = ReadBody(*part.decoder);
    EXPECT_EQ(Printable(result.Bytes), Printable(row.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadBodyCases, testing::ValuesIn(kBodyCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.name); });

// Parts declared x-uuencode (also uuencode, x-uue): the lines from "begin" to "end" are
// decoded, the begin line names the file when the header does not, and the part is an attachment
// whatever type it declares.
struct UuePartCase {
    const char* name;
    const char* header;  // header lines, each ending in CR LF
    QByteArray body;     // the part body up to and including its boundary line
    const char* filename;
    QByteArray expected;
};

void PrintTo(const UuePartCase& ACase, std::ostream* AOut) { *AOut << ACase.name; }

// A begin line needs a mode of digits between "begin" and the name, with any number of blanks and
// in any case. Lines before begin and after end are dropped and empty lines between them skipped;
// without a valid begin line the lines are written back with CR LF as they stand.
const UuePartCase kUuePartCases[] = {
    {"BeginLineNamesTheFile",
     "Content-Type: application/octet-stream\r\n"
     "Content-Transfer-Encoding: x-uuencode\r\n",
     "begin 644 cat.txt\r\n#0V%T\r\n`\r\nend\r\n--b\r\n", "cat.txt", "Cat"},
    {"PlainUuencodeName", "Content-Transfer-Encoding: uuencode\r\n",
     "begin 644 cat.txt\r\n#0V%T\r\nend\r\n--b\r\n", "cat.txt", "Cat"},
    {"ShortNameAnyCase", "Content-Transfer-Encoding: X-UUE\r\n",
     "BEGIN 644 cat.txt\r\n#0V%T\r\nEND\r\n--b\r\n", "cat.txt", "Cat"},
    {"NameInTheHeaderWins",
     "Content-Type: text/plain; name=\"notes.txt\"\r\nContent-Transfer-Encoding: x-uuencode\r\n",
     "begin 644 cat.txt\r\n#0V%T\r\nend\r\n--b\r\n", "notes.txt", "Cat"},
    {"BeginLineNameIsCleaned", "Content-Transfer-Encoding: x-uuencode\r\n",
     "begin 600 ../x/a:b.txt\r\n#0V%T\r\nend\r\n--b\r\n", "a_b.txt", "Cat"},
    {"FourDigitModeAndSeveralBlanks", "Content-Transfer-Encoding: x-uuencode\r\n",
     "begin  0644  cat.txt\r\n#0V%T\r\nend\r\n--b\r\n", "cat.txt", "Cat"},
    {"LinesAroundTheBlockAreDropped", "Content-Transfer-Encoding: x-uuencode\r\n",
     "\r\nsee below\r\nbegin 644 cat.txt\r\n#0V%T\r\n\r\n#0V%T\r\nend\r\nsize 6\r\n\r\n--b\r\n",
     "cat.txt", "CatCat"},
    {"NoEndLineRunsToTheBoundary", "Content-Transfer-Encoding: x-uuencode\r\n",
     "begin 644 cat.txt\r\n#0V%T\r\n--b\r\n", "cat.txt", "Cat"},
    {"WithoutABeginLineTheLinesStayAsTheyStand", "Content-Transfer-Encoding: x-uuencode\r\n",
     "no begin\r\n#0V%T\r\n--b\r\n", "", "no begin\r\n#0V%T\r\n"},
    {"BeginWithoutModeIsNoBeginLine", "Content-Transfer-Encoding: x-uuencode\r\n",
     "begin cat.txt\r\n--b\r\n", "", "begin cat.txt\r\n"},
};

class UuencodedParts : public testing::TestWithParam<UuePartCase> {};

TEST_P(UuencodedParts, AreDecodedIntoAnAttachment) {
    const UuePartCase& row = GetParam();
    PartFixture part(row.header, row.body);
    // The part is already an attachment after ReadHeader, before the begin line has been seen.
    EXPECT_EQ(part.decoder->PartType(), mcptAttachment);
    BodyResult result = ReadBody(*part.decoder);
    EXPECT_EQ(Printable(result.Bytes), Printable(row.expected));
    // The file name is checked after ReadBody, since the begin line can only supply it while the
    // body is read.
    EXPECT_EQ(S(part.decoder->Filename()), row.filename);
    EXPECT_NE(result.Next, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, UuencodedParts, testing::ValuesIn(kUuePartCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.name); });

TEST(TIdMessageDecoderMIME, UuencodeOnAMultipartIsIgnoredLikeAnyOtherEncoding) {
    PartFixture part(
        "Content-Type: multipart/mixed; boundary=c\r\n"
        "Content-Transfer-Encoding: x-uuencode\r\n",
        "begin 644 cat.txt\r\n#0V%T\r\n--c\r\n");
    // A multipart part ignores its transfer encoding, so x-uuencode neither makes it an attachment
    // nor decodes its lines.
    EXPECT_EQ(part.decoder->PartType(), mcptText);
    BodyResult result = ReadBody(*part.decoder);
    // Printable shows the kept CR LF between the lines as escapes; no break follows the last line
    // because the one before the boundary belongs to it.
    EXPECT_EQ(Printable(result.Bytes), "begin 644 cat.txt\\x0D\\x0A#0V%T");
}

TEST(TIdMessageDecoderMIME, OpeningBoundaryReturnsTheDecoderOfTheNextPart) {
    // An opening "--b" line in the body ends this part, and the header lines after it belong to
    // the next part.
    PartFixture part("Content-Type: text/plain\r\n", "a\r\n--b\r\nX-Next: 1\r\n\r\n");
    BodyResult result = ReadBody(*part.decoder);
    EXPECT_FALSE(result.MsgEnd);
    ASSERT_NE(result.Next, nullptr);
    auto* next = dynamic_cast<TIdMessageDecoderMIME*>(result.Next.get());
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(S(next->MIMEBoundary()), "b");
    // An opening boundary leaves the stack as it was, one entry, since the same boundary still
    // applies to the next part.
    EXPECT_EQ(part.msg.MIMEBoundary().Count(), 1);
    next->ReadHeader();  // it reads on from the same line source
    EXPECT_THAT(Strings(next->Headers()), ElementsAre("X-Next=1"));
}

TEST(TIdMessageDecoderMIME, ClosingBoundaryPopsTheStackAndEndsWithoutSuccessor) {
    // "--b--" is the closing form of boundary b, after which only the epilogue follows.
    PartFixture part("Content-Type: text/plain\r\n", "a\r\n--b--\r\nepilogue\r\n");
    BodyResult result = ReadBody(*part.decoder);
    EXPECT_EQ(result.Next, nullptr);
    EXPECT_FALSE(result.MsgEnd);
    // The closing line popped the only boundary, and the epilogue line is left unread in the
    // source.
    EXPECT_EQ(part.msg.MIMEBoundary().Count(), 0);
    EXPECT_EQ(part.source.NextLine(), "epilogue");
}

TEST(TIdMessageDecoderMIME, BinHexBodyIsCollectedAndDecodedAtTheEnd) {
    // The data fork "Hello " + ten "A" (a run) + 0x90 (a literal marker byte) + " world!", split
    // over two lines; the text before the first colon is ignored.
    PartFixture part("Content-Type: application/mac-binhex40\r\n",
                     "(This file must be converted with BinHex 4.0)\r\n\r\n"
                     ":\"@%ZG(Kd!&4&@&4dG(Kd!*!&'!#3\"NKPE'a[)%\r\n"
                     "'3#T!!)(G[FQaN)3#3\"!!!:\r\n--b\r\n");
    // BinHex lines are only gathered while the body is read; the decoded data fork is written once
    // the boundary ends the part.
    BodyResult result = ReadBody(*part.decoder);
    EXPECT_EQ(Printable(result.Bytes), Printable("Hello AAAAAAAAAA\x90 world!"));
}

TEST(TIdMessageDecoderMIME, BinHexWithoutColonRaises) {
    PartFixture part("Content-Transfer-Encoding: binhex40\r\n", "no colon\r\n--b\r\n");
    // The error comes out of ReadBody, since only decoding the gathered lines finds that no colon
    // starts them.
    EXPECT_THAT([&] { ReadBody(*part.decoder); },
                ThrowsMessage<EIdMissingColon>(StrEq(
                    "Block passed to TIdDecoderBinHex4.Decode is missing a starting colon :")));
}

TEST(TIdMessageDecoderMIME, FirstLineFromTheFactoryIsContentAsItStands) {
    TIdMessage msg;
    msg.SetContentType(Q("text/plain"));
    msg.SetContentTransferEncoding(Q("quoted-printable"));
    Source source("=41\r\n");
    // The second argument is a line the factory already read; ReadBody writes it first, as it
    // stands with CR LF, before decoding the rest.
    TIdMessageDecoderMIME decoder(&msg, Q("."));
    decoder.SetSourceStream(source.Handler());
    decoder.ReadHeader();
    BodyResult result = ReadBody(decoder);
    // "=41" is decoded to "A" while the "." passed in is written undecoded.
    EXPECT_EQ(Printable(result.Bytes), Printable(".\r\nA\r\n"));
    EXPECT_TRUE(result.MsgEnd);
}

// ---------------------------------------------------------------------------------------------
// The factory

TEST(TIdMessageDecoderInfoMIME, OpeningLineOfTheCurrentBoundaryStartsAPart) {
    TIdMessage msg;
    msg.MIMEBoundary().Push(Q("frontier"), -1);
    TIdMessageDecoderInfoMIME info;
    // "--Frontier" matches boundary "frontier" although the case differs.
    auto decoder = info.CheckForStart(msg, Q("--Frontier"));
    ASSERT_NE(decoder, nullptr);
    EXPECT_NE(dynamic_cast<TIdMessageDecoderMIME*>(decoder.get()), nullptr);
    EXPECT_EQ(decoder->Owner(), &msg);
    // Starting a part neither pushes nor pops the boundary stack.
    EXPECT_EQ(msg.MIMEBoundary().Count(), 1);
}

TEST(TIdMessageDecoderInfoMIME, ClosingLinePopsAndGivesTheIgnoreDecoder) {
    TIdMessage msg;
    msg.MIMEBoundary().Push(Q("outer"), -1);
    msg.MIMEBoundary().Push(Q("inner"), 0);
    TIdMessageDecoderInfoMIME info;
    // The closing form of the innermost boundary pops it, leaving "outer" current.
    auto decoder = info.CheckForStart(msg, Q("--INNER--"));
    ASSERT_NE(dynamic_cast<TIdMessageDecoderMIMEIgnore*>(decoder.get()), nullptr);
    EXPECT_EQ(S(msg.MIMEBoundary().Boundary()), "outer");
    decoder->ReadHeader();
    EXPECT_EQ(decoder->PartType(), mcptIgnore);
    // msgEnd starts true so the check shows that ReadBody sets it to false.
    bool msgEnd = true;
    QBuffer sink;
    EXPECT_EQ(decoder->ReadBody(sink, msgEnd), nullptr);
    EXPECT_FALSE(msgEnd);
}

TEST(TIdMessageDecoderInfoMIME, OtherLinesStartNothing) {
    TIdMessage msg;
    msg.MIMEBoundary().Push(Q("b"), -1);
    TIdMessageDecoderInfoMIME info;
    // Each rejected line differs from "--b" or "--b--" by a blank, a missing or extra character,
    // or another boundary name.
    for (const char* line : {"--b ", " --b", "--b--x", "--", "----", "b", "", "--outer"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(info.CheckForStart(msg, Q(line)), nullptr);
    }
    // Lines that start nothing leave the boundary stack untouched.
    EXPECT_EQ(msg.MIMEBoundary().Count(), 1);
}

TEST(TIdMessageDecoderInfoMIME, AnyLineOfABase64OrQuotedPrintableBodyStartsAPiece) {
    TIdMessage msg;
    msg.SetContentType(Q("text/plain"));
    msg.SetContentTransferEncoding(Q("Base64"));
    TIdMessageDecoderInfoMIME info;
    // For a base64 or quoted-printable message body that is not multipart, the factory makes a
    // body-encoded decoder from any line.
    auto decoder = info.CheckForStart(msg, Q("QUJD"));
    auto* mime = dynamic_cast<TIdMessageDecoderMIME*>(decoder.get());
    ASSERT_NE(mime, nullptr);
    EXPECT_TRUE(mime->BodyEncoded());

    msg.SetContentTransferEncoding(Q("7bit"));
    // With 7bit, or with a multipart type, the same line starts nothing.
    EXPECT_EQ(info.CheckForStart(msg, Q("QUJD")), nullptr);
    msg.SetContentType(Q("multipart/mixed"));
    msg.SetContentTransferEncoding(Q("base64"));
    EXPECT_EQ(info.CheckForStart(msg, Q("QUJD")), nullptr);
}

}  // namespace
}  // namespace korvane::mime
