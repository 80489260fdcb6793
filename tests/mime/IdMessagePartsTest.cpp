/*
 * Exercises the parts that make up a message body. Table-driven tests write one content header
 * through a member-pointer setter, then read back the stored main value and the charset, name and
 * file name it yields. A second table builds an owning message, an optional parent part and a
 * child, then checks which type ResolveContentType falls back to. The remaining tests cover
 * properties stored as header lines, Assign between text and attachment parts, lazy decoding of a
 * body given as bytes, and the order, removal and counting of parts in TIdMessageParts, which
 * creates every part through Add<T>.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <ostream>
#include <string>

#include "mime/IdAttachment.h"
#include "mime/IdCharsets.h"
#include "mime/IdAttachmentFile.h"
#include "mime/IdMessage.h"
#include "mime/IdMessageParts.h"
#include "mime/IdText.h"

namespace korvane::mime {
namespace {

using testing::ElementsAre;

// Literals are read as UTF-8, so the escaped byte sequences in the tables reach the parts as
// characters rather than as Latin-1 bytes.
QString Q(const char* text) { return QString::fromUtf8(text); }
// Results go back to std::string so gtest prints readable text on a failed comparison.
std::string S(const QString& text) { return text.toStdString(); }

// ---------------------------------------------------------------------------------------------
// Content properties

// Writes one content property and reads back what the part then holds.
struct PropertyCase {
    // Used as the gtest instance name through the name generator below, so it may contain only
    // letters, digits and underscores.
    const char* name;
    // Applied to a fresh TIdText; the getter reads the same property back.
    void (TIdMessagePart::*setter)(const QString&);
    const char* value;
    QString (TIdMessagePart::*getter)() const;
    const char* expected;
    // The last three fields are what CharSet, Name and FileName must hold afterwards; an empty
    // string means the header supplied no such parameter.
    const char* expectedCharSet;
    const char* expectedName;
    const char* expectedFileName;
};

// Found by gtest through argument-dependent lookup, so failures show the case name instead of a
// raw byte dump of the struct.
void PrintTo(const PropertyCase& c, std::ostream* os) { *os << c.name; }

// The Content-Type and Content-Disposition cases expect their charset, name and filename
// parameters to leave the stored value, while other parameters stay in it. The four remaining
// properties keep their text verbatim, semicolons included.
const PropertyCase kPropertyCases[] = {
    {"ContentTypeGivesUpCharsetAndName", &TIdMessagePart::SetContentType,
     "text/plain; charset=ISO-8859-1; name=a.txt", &TIdMessagePart::ContentType, "text/plain",
     "ISO-8859-1", "a.txt", ""},
    {"ContentTypeWithQuotedCharset", &TIdMessagePart::SetContentType,
     "text/html; charset=\"UTF-8\"", &TIdMessagePart::ContentType, "text/html", "UTF-8", "", ""},
    {"ContentTypeKeepsOtherParameters", &TIdMessagePart::SetContentType,
     "multipart/mixed; boundary=\"=_x y\"; charset=us-ascii", &TIdMessagePart::ContentType,
     "multipart/mixed; boundary=\"=_x y\"", "us-ascii", "", ""},
    {"ContentTypeParameterNamesIgnoreCase", &TIdMessagePart::SetContentType,
     "image/png; NAME=\"pic 1.png\"", &TIdMessagePart::ContentType, "image/png", "", "pic 1.png",
     ""},
    {"ContentDispositionGivesUpFileName", &TIdMessagePart::SetContentDisposition,
     "attachment; filename=a.pdf", &TIdMessagePart::ContentDisposition, "attachment", "", "",
     "a.pdf"},
    {"ContentDispositionDecodesEncodedWordFileName", &TIdMessagePart::SetContentDisposition,
     "attachment; filename=\"=?UTF-8?B?w6lww6IucGRm?=\"", &TIdMessagePart::ContentDisposition,
     "attachment", "", "", "\xC3\xA9p\xC3\xA2.pdf"},
    {"ContentDispositionKeepsOtherParameters", &TIdMessagePart::SetContentDisposition,
     "inline; size=12; filename=\"x y.txt\"", &TIdMessagePart::ContentDisposition,
     "inline; size=12", "", "", "x y.txt"},
    {"ContentTransferStoredUnchanged", &TIdMessagePart::SetContentTransfer, "base64; x=1",
     &TIdMessagePart::ContentTransfer, "base64; x=1", "", "", ""},
    {"ContentIDStoredUnchanged", &TIdMessagePart::SetContentID, "<part1@example.com>",
     &TIdMessagePart::ContentID, "<part1@example.com>", "", "", ""},
    {"ContentLocationStoredUnchanged", &TIdMessagePart::SetContentLocation,
     "http://example.com/a.png", &TIdMessagePart::ContentLocation, "http://example.com/a.png", "",
     "", ""},
    {"ContentDescriptionStoredUnchanged", &TIdMessagePart::SetContentDescription,
     "Quarterly report; final", &TIdMessagePart::ContentDescription, "Quarterly report; final", "",
     "", ""},
};

// Empty fixture; it only carries the PropertyCase parameter into each TEST_P.
class ContentProperty : public testing::TestWithParam<PropertyCase> {};

// Each case uses its own new collection and part, so the three side expectations compare against
// properties that nothing else has set.
TEST_P(ContentProperty, ReadsBackWhatWasWritten) {
    const PropertyCase& c = GetParam();
    TIdMessageParts parts;
    TIdText& part = parts.Add<TIdText>();
    (part.*c.setter)(Q(c.value));
    EXPECT_EQ(S((part.*c.getter)()), c.expected);
    EXPECT_EQ(S(part.CharSet()), c.expectedCharSet);
    EXPECT_EQ(S(part.Name()), c.expectedName);
    EXPECT_EQ(S(part.FileName()), c.expectedFileName);
}

// The generator makes each instance report under its case name, for example
// ContentProperty.ReadsBackWhatWasWritten/ContentTypeWithQuotedCharset.
INSTANTIATE_TEST_SUITE_P(TIdMessagePart, ContentProperty, testing::ValuesIn(kPropertyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Setting four properties adds one header line each, in call order. Each line holds only the main
// value, and the Content-Transfer property is written under the Content-Transfer-Encoding header
// name.
TEST(TIdMessagePart, PropertiesLiveAsHeaderFields) {
    TIdMessageParts parts;
    TIdAttachmentFile& part = parts.Add<TIdAttachmentFile>();
    part.SetContentType(Q("application/pdf; name=r.pdf"));
    part.SetContentTransfer(Q("base64"));
    part.SetContentDisposition(Q("attachment; filename=r.pdf"));
    part.SetContentID(Q("<id>"));
    EXPECT_THAT(
        part.Headers().Lines(),
        ElementsAre(Q("Content-Type: application/pdf"), Q("Content-Transfer-Encoding: base64"),
                    Q("Content-Disposition: attachment"), Q("Content-ID: <id>")));
    // Headers are read without regard to case and written back through the properties.
    part.Headers().SetValue(Q("content-id"), Q("<other>"));
    EXPECT_EQ(S(part.ContentID()), "<other>");
    // Setting an empty string removes the header line rather than leaving an empty "Content-ID:"
    // entry, which IndexOfName confirms by returning -1.
    part.SetContentID(QString());
    EXPECT_EQ(part.Headers().IndexOfName(u"Content-ID"), -1);
    // A property that was never set reads as empty.
    EXPECT_EQ(S(part.ContentLocation()), "");
}

// A parameter that is absent, or present with an empty value, leaves the previously set CharSet,
// Name and FileName untouched. Only parameters that carry a value overwrite them.
TEST(TIdMessagePart, EmptyParametersDoNotReplaceEarlierValues) {
    TIdMessageParts parts;
    TIdText& part = parts.Add<TIdText>();
    part.SetCharSet(Q("koi8-r"));
    part.SetName(Q("first.txt"));
    part.SetFileName(Q("first.pdf"));
    part.SetContentType(Q("text/plain; charset=\"\""));
    part.SetContentDisposition(Q("attachment"));
    EXPECT_EQ(S(part.CharSet()), "koi8-r");
    EXPECT_EQ(S(part.Name()), "first.txt");
    EXPECT_EQ(S(part.FileName()), "first.pdf");
    // The main value is still replaced, and the empty charset parameter is dropped from it.
    EXPECT_EQ(S(part.ContentType()), "text/plain");
}

// A static helper that needs no part. It matches the parameter name regardless of case, strips the
// quotes and ignores parameters that follow; a value with no charset, or a null string, gives
// empty.
TEST(TIdMessagePart, GetCharSetReadsTheCharsetParameter) {
    EXPECT_EQ(S(TIdMessagePart::GetCharSet(Q("text/plain; CharSet=\"utf-8\"; format=flowed"))),
              "utf-8");
    EXPECT_EQ(S(TIdMessagePart::GetCharSet(Q("text/plain"))), "");
    EXPECT_EQ(S(TIdMessagePart::GetCharSet(QString())), "");
}

// ---------------------------------------------------------------------------------------------
// ResolveContentType

enum class Owner { None, NonMimeMessage, MimeMessage };

struct ResolveCase {
    const char* name;
    // With Owner::None the parts live in a standalone collection; the other two values set the
    // owning message's encoding.
    Owner owner;
    const char* parentContentType;  // nullptr: the part has no parent part
    int parentIndexOffset;          // added to the parent's index (to name a missing part)
    // The type passed to ResolveContentType; an empty string asks for the fallback.
    const char* given;
    const char* expected;
};

void PrintTo(const ResolveCase& c, std::ostream* os) { *os << c.name; }

// A non-empty given type always comes back unchanged. An empty one becomes message/rfc822 under a
// multipart/digest parent (case ignored, parameters ignored) and text/plain elsewhere in a MIME
// message. It stays empty outside MIME, including under a digest parent.
const ResolveCase kResolveCases[] = {
    {"GivenTypeIsKept", Owner::MimeMessage, nullptr, 0, "image/png", "image/png"},
    {"GivenTypeIsKeptOutsideMime", Owner::NonMimeMessage, nullptr, 0, "x/y", "x/y"},
    {"EmptyInMimeMessageIsTextPlain", Owner::MimeMessage, nullptr, 0, "", "text/plain"},
    {"EmptyInNonMimeMessageIsEmpty", Owner::NonMimeMessage, nullptr, 0, "", ""},
    {"EmptyWithoutMessageIsEmpty", Owner::None, nullptr, 0, "", ""},
    {"EmptyInsideDigestIsRfc822", Owner::MimeMessage, "multipart/digest; boundary=d", 0, "",
     "message/rfc822"},
    {"DigestMatchIgnoresCase", Owner::MimeMessage, "Multipart/DIGEST", 0, "", "message/rfc822"},
    {"EmptyInsideMixedIsTextPlain", Owner::MimeMessage, "multipart/mixed; boundary=m", 0, "",
     "text/plain"},
    {"DigestOnlyCountsInMimeMessages", Owner::NonMimeMessage, "multipart/digest", 0, "", ""},
    {"ParentIndexOutsideTheListIsTextPlain", Owner::MimeMessage, "multipart/digest", 5, "",
     "text/plain"},
};

class ResolveContentType : public testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveContentType, GivesTheTypeOfAPartWithoutContentType) {
    const ResolveCase& c = GetParam();
    TIdMessage msg;
    TIdMessageParts orphanParts;
    // The message's encoding is set only when it owns the parts; orphanParts has no owner message
    // at all.
    if (c.owner != Owner::None)
        msg.SetEncoding(c.owner == Owner::MimeMessage ? meMIME : mePlainText);
    TIdMessageParts& parts = c.owner == Owner::None ? orphanParts : msg.MessageParts();
    int parentIndex = -1;
    if (c.parentContentType != nullptr) {
        TIdText& parent = parts.Add<TIdText>();
        parent.SetContentType(Q(c.parentContentType));
        // The parent is the first part added, so IndexOf gives 0. An offset of 5 yields index 5,
        // which no part occupies in a two-part list, so no digest parent is found.
        parentIndex = parts.IndexOf(&parent) + c.parentIndexOffset;
    }
    TIdAttachmentFile& part = parts.Add<TIdAttachmentFile>();
    // Stays -1 in the cases without a parent, marking the child as top-level.
    part.SetParentPart(parentIndex);
    EXPECT_EQ(S(part.ResolveContentType(Q(c.given))), c.expected);
}

INSTANTIATE_TEST_SUITE_P(TIdMessagePart, ResolveContentType, testing::ValuesIn(kResolveCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Part kinds, Assign

TEST(TIdMessagePart, KindsAnswerTheirPartTypeAndAttachmentsAreAttachments) {
    // Two parts of different kinds share one standalone collection.
    TIdMessageParts parts;
    TIdMessagePart& text = parts.Add<TIdText>();
    TIdMessagePart& file = parts.Add<TIdAttachmentFile>();
    EXPECT_EQ(text.PartType(), mptText);
    EXPECT_EQ(file.PartType(), mptAttachment);
    // The casts show that TIdAttachmentFile derives from TIdAttachment and TIdText does not.
    EXPECT_EQ(dynamic_cast<TIdAttachment*>(&text), nullptr);
    EXPECT_NE(dynamic_cast<TIdAttachment*>(&file), nullptr);
    // A freshly added part has no parent (-1), points back to its collection, and has no owner
    // message because this collection belongs to no message.
    EXPECT_EQ(text.ParentPart(), -1);
    EXPECT_EQ(text.MessageParts(), &parts);
    EXPECT_EQ(text.OwnerMessage(), nullptr);

    TIdMessage msg;
    // A part added to a message's own collection reports that message as its owner.
    EXPECT_EQ(msg.MessageParts().Add<TIdText>().OwnerMessage(), &msg);
}

// Add forwards the pointer to the part's constructor, which takes the lines as its body; the
// repeated "two" line is kept.
TEST(TIdText, MadeWithABodyCopiesIt) {
    const QStringList lines{Q("one"), Q("two"), Q("two")};
    TIdMessageParts parts;
    TIdText& text = parts.Add<TIdText>(&lines);
    EXPECT_EQ(text.Body(), lines);
    // Without an argument, the body starts empty.
    EXPECT_TRUE(parts.Add<TIdText>().Body().isEmpty());
}

TEST(TIdText, AssignCopiesHeadersNamesAndBodyButNotTheParent) {
    TIdMessageParts parts;
    TIdText& source = parts.Add<TIdText>();
    source.SetContentType(Q("text/html; charset=utf-8; name=page.html"));
    source.SetContentDisposition(Q("inline; filename=page.html"));
    source.ExtraHeaders().Add(Q("X-Extra: 1"));
    source.Body() = QStringList{Q("<p>hi</p>")};
    // Set only so the test can show that Assign does not carry the parent across.
    source.SetParentPart(0);

    TIdText& copy = parts.Add<TIdText>();
    // Assign replaces the extra headers rather than appending to them, so this line must be gone
    // afterwards.
    copy.ExtraHeaders().Add(Q("X-Old: gone"));
    copy.Assign(source);
    EXPECT_EQ(copy.Headers().Lines(), source.Headers().Lines());
    EXPECT_THAT(copy.ExtraHeaders().Lines(), ElementsAre(Q("X-Extra: 1")));
    EXPECT_EQ(S(copy.CharSet()), "utf-8");
    EXPECT_EQ(S(copy.Name()), "page.html");
    EXPECT_EQ(S(copy.FileName()), "page.html");
    EXPECT_THAT(copy.Body(), ElementsAre(Q("<p>hi</p>")));
    // The copy keeps its own parent value, -1.
    EXPECT_EQ(copy.ParentPart(), -1);

    // An attachment takes the common fields only; a text part assigned from it keeps its body.
    TIdAttachmentFile& file = parts.Add<TIdAttachmentFile>();
    file.Assign(source);
    EXPECT_EQ(S(file.ContentType()), "text/html");
    EXPECT_EQ(S(file.FileName()), "page.html");
    file.SetFileName(Q("other.bin"));
    // An attachment has no body to give, so the text part's body survives while the file name is
    // overwritten.
    copy.Assign(file);
    EXPECT_EQ(S(copy.FileName()), "other.bin");
    EXPECT_THAT(copy.Body(), ElementsAre(Q("<p>hi</p>")));
}

TEST(TIdText, BodyFromBytesIsDecodedWhenFirstAskedFor) {
    // windows-1252: 0xE9 is "é"; the last line is empty and goes.
    TIdText text(nullptr);
    // The final true asks for the empty trailing line to be dropped.
    text.SetBodyBytes(QByteArray("caf\xe9\r\nline two\r\n"), TextEncodingForCharset(u"windows-1252"_qs),
                      true);
    EXPECT_EQ(text.Body(), QStringList({QStringLiteral(u"café"), QStringLiteral("line two")}));
    // Required here because the decoded text contains a character above 127.
    EXPECT_TRUE(text.IsBodyEncodingRequired());

    // Without dropping, the empty last line stays; a copy made before the lines exist has them.
    TIdText kept(nullptr);
    kept.SetBodyBytes(QByteArray("a\r\n\r\n"), TextEncodingForCharset(u"us-ascii"_qs), false);
    TIdText copy(nullptr);
    copy.Assign(kept);
    // "a\r\n\r\n" yields "a" and one empty line, because the last break ends that empty line
    // rather than starting another.
    EXPECT_EQ(copy.Body(), QStringList({QStringLiteral("a"), QString()}));
    EXPECT_EQ(kept.Body(), copy.Body());

    // Lines set afterwards replace the pending bytes; bytes set afterwards replace the lines.
    kept.SetBodyBytes(QByteArray("old"), TextEncodingForCharset(u"us-ascii"_qs), false);
    kept.SetBody({QStringLiteral("new")});
    EXPECT_EQ(kept.Body(), QStringList{QStringLiteral("new")});
    kept.SetBodyBytes(QByteArray("newer"), TextEncodingForCharset(u"us-ascii"_qs), false);
    // std::as_const selects the const Body overload, which must also decode the pending bytes.
    EXPECT_EQ(std::as_const(kept).Body(), QStringList{QStringLiteral("newer")});
}

TEST(TIdText, BodyEncodingIsRequiredOnlyForCharactersAbove127) {
    TIdMessageParts parts;
    TIdText& text = parts.Add<TIdText>();
    // QChar(127) is the highest code that still needs no body encoding.
    text.Body() = QStringList{Q("plain"), QString(QChar(127))};
    EXPECT_FALSE(text.IsBodyEncodingRequired());
    // The non-const Body returns the stored list, so append changes the part in place.
    text.Body().append(QString(QChar(128)));
    EXPECT_TRUE(text.IsBodyEncodingRequired());
}

// ---------------------------------------------------------------------------------------------
// The collection

TEST(TIdMessageParts, KeepsOrderAndDeletingMovesLaterPartsUp) {
    // Parts keep insertion order, and Items(i) returns the same objects that Add handed out.
    TIdMessageParts parts;
    TIdText& a = parts.Add<TIdText>();
    TIdAttachmentFile& b = parts.Add<TIdAttachmentFile>();
    TIdText& c = parts.Add<TIdText>();
    ASSERT_EQ(parts.Count(), 3);
    EXPECT_EQ(&parts.Items(0), &a);
    EXPECT_EQ(&parts.Items(1), &b);
    EXPECT_EQ(&parts.Items(2), &c);
    // Items checks its index and throws std::out_of_range past the end.
    EXPECT_THROW(parts.Items(3), std::out_of_range);

    // Deleting index 0 moves c from index 2 to index 1.
    parts.Delete(0);
    EXPECT_EQ(parts.IndexOf(&c), 1);
    // Remove finds the part by pointer.
    parts.Remove(&c);
    EXPECT_EQ(parts.Count(), 1);
    EXPECT_EQ(&parts.Items(0), &b);
    parts.Remove(&c);  // no longer in the list: nothing happens
    EXPECT_EQ(parts.Count(), 1);
    parts.Clear();
    EXPECT_EQ(parts.Count(), 0);
}

TEST(TIdMessageParts, CountPartsCountsByKind) {
    TIdMessageParts parts;
    parts.Add<TIdText>();
    parts.Add<TIdAttachmentFile>().SetContentID(Q("<img1>"));
    parts.Add<TIdAttachmentFile>();
    parts.Add<TIdText>();
    parts.Add<TIdText>();
    // The counts are read after CountParts has run. Three text parts and two attachments are
    // added, and the one attachment given a Content-ID is the single related part.
    parts.CountParts();
    EXPECT_EQ(parts.TextPartCount(), 3);
    EXPECT_EQ(parts.AttachmentCount(), 2);
    EXPECT_EQ(parts.RelatedPartCount(), 1);
}

}  // namespace
}  // namespace korvane::mime
