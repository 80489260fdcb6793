/*
 * Tests the message-decoder registry and the base decoder that the MIME and UUE decoders build on.
 * TIdMessageDecoderList is global: it keeps factories in registration order, finds them by name
 * ignoring case, and offers a candidate line to each factory in turn, so the first non-null
 * decoder wins. PlainDecoder wraps the base class with a fixed header list and an inert ReadBody,
 * so header lookup and line reading can be tested on their own. TestInfo is a factory added while
 * the tests run. That registration is never undone, so every later test in the program sees "TEST"
 * at the end of Names().
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>

#include "mime/IdIOHandler.h"
#include "mime/IdMessage.h"
#include "mime/IdMessageCoder.h"
#include "mime/IdMessageCoderMIME.h"
#include "mime/IdMessageCoderUUE.h"

namespace korvane::mime {
namespace {

using testing::ElementsAre;
using testing::StrEq;
using testing::ThrowsMessage;

// Converts a UTF-8 literal for the calls that take a QString rather than a UTF-16 literal.
QString Q(const char* AText) { return QString::fromUtf8(AText); }

// A decoder that exposes its protected fields, for the base-class behaviour.
class PlainDecoder : public TIdMessageDecoder {
public:
    // AOwner may be null; header lookup and line reading need no owning message.
    explicit PlainDecoder(TIdMessage* AOwner, QStringList AHeaders = {})
        : TIdMessageDecoder(AOwner) {
        // FHeaders is the base class's list of "name=value" entries that HeaderValue searches.
        FHeaders = std::move(AHeaders);
    }
    // Reads nothing, reports that the message has not ended and hands on to no further decoder.
    std::unique_ptr<TIdMessageDecoder> ReadBody(QIODevice&, bool& AMsgEnd) override {
        AMsgEnd = false;
        return nullptr;
    }
};

// Claims only the line "x-test-start"; registered once for the whole test program.
class TestInfo : public TIdMessageDecoderInfo {
public:
    // Gives a PlainDecoder owned by ASender for "x-test-start" and for any line starting "begin ".
    // The UUE factory is asked first, so a "begin " line reaches this one only if UUE declines it.
    std::unique_ptr<TIdMessageDecoder> CheckForStart(TIdMessage& ASender,
                                                     const QString& ALine) const override {
        if (ALine == u"x-test-start" || ALine.startsWith(u"begin ")) {
            return std::make_unique<PlainDecoder>(&ASender);
        }
        return nullptr;
    }
};

// MIME and UUE are the first two entries, in that order. The lookup of "uue" shows that ByName
// ignores case.
TEST(TIdMessageDecoderList, BuiltInDecodersAreMIMEThenUUE) {
    const QStringList names = TIdMessageDecoderList::Names();
    ASSERT_GE(names.size(), 2);
    EXPECT_EQ(names[0], u"MIME");
    EXPECT_EQ(names[1], u"UUE");
    EXPECT_NE(
        dynamic_cast<const TIdMessageDecoderInfoMIME*>(&TIdMessageDecoderList::ByName(Q("MIME"))),
        nullptr);
    EXPECT_NE(
        dynamic_cast<const TIdMessageDecoderInfoUUE*>(&TIdMessageDecoderList::ByName(Q("uue"))),
        nullptr);
}

// ByName throws rather than returning null, and appends the requested name to the fixed text.
TEST(TIdMessageDecoderList, UnknownNameRaisesWithTheName) {
    EXPECT_THAT([] { TIdMessageDecoderList::ByName(Q("YENC")); },
                ThrowsMessage<EIdException>(StrEq("Message decoder not found: YENC")));
}

TEST(TIdMessageDecoderList, FactoriesAreAskedInRegistrationOrder) {
    TIdMessageDecoderList::RegisterDecoder(Q("TEST"), std::make_unique<TestInfo>());
    EXPECT_EQ(TIdMessageDecoderList::Names().last(), u"TEST");

    TIdMessage msg;
    // Pushing the boundary "b" makes "--b" a start line that the MIME factory claims.
    msg.MIMEBoundary().Push(Q("b"), -1);
    // Lines that an earlier factory claims never reach a later one.
    EXPECT_NE(dynamic_cast<TIdMessageDecoderMIME*>(
                  TIdMessageDecoderList::CheckForStart(msg, Q("--b")).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<TIdMessageDecoderUUE*>(
                  TIdMessageDecoderList::CheckForStart(msg, Q("begin 644 a.txt")).get()),
              nullptr);
    // The returned decoder is owned by the caller through the unique_ptr, and its Owner is the
    // message passed in.
    auto decoder = TIdMessageDecoderList::CheckForStart(msg, Q("x-test-start"));
    EXPECT_NE(dynamic_cast<PlainDecoder*>(decoder.get()), nullptr);
    EXPECT_EQ(decoder->Owner(), &msg);
    // A line that no factory claims gives null.
    EXPECT_EQ(TIdMessageDecoderList::CheckForStart(msg, Q("plain text")), nullptr);
}

// Each entry is split at its first "=", so "Y==b=c" yields "=b=c". The name must match whole and
// ignoring case, and the first match wins ("X-A=1" over "x-a=2"). An entry without "=" never
// matches. A missing name and an empty value both give an empty string.
TEST(TIdMessageDecoder, HeaderValueFindsTheFirstEntryIgnoringCase) {
    PlainDecoder decoder(nullptr,
                         {Q("no separator"), Q("X-A=1"), Q("x-a=2"), Q("Y==b=c"), Q("Empty=")});
    EXPECT_EQ(decoder.HeaderValue(u"x-A"), u"1");
    EXPECT_EQ(decoder.HeaderValue(u"Y"), u"=b=c");
    EXPECT_EQ(decoder.HeaderValue(u"empty"), u"");
    EXPECT_EQ(decoder.HeaderValue(u"X"), u"");
    EXPECT_EQ(decoder.HeaderValue(u"no separator"), u"");
}

TEST(TIdMessageDecoder, ReadsLinesFromItsSourceWithTheEndLineMarked) {
    // The data holds a "." line, a bare LF line end and a last line with no line end. The handler
    // reports its own "." end marker only after the data runs out.
    QByteArray data = "one\r\n.\r\ntwo\r\nthree\nfour";
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    TIdIOHandlerStreamMsg handler(&buffer);
    handler.Open();
    PlainDecoder decoder(nullptr);
    decoder.SetSourceStream(&handler);
    bool end = true;
    EXPECT_EQ(decoder.ReadLnRFC(end), u"one");
    EXPECT_FALSE(end);
    EXPECT_EQ(decoder.ReadLnRFC(end), u".");  // a "." line of the data is content
    EXPECT_FALSE(end);
    EXPECT_EQ(decoder.ReadLn(), u"two");
    // With "\r\n" as the terminator a lone "\n" stays inside the line, so "three\nfour" is read as
    // one line that runs to the end of the data.
    EXPECT_EQ(decoder.ReadLnRFCBytes(end, "\r\n"), QByteArray("three\nfour"));
    EXPECT_FALSE(end);
    // The data is used up, so this read returns the handler's "." with end set.
    EXPECT_EQ(decoder.ReadLnRFCBytes(end), QByteArray("."));
    EXPECT_TRUE(end);
}

// The decoder has no line source until SetSourceStream is called.
TEST(TIdMessageDecoder, ReadingWithoutALineSourceRaises) {
    PlainDecoder decoder(nullptr);
    bool end = false;
    EXPECT_THAT([&] { decoder.ReadLnRFC(end); },
                ThrowsMessage<EIdException>(StrEq("Message decoder has no line source")));
}

// At most one empty line is removed, and only when it is last. A line holding a space is not
// empty, and an empty list stays empty.
TEST(DropLastEmptyLine, RemovesOneTrailingEmptyLineOnly) {
    struct Row {
        const char* name;
        QStringList lines;
        QStringList expected;
    };
    const Row rows[] = {
        {"Empty", {}, {}},
        {"OnlyEmptyLine", {Q("")}, {}},
        {"OneOfTwoEmptyLines", {Q("a"), Q(""), Q("")}, {Q("a"), Q("")}},
        {"NonEmptyLast", {Q(""), Q("a")}, {Q(""), Q("a")}},
        {"BlankIsNotEmpty", {Q("a"), Q(" ")}, {Q("a"), Q(" ")}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QStringList lines = row.lines;
        DropLastEmptyLine(lines);
        EXPECT_EQ(lines, row.expected);
    }
}

// Only A–Z and a–z fold. "É" and "é" differ, and strings of different lengths never match.
TEST(SameTextAscii, FoldsOnlyAsciiLetters) {
    EXPECT_TRUE(SameTextAscii(u"Content-TYPE", u"content-type"));
    EXPECT_FALSE(SameTextAscii(u"\u00C9", u"\u00E9"));
    EXPECT_FALSE(SameTextAscii(u"[", u"{"));  // 0x5B and 0x7B differ by 32 but are no letters
    EXPECT_FALSE(SameTextAscii(u"ab", u"abc"));
}

}  // namespace
}  // namespace korvane::mime
