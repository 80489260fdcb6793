// Whole messages through TIdMessage loading: the body reader, the MIME part decoder, the uuencode
// decoder, the transfer decoders and the part objects together.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "mime/IdAttachmentFile.h"
#include "mime/IdCoderBinHex4.h"
#include "mime/IdHeaderList.h"
#include "mime/IdMessage.h"
#include "mime/IdMessageCoderUUE.h"
#include "mime/IdText.h"
#include "tests/support/MessageDump.h"
#include "tests/support/TestText.h"

namespace korvane::mime {
namespace {

using korvane::test_support::Strings;

using test_support::AttachmentBytes;
using test_support::CompareWithGolden;
using test_support::DumpMessage;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::StrEq;
using testing::ThrowsMessage;

// Dates in the golden dumps are local time; fix the zone so they do not depend on the machine.
const bool kUtc = [] {
    // Runs once during static initialisation, before any test, so every local-time conversion in
    // the process sees UTC. The stored value is never read; the variable only forces the lambda to
    // run.
    setenv("TZ", "UTC", 1);
    tzset();
    return true;
}();

// The test sources and expectations are UTF-8 byte strings, so both conversions go through UTF-8
// and non-ASCII text compares byte for byte against the "\xC3..." literals.
QString Q(const char* AText) { return QString::fromUtf8(AText); }
std::string S(const QString& AText) { return AText.toStdString(); }


// KORVANE_TEST_DATA is a build-time string literal that is joined to "/mime/" by literal
// concatenation. Callers pass paths relative to that folder, and a directory argument must end in
// "/" because the parameter name is appended straight after it.
QString DataPath(const QString& ARelative) {
    return QStringLiteral(KORVANE_TEST_DATA "/mime/") + ARelative;
}

// The lines joined with CR LF, each one followed by CR LF (as message files are written).
QByteArray Lines(std::initializer_list<QByteArray> ALines) {
    // The last line also gets CR LF, so Lines({"a", ""}) is "a\r\n\r\n" and an empty list gives an
    // empty array. Joining two results with + therefore keeps every line intact.
    QByteArray out;
    for (const QByteArray& line : ALines) out += line + "\r\n";
    return out;
}

void Load(TIdMessage& AMsg, const QByteArray& AData) {
    // QBuffer needs a non-const QByteArray, so the input is copied first. The buffer and the copy
    // live only for this call, which means LoadFromStream must finish reading before it returns.
    QByteArray data = AData;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    AMsg.LoadFromStream(buffer);
}

// One line per part: kind, main content type, parent, file name.
std::vector<std::string> Summary(const TIdMessage& AMsg) {
    // Parts are listed in MessageParts order, which puts parents before their children. A parent
    // of -1 marks a part at the top level.
    std::vector<std::string> out;
    for (int i = 0; i < AMsg.MessageParts().Count(); ++i) {
        const TIdMessagePart& part = AMsg.MessageParts().Items(i);
        // Any part whose PartType is not mptText is labelled as an attachment.
        std::string line = part.PartType() == mptText ? "text " : "attachment ";
        line += S(HeaderMainValue(part.ContentType()));
        line += " " + std::to_string(part.ParentPart());
        // The name is added only when it is non-empty. A part with an empty content type and a
        // name therefore reads "attachment  -1 tiny.bin", with two blanks.
        if (!part.FileName().isEmpty()) line += " " + S(part.FileName());
        out.push_back(line);
    }
    return out;
}

TIdText& TextPart(const TIdMessage& AMsg, int AIndex) {
    // A dynamic_cast to a reference throws std::bad_cast when the part has another type, so asking
    // for the wrong kind fails the test by exception instead of reading the wrong object.
    return dynamic_cast<TIdText&>(AMsg.MessageParts().Items(AIndex));
}

TIdAttachmentFile& AttachmentPart(const TIdMessage& AMsg, int AIndex) {
    return dynamic_cast<TIdAttachmentFile&>(AMsg.MessageParts().Items(AIndex));
}

std::string Printable(const QByteArray& ABytes) {
    // Latin-1 maps each byte to exactly one character, so bytes such as 0x90 survive into the
    // QString. Comparing the escaped forms gives a readable failure message for binary data.
    return S(test_support::EscapeForDump(QString::fromLatin1(ABytes)));
}

// ---------------------------------------------------------------------------------------------
// Structure

TEST(Messages, NestedAlternativeInsideMixedGivesAFlatListWithParents) {
    // The file loads a multipart/alternative nested inside multipart/mixed. The alternative
    // container itself becomes part 0, its two children point to it with parent 0, and the PDF
    // points back to the top with -1.
    TIdMessage msg;
    msg.LoadFromFile(DataPath(Q("messages/part-structure.eml")));
    EXPECT_THAT(Summary(msg),
                ElementsAre("text multipart/alternative -1", "text text/plain 0",
                            "text text/html 0", "attachment application/pdf -1 report.pdf"));
    // The preamble (without the empty line before the first boundary), the text between the
    // inner closing line and the next outer boundary, and the epilogue.
    EXPECT_THAT(Strings(msg.Body()), ElementsAre("This is a multi-part message in MIME format.",
                                                 "between B and A", "epilogue"));
    EXPECT_THAT(Strings(TextPart(msg, 0).Body()), ElementsAre("alternative preamble"));
    EXPECT_THAT(Strings(TextPart(msg, 1).Body()), ElementsAre("plain"));
    EXPECT_THAT(Strings(TextPart(msg, 2).Body()), ElementsAre("<p>html</p>"));
    EXPECT_EQ(S(TextPart(msg, 1).CharSet()), "utf-8");
    // Both boundaries were closed, so the boundary stack is empty after the load. Compare the
    // unclosed case below, where one entry stays on the stack.
    EXPECT_FALSE(msg.IsMsgSinglePartMime());
    EXPECT_EQ(msg.MIMEBoundary().Count(), 0);
}

TEST(Messages, TextAndBase64PdfPartsOfAMixedMessage) {
    // The encoded PDF lines are split across two lines on purpose, to check that the base64
    // decoder joins the pieces into one byte stream.
    TIdMessage msg;
    Load(msg,
         Lines({"MIME-Version: 1.0", "Content-Type: multipart/mixed; boundary=\"xyz\"", "", "--xyz",
                "Content-Type: text/plain; charset=us-ascii", "", "Hello,", "see attached.", "",
                "--xyz", "Content-Type: application/pdf", "Content-Transfer-Encoding: base64",
                "Content-Disposition: attachment; filename=\"report.pdf\"", "", "JVBERi0x", "LjQK",
                "--xyz--"}));
    EXPECT_THAT(Summary(msg),
                ElementsAre("text text/plain -1", "attachment application/pdf -1 report.pdf"));
    // Nothing stands between the headers and the first boundary, so the message body stays empty.
    EXPECT_THAT(msg.Body(), IsEmpty());
    // The empty line before the boundary is dropped from the text.
    EXPECT_THAT(Strings(TextPart(msg, 0).Body()), ElementsAre("Hello,", "see attached."));
    TIdAttachmentFile& pdf = AttachmentPart(msg, 1);
    EXPECT_EQ(AttachmentBytes(pdf), "%PDF-1.4\n");
    EXPECT_EQ(S(pdf.ContentTransfer()), "base64");
    EXPECT_EQ(S(pdf.ContentDisposition()), "attachment");
}

TEST(Messages, PartFieldsAndOtherHeaderFieldsAreKept) {
    TIdMessage msg;
    // X-Folded spans two lines, and the continuation line " two" is unfolded into the single value
    // "one two".
    Load(msg, Lines({"MIME-Version: 1.0", "Content-Type: multipart/related; boundary=r", "", "--r",
                     "Content-Type: image/png; name=\"dot.png\"",
                     "Content-Transfer-Encoding: base64", "Content-ID: <dot@x>",
                     "Content-Location: http://example.com/dot.png", "Content-Description: a dot",
                     "X-Attachment-Id: f_1", "X-Folded: one", " two", "", "iVBORw==", "--r--"}));
    ASSERT_EQ(msg.MessageParts().Count(), 1);
    TIdAttachmentFile& png = AttachmentPart(msg, 0);
    EXPECT_EQ(S(png.ContentType()), "image/png");
    // The type's name parameter also becomes FileName when no Content-Disposition is given.
    EXPECT_EQ(S(png.Name()), "dot.png");
    EXPECT_EQ(S(png.FileName()), "dot.png");
    EXPECT_EQ(S(png.ContentID()), "<dot@x>");
    EXPECT_EQ(S(png.ContentLocation()), "http://example.com/dot.png");
    EXPECT_EQ(S(png.ContentDescription()), "a dot");
    EXPECT_EQ(S(png.ExtraHeaders().GetValue(u"X-Attachment-Id")), "f_1");
    EXPECT_EQ(S(png.ExtraHeaders().GetValue(u"X-Folded")), "one two");
    // Fields that have their own property, such as Content-ID, are not repeated in ExtraHeaders.
    // Only the X- fields end up there.
    EXPECT_EQ(png.ExtraHeaders().IndexOfName(u"Content-ID"), -1);
    EXPECT_EQ(AttachmentBytes(png), QByteArray("\x89PNG", 4));
}

TEST(Messages, TextPartIsDecodedWithItsCharset) {
    TIdMessage msg;
    // One part is raw 8bit Latin-1 and the other is quoted-printable windows-1251. The test checks
    // that the transfer decoding and the charset decoding are both applied, in that order.
    Load(msg,
         Lines({"MIME-Version: 1.0", "Content-Type: multipart/mixed; boundary=b", "", "--b",
                "Content-Type: text/plain; charset=ISO-8859-1", "Content-Transfer-Encoding: 8bit",
                "", "caf\xE9", "--b", "Content-Type: text/plain; charset=windows-1251",
                "Content-Transfer-Encoding: quoted-printable", "", "=CF=F0=E8=E2=E5=F2", "--b--"}));
    ASSERT_EQ(msg.MessageParts().Count(), 2);
    // The single Latin-1 byte E9 comes out as the two-byte UTF-8 form of the same character.
    EXPECT_THAT(Strings(TextPart(msg, 0).Body()), ElementsAre("caf\xC3\xA9"));
    EXPECT_EQ(S(TextPart(msg, 0).CharSet()), "ISO-8859-1");
    EXPECT_THAT(Strings(TextPart(msg, 1).Body()),
                ElementsAre("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"));
}

TEST(Messages, DotLinesInsideAPartAreContent) {
    TIdMessage msg;
    // Reading from a buffer does not unstuff dots. A lone "." and a line starting with ".." are
    // kept as they stand.
    Load(msg, Lines({"MIME-Version: 1.0", "Content-Type: multipart/mixed; boundary=b", "", "--b",
                     "Content-Type: text/plain", "", "before", ".", "..two", "after", "--b--"}));
    ASSERT_EQ(msg.MessageParts().Count(), 1);
    EXPECT_THAT(Strings(TextPart(msg, 0).Body()), ElementsAre("before", ".", "..two", "after"));
}

TEST(Messages, ClosingLineMetBetweenPartsPopsAndMakesNoPart) {
    TIdMessage msg;
    // After the inner multipart closed, a stray closing line of the outer boundary ends it, so
    // the later opening line of the outer boundary is plain text.
    Load(msg, Lines({"MIME-Version: 1.0", "Content-Type: multipart/mixed; boundary=o", "", "--o",
                     "Content-Type: multipart/alternative; boundary=i", "", "--i",
                     "Content-Type: text/plain", "", "x", "--i--", "--o--", "--o", "tail"}));
    // The part list stops after the inner multipart. The outer boundary was popped by the stray
    // closing line, so nothing after it starts a new part.
    EXPECT_THAT(Summary(msg), ElementsAre("text multipart/alternative -1", "text text/plain 0"));
    EXPECT_THAT(Strings(msg.Body()), ElementsAre("--o", "tail"));
}

// ---------------------------------------------------------------------------------------------
// Single pieces

TEST(Messages, SinglePartQuotedPrintableTextGoesToBody) {
    TIdMessage msg;
    // The line "li=" ends in a soft break and is joined to the next line. The "." line is ordinary
    // content here too.
    Load(msg, Lines({"MIME-Version: 1.0", "Content-Type: text/plain; charset=utf-8",
                     "Content-Transfer-Encoding: quoted-printable", "",
                     "Ol=C3=A1 mundo, uma li=", "nha quebrada", ".", "fim"}));
    EXPECT_TRUE(msg.IsMsgSinglePartMime());
    // A single-part text message creates no part objects; its decoded text goes straight into
    // Body.
    EXPECT_EQ(msg.MessageParts().Count(), 0);
    EXPECT_THAT(Strings(msg.Body()),
                ElementsAre("Ol\xC3\xA1 mundo, uma linha quebrada", ".", "fim"));
}

TEST(Messages, QuotedPrintableTextPartReadsAsTheSameTextAsAWholeBody) {
    // A text part keeps its quoted-printable lines until its lines are asked for; they must come
    // out as the message's own body (decoded at once) comes out of the same lines.
    const std::initializer_list<QByteArray> body = {
        "caf=E9 au lait, soft=",
        "break, encoded blank at the end=20",
        "trailing blanks go   \t",
        "a lone\rCR stays, =3D is an equals sign",
        "",
        "last byte is an equals sign =",
        "=",
        "=4",
        "bad =ZZ escape",
        ""};
    TIdMessage whole;
    QByteArray wholeMessage = Lines({"MIME-Version: 1.0", "Content-Type: text/plain; charset=iso-8859-1",
                                     "Content-Transfer-Encoding: quoted-printable", ""});
    wholeMessage += Lines(body);
    Load(whole, wholeMessage);

    TIdMessage parts;
    QByteArray partsMessage = Lines({"MIME-Version: 1.0",
                                     "Content-Type: multipart/mixed; boundary=\"b\"", "", "--b",
                                     "Content-Type: text/plain; charset=iso-8859-1",
                                     "Content-Transfer-Encoding: quoted-printable", ""});
    partsMessage += Lines(body) + Lines({"--b--"});
    Load(parts, partsMessage);

    ASSERT_EQ(parts.MessageParts().Count(), 1);
    // The check guards the first() call below, which must not be made on an empty list.
    ASSERT_FALSE(whole.Body().isEmpty());
    // This shows the soft break joined and "=20" kept as a real blank after trailing whitespace is
    // stripped.
    EXPECT_EQ(whole.Body().first(), QStringLiteral(u"café au lait, softbreak, encoded blank at the end "));
    QStringList expected = whole.Body();
    DropLastEmptyLine(expected);  // what a part's body loses that the whole body keeps
    EXPECT_EQ(TextPart(parts, 0).Body(), expected);
}

TEST(Messages, PlainMessageWithBase64BodyIsOnePiece) {
    TIdMessage msg;
    // There is no MIME-Version header, yet the base64 text is still decoded. The CR LF inside the
    // decoded bytes splits it into two body lines.
    Load(msg, Lines({"Content-Type: text/plain; charset=utf-8", "Content-Transfer-Encoding: base64",
                     "", "T2zDoQ0KbXVuZG8="}));
    EXPECT_TRUE(msg.IsMsgSinglePartMime());
    EXPECT_THAT(Strings(msg.Body()), ElementsAre("Ol\xC3\xA1", "mundo"));
}

TEST(Messages, SinglePartBase64PdfIsOneAttachment) {
    TIdMessage msg;
    Load(msg, Lines({"MIME-Version: 1.0", "Content-Type: application/pdf; name=\"cv.pdf\"",
                     "Content-Transfer-Encoding: base64", "", "JVBERi0x", "LjQK"}));
    EXPECT_TRUE(msg.IsMsgSinglePartMime());
    EXPECT_THAT(Summary(msg), ElementsAre("attachment application/pdf -1 cv.pdf"));
    EXPECT_EQ(AttachmentBytes(AttachmentPart(msg, 0)), "%PDF-1.4\n");
    EXPECT_EQ(S(AttachmentPart(msg, 0).ContentTransfer()), "base64");
    // Because the single piece became an attachment, none of its content appears in Body.
    EXPECT_THAT(msg.Body(), IsEmpty());
}

TEST(Messages, MultipartWithoutBoundaryParameterIsReadAsText) {
    TIdMessage msg;
    // Without a boundary parameter the multipart type cannot be split, so every line after the
    // headers, the would-be boundaries included, stays in Body.
    Load(msg, Lines({"MIME-Version: 1.0", "Content-Type: multipart/mixed", "", "--b",
                     "Content-Type: text/plain", "", "x", "--b--"}));
    EXPECT_EQ(msg.MessageParts().Count(), 0);
    EXPECT_THAT(Strings(msg.Body()),
                ElementsAre("--b", "Content-Type: text/plain", "", "x", "--b--"));
}

// ---------------------------------------------------------------------------------------------
// Missing and unknown pieces

TEST(Messages, MissingTopClosingBoundaryEndsTheLastPartAtTheEnd) {
    TIdMessage msg;
    // The second part is never closed, and both "two" and "three" run to the end of input.
    Load(msg, Lines({"MIME-Version: 1.0", "Content-Type: multipart/mixed; boundary=b", "", "--b",
                     "Content-Type: text/plain", "", "one", "--b", "Content-Type: text/plain", "",
                     "two", "three"}));
    EXPECT_THAT(Summary(msg), ElementsAre("text text/plain -1", "text text/plain -1"));
    EXPECT_THAT(Strings(TextPart(msg, 1).Body()), ElementsAre("two", "three"));
    EXPECT_EQ(msg.MIMEBoundary().Count(), 1);  // left until the next load
}

TEST(Messages, MissingNestedClosingBoundarySwallowsTheRestIntoTheLastInnerPart) {
    TIdMessage msg;
    Load(msg, Lines({"MIME-Version: 1.0", "Content-Type: multipart/mixed; boundary=A", "", "--A",
                     "Content-Type: multipart/alternative; boundary=B", "", "--B",
                     "Content-Type: text/plain", "", "inner", "--A",
                     "Content-Type: application/pdf", "", "%PDF", "--A--"}));
    EXPECT_THAT(Summary(msg), ElementsAre("text multipart/alternative -1", "text text/plain 0"));
    EXPECT_THAT(Strings(TextPart(msg, 1).Body()),
                ElementsAre("inner", "--A", "Content-Type: application/pdf", "", "%PDF", "--A--"));
}

TEST(Messages, BoundaryThatNeverOccursLeavesEverythingInBody) {
    TIdMessage msg;
    // "--b " has a trailing blank and does not count as the boundary, so no part is ever started.
    Load(msg, Lines({"MIME-Version: 1.0", "Content-Type: multipart/mixed; boundary=b", "", "just",
                     "--b ", "text"}));
    EXPECT_EQ(msg.MessageParts().Count(), 0);
    EXPECT_THAT(Strings(msg.Body()), ElementsAre("just", "--b ", "text"));
}

// A transfer encoding that names no decoder is read as it stands, like 7bit, 8bit and binary:
// the text of a single piece is the message's body, not an attachment.
struct UnknownEncodingCase {
    const char* name;
    const char* encoding;
};

// gtest calls this overload to print the parameter in failure output, so it shows the case name
// instead of raw bytes.
void PrintTo(const UnknownEncodingCase& ACase, std::ostream* AOut) { *AOut << ACase.name; }

// Each name becomes part of a test name through the lambda in INSTANTIATE_TEST_SUITE_P, so it must
// hold only letters, digits and underscores.
const UnknownEncodingCase kUnknownEncodingCases[] = {
    {"HyphenatedSevenBit", "7-bit"},
    {"PluralEightBits", "8bits"},
    {"Plain", "plain"},
    {"ContentTypeWrittenByMistake", "text/html; charset=utf-8"},
    {"QuotedValue", "\"8bit\""},
    {"PrivateName", "x-custom"},
};

class UnknownTransferEncodingOfASingleTextPiece
    : public testing::TestWithParam<UnknownEncodingCase> {};

TEST_P(UnknownTransferEncodingOfASingleTextPiece, IsReadAsItStands) {
    TIdMessage msg;
    // The "=41" in the body would turn into "A" under quoted-printable decoding. Keeping it
    // verbatim proves that no decoder ran.
    Load(msg, Lines({"MIME-Version: 1.0", "Content-Type: text/plain; charset=utf-8",
                     QByteArray("Content-Transfer-Encoding: ") + GetParam().encoding, "",
                     "Ol\xC3\xA1 =41", "second line"}));
    EXPECT_THAT(Summary(msg), IsEmpty());
    EXPECT_THAT(Strings(msg.Body()), ElementsAre("Ol\xC3\xA1 =41", "second line"));
    EXPECT_TRUE(msg.IsMsgSinglePartMime());
}

TEST(Messages, UuencodedSingleTextPieceIsAnAttachmentNamedByItsBeginLine) {
    TIdMessage msg;
    // In a single piece, x-uuencode makes the text an attachment named by its begin line.
    // ContentTransfer keeps the header value here, unlike the "UUE" set for a block found in a
    // plain body.
    Load(msg, Lines({"MIME-Version: 1.0", "Content-Type: text/plain",
                     "Content-Transfer-Encoding: x-uuencode", "", "begin 644 cat.txt", "#0V%T", "`",
                     "end"}));
    EXPECT_THAT(Summary(msg), ElementsAre("attachment text/plain -1 cat.txt"));
    EXPECT_EQ(AttachmentBytes(AttachmentPart(msg, 0)), "Cat");
    EXPECT_EQ(S(AttachmentPart(msg, 0).ContentTransfer()), "x-uuencode");
    EXPECT_THAT(msg.Body(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Messages, UnknownTransferEncodingOfASingleTextPiece,
                         testing::ValuesIn(kUnknownEncodingCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.name); });

TEST(Messages, UnknownTransferEncodingOfAPartCopiesItUndecoded) {
    TIdMessage msg;
    // A text part and a binary part both carry unknown encodings. Both are copied unchanged: "=41"
    // stays as text, and the attachment bytes equal the encoded line.
    Load(msg, Lines({"MIME-Version: 1.0", "Content-Type: multipart/mixed; boundary=b", "", "--b",
                     "Content-Type: text/plain", "Content-Transfer-Encoding: x-rot13", "",
                     "=41 stays", "--b", "Content-Type: image/gif",
                     "Content-Transfer-Encoding: x-whatever", "", "R0lG", "--b--"}));
    EXPECT_THAT(Summary(msg), ElementsAre("text text/plain -1", "attachment image/gif -1"));
    EXPECT_THAT(Strings(TextPart(msg, 0).Body()), ElementsAre("=41 stays"));
    EXPECT_EQ(AttachmentBytes(AttachmentPart(msg, 1)), "R0lG");
    EXPECT_EQ(S(AttachmentPart(msg, 1).ContentTransfer()), "x-whatever");
}

TEST(Messages, TransferEncodingOfAMultipartIsIgnored) {
    TIdMessage msg;
    // The outer base64 and the inner quoted-printable headers are both on multipart containers.
    // The parts are still split normally, and the inner preamble keeps "=41" undecoded.
    Load(msg, Lines({"MIME-Version: 1.0", "Content-Type: multipart/mixed; boundary=b",
                     "Content-Transfer-Encoding: base64", "", "--b", "Content-Type: text/plain", "",
                     "plain text", "--b", "Content-Type: multipart/alternative; boundary=c",
                     "Content-Transfer-Encoding: quoted-printable", "", "pre=41mble", "--c--",
                     "--b--"}));
    EXPECT_THAT(Summary(msg), ElementsAre("text text/plain -1", "text multipart/alternative -1"));
    EXPECT_THAT(Strings(TextPart(msg, 0).Body()), ElementsAre("plain text"));
    EXPECT_THAT(Strings(TextPart(msg, 1).Body()), ElementsAre("pre=41mble"));
    // The ignored header is not stored either, so the container's ContentTransfer is empty.
    EXPECT_EQ(S(TextPart(msg, 1).ContentTransfer()), "");
}

TEST(Messages, AttachedMessageIsKeptWholeAsOneAttachment) {
    // The forwarded message has its own multipart structure, and it must not be split into parts
    // of the outer message.
    const QByteArray inner = Lines({"From: x@example.com", "Subject: inner", "MIME-Version: 1.0",
                                    "Content-Type: multipart/mixed; boundary=inner", "", "--inner",
                                    "Content-Type: text/plain", "", "inside", "--inner--"});
    TIdMessage msg;
    Load(msg, Lines({"MIME-Version: 1.0", "Content-Type: multipart/mixed; boundary=outer", "",
                     "--outer", "Content-Type: message/rfc822",
                     "Content-Disposition: attachment; filename=\"fwd.eml\"", ""}) +
                  inner + Lines({"--outer--"}));
    EXPECT_THAT(Summary(msg), ElementsAre("attachment message/rfc822 -1 fwd.eml"));
    // The attachment holds the inner message byte for byte, CR LF line ends included, with the
    // outer boundary line excluded.
    EXPECT_EQ(AttachmentBytes(AttachmentPart(msg, 0)), inner);
}

TEST(Messages, PartWithoutContentTypeIsPlainText) {
    TIdMessage msg;
    // The part has an empty header block. Under MIME-Version a part without a type defaults to
    // text/plain, unlike the UUE case below, where no type is set.
    Load(msg, Lines({"MIME-Version: 1.0", "Content-Type: multipart/mixed; boundary=b", "", "--b",
                     "", "no header", "--b--"}));
    EXPECT_THAT(Summary(msg), ElementsAre("text text/plain -1"));
    EXPECT_THAT(Strings(TextPart(msg, 0).Body()), ElementsAre("no header"));
}

// ---------------------------------------------------------------------------------------------
// uuencode, xxencode and BinHex

TEST(Messages, UuencodedBlockInAPlainBodyBecomesAnAttachment) {
    TIdMessage msg;
    Load(msg,
         Lines({"Subject: cat", "", "Hello", "", "begin 644 cat.txt", "#0V%T", "`", "end", "Bye"}));
    EXPECT_THAT(Strings(msg.Body()), ElementsAre("Hello", "Bye"));
    ASSERT_EQ(msg.MessageParts().Count(), 1);
    TIdAttachmentFile& cat = AttachmentPart(msg, 0);
    EXPECT_EQ(S(cat.FileName()), "cat.txt");
    EXPECT_EQ(AttachmentBytes(cat), "Cat");
    EXPECT_EQ(S(cat.ContentTransfer()), "UUE");
    EXPECT_EQ(S(cat.ContentType()), "");  // no MIME-Version: no default type
    EXPECT_EQ(cat.ParentPart(), -1);
}

TEST(Messages, UuencodeAndXxencodeBlocksOfAPlainBody) {
    TIdMessage msg;
    msg.LoadFromFile(DataPath(Q("messages/uuencode-plain.eml")));
    // Both attachments have an empty content type, which is why the summary shows two blanks
    // before -1.
    EXPECT_THAT(Summary(msg), ElementsAre("attachment  -1 tiny.bin", "attachment  -1 notes.txt"));
    EXPECT_EQ(S(AttachmentPart(msg, 0).ContentTransfer()), "UUE");
    EXPECT_EQ(S(AttachmentPart(msg, 1).ContentTransfer()), "XXE");
    // Only the size is checked for the binary UUE file; the text of the XXE file is compared in
    // full.
    EXPECT_EQ(AttachmentBytes(AttachmentPart(msg, 0)).size(), 100);
    EXPECT_EQ(AttachmentBytes(AttachmentPart(msg, 1)),
              "xxencoded notes, a bit longer than forty-five bytes so the first line starts "
              "with h\n");
    EXPECT_THAT(Strings(msg.Body()),
                ElementsAre("Here are two files.", "Between the files.", "Bye"));
}

TEST(Messages, UuencodedBlockInAPreambleComesBeforeTheMimeParts) {
    TIdMessage msg;
    msg.LoadFromFile(DataPath(Q("messages/uuencode-preamble-binhex.eml")));
    // Attachments found in the preamble come before the MIME parts in the list, and they also sit
    // at the top level.
    EXPECT_THAT(Summary(msg), ElementsAre("attachment text/plain -1 cat.txt",
                                          "attachment application/mac-binhex40 -1 hello.txt.hqx"));
    EXPECT_EQ(AttachmentBytes(AttachmentPart(msg, 0)), "Cat");
    // BinHex: the run of twenty "A" and the literal 0x90 come out expanded.
    EXPECT_EQ(Printable(AttachmentBytes(AttachmentPart(msg, 1))),
              Printable("Hello AAAAAAAAAAAAAAAAAAAA \x90 world\n"));
    EXPECT_EQ(S(AttachmentPart(msg, 1).ContentTransfer()), "binhex40");
    EXPECT_THAT(Strings(msg.Body()), ElementsAre("Preamble text."));
}

TEST(Messages, FailingPartIsRemovedAndEarlierPartsStay) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    TIdMessage msg;
    msg.SetAttachmentTempDirectory(temp.path());
    EXPECT_THAT(
        [&] {
            // The second part is BinHex without a colon, so decoding throws. The third part is
            // never reached, and the load stops after the first part.
            Load(msg, Lines({"MIME-Version: 1.0", "Content-Type: multipart/mixed; boundary=b", "",
                             "preamble", "", "--b", "Content-Type: text/plain", "", "first", "--b",
                             "Content-Type: application/mac-binhex40", "", "no colon", "--b",
                             "Content-Type: text/plain", "", "never read", "--b--"}));
        },
        ThrowsMessage<EIdMissingColon>(
            StrEq("Block passed to TIdDecoderBinHex4.Decode is missing a starting colon :")));
    // The part that failed is removed from the list, while the earlier text part and the preamble
    // stay.
    EXPECT_THAT(Summary(msg), ElementsAre("text text/plain -1"));
    EXPECT_THAT(Strings(msg.Body()), ElementsAre("preamble"));
    EXPECT_THAT(QDir(temp.path()).entryList(QDir::Files), IsEmpty());
}

// ---------------------------------------------------------------------------------------------
// File names through whole messages

TEST(Messages, FileNamesFromEncodedWordsAndExtendedParameters) {
    TIdMessage msg;
    // File names come from folded encoded words and from extended parameters in the file, and are
    // decoded to UTF-8. The first part, at index 0, is not checked.
    msg.LoadFromFile(DataPath(Q("messages/folded-encoded-words.eml")));
    ASSERT_EQ(msg.MessageParts().Count(), 3);
    EXPECT_EQ(S(msg.MessageParts().Items(1).FileName()), "Relat\xC3\xB3rio final.pdf");
    EXPECT_EQ(S(msg.MessageParts().Items(2).FileName()), "dados \xE2\x82\xAC.csv");
}

// ---------------------------------------------------------------------------------------------
// Attachment bytes survive exactly

QByteArray RandomBytes(qsizetype ASize, unsigned ASeed) {
    // A fixed seed makes every run produce the same bytes, so a failure can be reproduced.
    std::mt19937 rng(ASeed);
    // Qt::Uninitialized skips zero-filling, which is fine because the loop writes every byte.
    QByteArray out(ASize, Qt::Uninitialized);
    for (qsizetype i = 0; i < ASize; ++i) out[i] = static_cast<char>(rng() & 0xFF);
    return out;
}

QByteArray Base64Body(const QByteArray& AData) {
    const QByteArray encoded = AData.toBase64();
    QByteArray out;
    // Lines hold at most 76 characters. For example, 57 bytes encode to exactly 76 characters,
    // which is one line, while 58 bytes give 80 characters, split into 76 and 4.
    for (qsizetype i = 0; i < encoded.size(); i += 76) out += encoded.mid(i, 76) + "\r\n";
    return out;
}

// Printable ASCII stays (but "="), everything else is "=XX"; every line ends in a soft break so
// the decoded bytes get no line break of their own. Blanks appear both inside lines and right
// before a soft break.
QByteArray QuotedPrintableBody(const QByteArray& AData) {
    static const char kHex[] = "0123456789ABCDEF";
    QByteArray out;
    QByteArray line;
    for (const char c : AData) {
        const auto u = static_cast<unsigned char>(c);
        QByteArray token;
        // This keeps 0x21 to 0x7E except "=", and also the space. Tab, CR, LF, "=" and all other
        // bytes become three-character escapes.
        if ((u > 0x20 && u < 0x7F && u != '=') || u == ' ') {
            token = QByteArray(1, c);
        } else {
            token = QByteArray("=") + kHex[u >> 4] + kHex[u & 15];
        }
        // Tokens are at most three characters, and the line is flushed before it would pass 75.
        // With the trailing "=", no line exceeds 76 characters.
        if (line.size() + token.size() > 75) {
            out += line + "=\r\n";
            line.clear();
        }
        line += token;
    }
    // The last line also ends in a soft break, so no extra line break is added to the decoded
    // bytes. An empty input produces no lines at all.
    if (!line.isEmpty()) out += line + "=\r\n";
    return out;
}

TEST(Messages, RandomBinaryAttachmentsRoundTripByteForByte) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    // Sizes 0 to 4 and 57 to 59 sit on the edges of base64 groups and line lengths. 1048577 is one
    // byte past a mebibyte.
    const qsizetype sizes[] = {0, 1, 2, 3, 4, 57, 58, 59, 1000, 1048577};
    // The first line is an mbox-style "From " line that comes before the headers.
    QByteArray message = Lines({"From x@example.com Mon Jan  1 00:00:00 2024", "MIME-Version: 1.0",
                                "Content-Type: multipart/mixed; boundary=\"rt\"", ""});
    std::vector<QByteArray> originals;
    for (const qsizetype size : sizes) {
        for (const char* encoding : {"base64", "quoted-printable"}) {
            const QByteArray original =
                RandomBytes(size, unsigned(size) * 2u + (encoding[0] == 'b'));
            originals.push_back(original);
            message += Lines({"--rt", "Content-Type: application/octet-stream",
                              QByteArray("Content-Transfer-Encoding: ") + encoding,
                              "Content-Disposition: attachment; filename=\"f" +
                                  QByteArray::number(originals.size()) + ".bin\"",
                              ""});
            message += encoding[0] == 'b' ? Base64Body(original) : QuotedPrintableBody(original);
        }
    }
    message += Lines({"--rt--"});
    const QString path = temp.filePath(Q("message.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(message), message.size());
    file.close();

    TIdMessage msg;
    // The message is written to disk first so the load goes through LoadFromFile rather than the
    // in-memory stream.
    msg.LoadFromFile(path);
    ASSERT_EQ(msg.MessageParts().Count(), static_cast<int>(originals.size()));
    for (int i = 0; i < msg.MessageParts().Count(); ++i) {
        SCOPED_TRACE(testing::Message() << "part " << i << ", size " << originals[i].size());
        // Parts were appended in the same order as originals, so index i refers to the same data
        // in both lists.
        TIdAttachmentFile& part = AttachmentPart(msg, i);
        const QString saved = temp.filePath(part.FileName());
        part.SaveToFile(saved);
        QFile copy(saved);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        const QByteArray bytes = copy.readAll();
        EXPECT_EQ(bytes.size(), originals[i].size());
        // EXPECT_TRUE is used here because EXPECT_EQ would print both arrays on failure, up to a
        // mebibyte each.
        EXPECT_TRUE(bytes == originals[i]);
    }
}

// ---------------------------------------------------------------------------------------------
// Golden dumps of realistic messages

// Loads tests/data/mime/<ADir>/<param>.eml and compares its dump with the <param>.dump beside it.
class GoldenDump : public testing::TestWithParam<const char*> {
protected:
    // ADir must end in "/" because the parameter is appended directly to it. An empty result from
    // CompareWithGolden counts as a match; otherwise the result is printed as the failure message.
    void ExpectDumpMatches(const char* ADir) {
        const QString base = DataPath(Q(ADir)) + Q(GetParam());
        TIdMessage msg;
        msg.LoadFromFile(base + Q(".eml"));
        const QString difference = CompareWithGolden(DumpMessage(msg), base + Q(".dump"));
        EXPECT_TRUE(difference.isEmpty()) << S(difference);
    }
};

std::string GoldenName(const testing::TestParamInfo<const char*>& AInfo) {
    // gtest parameter names may contain only letters, digits and underscores, so
    // "gmail-alternative" becomes "gmail_alternative".
    std::string name = AInfo.param;
    for (char& c : name) {
        if (c == '-') c = '_';
    }
    return name;
}

class Golden : public GoldenDump {};

// "messages/" covers the hand-made samples.
TEST_P(Golden, DumpMatchesTheGoldenFile) { ExpectDumpMatches("messages/"); }

INSTANTIATE_TEST_SUITE_P(Messages, Golden,
                         testing::Values("gmail-alternative", "outlook-winmail", "list-digest",
                                         "folded-encoded-words", "group-addresses",
                                         "part-structure", "uuencode-plain",
                                         "uuencode-preamble-binhex"),
                         GoldenName);

// Mail as real senders write it, one message per shape the decoder once got wrong: each golden
// dump shows the sound reading (the file names say what the message holds).
class RealMail : public GoldenDump {};

// "realmail/" covers the real-world samples.
TEST_P(RealMail, DumpMatchesTheGoldenFile) { ExpectDumpMatches("realmail/"); }

INSTANTIATE_TEST_SUITE_P(
    Messages, RealMail,
    testing::Values("base64-cut-after-one-character", "encoded-words-with-short-padding",
                    "unquoted-boundary-with-equals", "bare-addresses-side-by-side",
                    "raw-utf8-addresses", "part-header-without-empty-line",
                    "parts-without-content-type", "unknown-transfer-encoding", "uuencoded-part"),
    GoldenName);

// ---------------------------------------------------------------------------------------------
// Garbage corpus: every file loads (or fails with a decoder exception), leaves a consistent part
// list whose every accessor can be read, and leaves no temporary file behind.

void WalkEveryAccessor(const TIdMessage& AMsg) {
    (void)DumpMessage(AMsg);
    (void)AMsg.Headers().Text();
    // Every value read here is thrown away. The check is that reading any accessor after a bad
    // load neither crashes nor throws.
    for (int i = 0; i < AMsg.MessageParts().Count(); ++i) {
        TIdMessagePart& part = AMsg.MessageParts().Items(i);
        // A parent is either -1 or an earlier index, so parents always come before their children
        // in the list.
        EXPECT_GE(part.ParentPart(), -1) << "part " << i;
        EXPECT_LT(part.ParentPart(), i) << "part " << i;
        (void)part.ContentLocation();
        (void)part.ContentDescription();
        (void)part.Name();
        (void)part.Headers().Text();
        (void)part.ExtraHeaders().Text();
        // An attachment must still point to an existing temp file of its own, including after a
        // load that failed partway.
        if (auto* file = dynamic_cast<TIdAttachmentFile*>(&part)) {
            EXPECT_TRUE(file->FileIsTempFile());
            EXPECT_FALSE(file->AttachmentBlocked());
            EXPECT_TRUE(QFileInfo::exists(file->StoredPathName())) << "part " << i;
        }
    }
}

TEST(GarbageCorpus, EveryFileLoadsOrFailsCleanlyAndLeavesNoTemporaryFile) {
    // QDir::Name sorts the files, so they run in a stable order.
    const QStringList files =
        QDir(DataPath(Q("garbage"))).entryList({Q("*.eml")}, QDir::Files, QDir::Name);
    // The lower bound stops a wrong or empty data directory from making the loop pass without
    // checking anything.
    ASSERT_GE(files.size(), 20);
    for (const QString& name : files) {
        SCOPED_TRACE(S(name));
        QTemporaryDir temp;
        ASSERT_TRUE(temp.isValid());
        {
            TIdMessage msg;
            msg.SetAttachmentTempDirectory(temp.path());
            try {
                msg.LoadFromFile(DataPath(Q("garbage/")) + name);
            } catch (const EIdException&) {
                // A defined failure (BinHex without colons, an unknown uuencode scheme).
            }
            // This runs after a throw as well, checking whatever the message holds after a partial
            // load.
            WalkEveryAccessor(msg);
            // Loading again into the same object starts from a clean state.
            Load(msg, Lines({"Subject: next", "", "body"}));
            // The reload must drop the garbage parts and their body, leaving only the new one-line
            // body.
            EXPECT_EQ(msg.MessageParts().Count(), 0);
            EXPECT_THAT(Strings(msg.Body()), ElementsAre("body"));
        }
        // This check runs after the message is destroyed, so it covers every temp file made by the
        // failed load and by the reload.
        EXPECT_THAT(QDir(temp.path()).entryList(QDir::Files), IsEmpty());
    }
}

// The files of the corpus that fail, and how: every other one loads.
TEST(GarbageCorpus, OnlyTheDefinedFailuresRaise) {
    struct Row {
        const char* file;
        const char* message;
    };
    const Row rows[] = {
        {"binhex-without-colons.eml",
         "Block passed to TIdDecoderBinHex4.Decode is missing a starting colon :"},
        {"uue-unknown-scheme.eml", "Unrecognized UUE encoding scheme."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        TIdMessage msg;
        // ThrowsMessage<EIdException> also matches derived exception types, such as the
        // EIdMissingColon thrown for BinHex.
        EXPECT_THAT([&] { msg.LoadFromFile(DataPath(Q("garbage/")) + Q(row.file)); },
                    ThrowsMessage<EIdException>(StrEq(row.message)));
    }
}

TEST(GarbageCorpus, DeepNestingKeepsEveryLevel) {
    TIdMessage msg;
    msg.LoadFromFile(DataPath(Q("garbage/deep-nesting.eml")));
    // The file nests 3000 multiparts around one text part, giving 3001 entries.
    ASSERT_EQ(msg.MessageParts().Count(), 3001);
    // Each container's parent is the one just before it, so part 0 is at the top level with -1.
    // The innermost text part, at index 3000, is not covered by the loop.
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(msg.MessageParts().Items(i).ParentPart(), i - 1);
    EXPECT_THAT(Strings(TextPart(msg, 3000).Body()), ElementsAre("innermost"));
}

// ---------------------------------------------------------------------------------------------
// Raw capture

TEST(Messages, NoDecodeKeepsTheRawBodyLines) {
    TIdMessage msg;
    // The flag must be set before loading. With it set, the boundaries are not parsed and no parts
    // are created.
    msg.SetNoDecode(true);
    Load(msg, Lines({"MIME-Version: 1.0", "Content-Type: multipart/mixed; boundary=b", "", "--b",
                     "Content-Type: text/plain", "", "x", "--b--"}));
    EXPECT_EQ(msg.MessageParts().Count(), 0);
    EXPECT_THAT(Strings(msg.Body()),
                ElementsAre("--b", "Content-Type: text/plain", "", "x", "--b--"));
}

}  // namespace
}  // namespace korvane::mime
