/*
 * Checks how TIdIOHandlerStreamMsg cuts a Qt device's bytes into lines and reports the end of a
 * message. Most tests wrap a QByteArray in a read-only QBuffer, give it to the handler, set the
 * refill size and call Open, then read until the end flag is set. The handler reports the end as
 * one extra "." line after the data, whether or not the data holds such a line. Table cases run
 * over every size in kChunkSizes, so a line end can fall at any offset within a refill. Other
 * tests cover CR LF terminators, line-length limits, leading-dot escaping, view reads matching
 * byte reads, and errors past the end or from the device.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <ostream>
#include <string>
#include <vector>

#include "mime/IdIOHandler.h"

namespace korvane::mime {
namespace {

using testing::ElementsAre;
using testing::StrEq;
using testing::ThrowsMessage;

// Refill sizes that make lines straddle a refill at every possible place, and the real one.
const int kChunkSizes[] = {1, 2, 3, 64, 4096, 32768};

// ReadAll records this text instead of the end line's own text, so a "." data line and the
// reported end stay distinct in the expected vectors.
constexpr char kEnd[] = "<end of message>";

// Reads every line with ReadLnRFC until the end of the message; the end is reported as kEnd.
std::vector<std::string> ReadAll(const QByteArray& data, int chunkSize,
                                 const QString& terminator = QStringLiteral("\n")) {
    // The buffer reads through a pointer to this local copy, which lives as long as the handler
    // because both end when the function returns.
    QByteArray bytes = data;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TIdIOHandlerStreamMsg handler(&buffer);
    // Every test that sets a refill size does so before Open, as here.
    handler.SetRecvBufferSize(chunkSize);
    handler.Open();
    std::vector<std::string> lines;
    for (;;) {
        bool msgEnd = false;
        // The end line's text is never stored; only msgEnd tells it apart from a data line.
        const QString line = handler.ReadLnRFC(msgEnd, terminator);
        if (msgEnd) {
            lines.push_back(kEnd);
            return lines;
        }
        lines.push_back(line.toStdString());
    }
}

// One row of the line table: name labels the test instance, data is the raw input, lines the
// expected reads, each list ending with kEnd.
struct LineCase {
    const char* name;
    std::string data;
    std::vector<std::string> lines;
};

// Lets gtest print a row by its name in failure messages instead of dumping its bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

// Each row must hold for every refill size. For example "a\r\nb\r" gives "a" and "b", because a CR
// right before the end of the data ends the line, while "a\rb\rc" stays one line because a CR
// elsewhere is content.
const LineCase kLineCases[] = {
    {"CrLfLines", "a\r\nb\r\n", {"a", "b", kEnd}},
    {"LfLinesReadLikeCrLfLines", "a\nb\n", {"a", "b", kEnd}},
    {"LastLineWithoutLineEndIsReadWhole", "a\r\nlast", {"a", "last", kEnd}},
    {"LoneCrAtTheEndEndsTheLastLine", "a\r\nb\r", {"a", "b", kEnd}},
    {"CrOnlyLinesAreOneLine", "a\rb\rc", {"a\rb\rc", kEnd}},
    {"OnlyTheCrBeforeLfIsDropped", "abc\r\r\n", {"abc\r", kEnd}},
    {"CrInsideALineStays", "a\rb\n", {"a\rb", kEnd}},
    {"EmptyDataIsOneEmptyLine", "", {"", kEnd}},
    {"LoneLfIsOneEmptyLine", "\n", {"", kEnd}},
    {"BlankLinesAreKept", "a\r\n\r\n\r\nb\r\n", {"a", "", "", "b", kEnd}},
    // Message files are not dot-stuffed: only the end of the data ends the message.
    {"DotLineInsideTheDataIsAnOrdinaryLine", "a\r\n.\r\nb\r\n", {"a", ".", "b", kEnd}},
    {"LeadingDoubleDotKeepsBothDots", "..\r\n...x\r\n..y\n", {"..", "...x", "..y", kEnd}},
    {"DotAndSpaceIsAnOrdinaryLine", ". \r\n", {". ", kEnd}},
    {"DotAsUnterminatedLastLineIsData", "a\r\n.", {"a", ".", kEnd}},
    {"DotAsTerminatedLastLineIsData", "a\n.\n", {"a", ".", kEnd}},
    {"BytesBecomeCharactersOfTheSameCode",
     std::string("\xE9\x00\xFF\x80\n", 5),
     {"\xC3\xA9" + std::string(1, '\0') + "\xC3\xBF\xC2\x80", kEnd}},
};

class LineSourceTable : public testing::TestWithParam<LineCase> {};

TEST_P(LineSourceTable, CutsLinesTheSameWayForEveryRefillSize) {
    const LineCase& c = GetParam();
    // Passing the length keeps embedded NUL bytes, which the last table row contains.
    const QByteArray data(c.data.data(), static_cast<qsizetype>(c.data.size()));
    for (const int chunk : kChunkSizes) {
        EXPECT_EQ(ReadAll(data, chunk), c.lines) << "refill size " << chunk;
    }
}

// The name generator labels each instance with the row's name, so the failing case shows in the
// test list.
INSTANTIATE_TEST_SUITE_P(Cases, LineSourceTable, testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TIdIOHandlerStreamMsg, CrLfSplitByTheRefillIsOneLineEnd) {
    // The CR is the last byte of the first 32768-byte read, the LF the first byte of the next.
    QByteArray data(32767, 'x');
    // The 32767 'x' bytes plus the CR fill exactly one 32768-byte refill, so the LF comes only
    // with the next read and must still pair with the stored CR.
    data += "\r\nnext\r\n";
    const std::vector<std::string> lines = ReadAll(data, 32768);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], std::string(32767, 'x'));
    EXPECT_EQ(lines[1], "next");
    EXPECT_EQ(lines[2], kEnd);
}

TEST(TIdIOHandlerStreamMsg, LinesLongerThanManyRefillsAreReadWhole) {
    QByteArray data;
    std::vector<std::string> expected;
    // Lengths near 32768 and 65536 put the line end just before, on and after refill edges, and 0
    // gives an empty line; the letter varies with the length, e.g. 32768 % 26 = 8 gives 'i'.
    for (int length : {0, 1, 32767, 32768, 32769, 100000, 5, 65536}) {
        std::string line(static_cast<size_t>(length), static_cast<char>('a' + length % 26));
        data += QByteArray::fromStdString(line) + "\r\n";
        expected.push_back(line);
    }
    data += "tail";
    expected.push_back("tail");
    expected.push_back(kEnd);
    // At chunk 7 the longest lines span thousands of refills; the final "tail" has no line end and
    // must still come back whole.
    for (const int chunk : {7, 4096, 32768}) EXPECT_EQ(ReadAll(data, chunk), expected) << chunk;
}

TEST(TIdIOHandlerStreamMsg, ReadingStartsAtTheStreamPosition) {
    QByteArray bytes("skip\r\nfirst\r\n");
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // Seeking past "skip\r\n" (6 bytes) shows the handler starts at the device's current position
    // rather than rewinding it.
    buffer.seek(6);
    TIdIOHandlerStreamMsg handler(&buffer);
    handler.Open();
    bool msgEnd = false;
    EXPECT_EQ(handler.ReadLnRFC(msgEnd).toStdString(), "first");
    EXPECT_FALSE(msgEnd);
    // The end line comes right after the last data line, with ReadLnRFC's default terminator.
    EXPECT_EQ(handler.ReadLnRFC(msgEnd).toStdString(), ".");
    EXPECT_TRUE(msgEnd);
}

TEST(TIdIOHandlerStreamMsg, AskingPastTheEndLineRaisesConnectionClosed) {
    QByteArray bytes("a\r\n");
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TIdIOHandlerStreamMsg handler(&buffer);
    handler.Open();
    EXPECT_EQ(handler.ReadLn().toStdString(), "a");
    // TerminatorWasRead is false after the data line "a" and true only once the end line has been
    // returned.
    EXPECT_FALSE(handler.TerminatorWasRead());
    EXPECT_EQ(handler.ReadLn().toStdString(), ".");
    EXPECT_TRUE(handler.TerminatorWasRead());
    EXPECT_TRUE(handler.LastLineWasEndOfMessage());
    // ClosedGracefully stays false after the end line; it turns true only when a read past the end
    // line throws.
    EXPECT_FALSE(handler.ClosedGracefully());
    EXPECT_THAT([&] { handler.ReadLn(); },
                ThrowsMessage<EIdConnClosedGracefully>(StrEq("Connection Closed Gracefully.")));
    EXPECT_TRUE(handler.ClosedGracefully());
    // Every further read keeps throwing the same exception type.
    EXPECT_THROW(handler.ReadLn(), EIdConnClosedGracefully);
}

TEST(TIdIOHandlerStreamMsg, CrLfTerminatorKeepsLoneLfInsideTheLine) {
    const QString crlf = QStringLiteral("\r\n");
    for (const int chunk : kChunkSizes) {
        // With CR LF as the terminator a lone LF is ordinary content, so "b\nc" comes back as one
        // line.
        EXPECT_THAT(ReadAll("a\r\nb\nc\r\n", chunk, crlf), ElementsAre("a", "b\nc", kEnd));
        // A file of LF lines read with CR LF: the data is one line, and the end line still
        // comes on its own.
        EXPECT_THAT(ReadAll("a\nb\n", chunk, crlf), ElementsAre("a\nb\n", kEnd));
        // A CR right at the end of the data still ends the last line under this terminator.
        EXPECT_THAT(ReadAll("a\r\nb\r", chunk, crlf), ElementsAre("a", "b", kEnd));
        EXPECT_THAT(ReadAll("", chunk, crlf), ElementsAre("", kEnd));
    }
}

TEST(TIdIOHandlerStreamMsg, TerminatorsMayChangeFromLineToLine) {
    QByteArray bytes("a\nb\r\nc\nd\r\n");
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TIdIOHandlerStreamMsg handler(&buffer);
    // Refill size 3 makes several line ends straddle refills while the terminator changes from
    // call to call.
    handler.SetRecvBufferSize(3);
    handler.Open();
    // The explicit CR LF terminator keeps the LF after "a" inside the line, so the first read runs
    // up to the CR LF after "b".
    EXPECT_EQ(handler.ReadLn(QStringLiteral("\r\n")).toStdString(), "a\nb");
    // The next call falls back to the default terminator and stops at the lone LF after "c".
    EXPECT_EQ(handler.ReadLn().toStdString(), "c");
    EXPECT_EQ(handler.ReadLnBytes("\r\n").toStdString(), "d");
    bool msgEnd = false;
    EXPECT_EQ(handler.ReadLnRFCBytes(msgEnd).toStdString(), ".");
    EXPECT_TRUE(msgEnd);
}

TEST(TIdIOHandlerStreamMsg, LineLongerThanTheMaximumRaises) {
    for (const int chunk : kChunkSizes) {
        QByteArray bytes("12345\r\n1234567890123\r\n");
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        TIdIOHandlerStreamMsg handler(&buffer);
        handler.SetRecvBufferSize(chunk);
        handler.Open();
        // The limit is set after Open; with 5, "12345" still passes, so the limit counts the
        // content without its terminator.
        handler.SetMaxLineLength(5);
        EXPECT_EQ(handler.ReadLn().toStdString(), "12345") << chunk;
        EXPECT_THAT([&] { handler.ReadLn(); }, ThrowsMessage<EIdReadLnMaxLineLengthExceeded>(
                                                   StrEq("Max line length exceeded.")))
            << chunk;
        // The limit of one read overrides the handler's.
        EXPECT_EQ(handler.ReadLn(QString(), 20).toStdString(), "1234567890123") << chunk;
    }
}

TEST(TIdIOHandlerStreamMsg, EscapeLinesDoublesALeadingDotButNotOnTheEndLine) {
    QByteArray bytes(".a\r\nb\r\n");
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TIdIOHandlerStreamMsg handler(&buffer);
    // With escaping on, a data line starting with a dot gets a second dot, while the reported end
    // line stays a single ".".
    handler.SetEscapeLines(true);
    handler.Open();
    bool msgEnd = false;
    EXPECT_EQ(handler.ReadLnRFC(msgEnd).toStdString(), "..a");
    EXPECT_EQ(handler.ReadLnRFC(msgEnd).toStdString(), "b");
    EXPECT_EQ(handler.ReadLnRFC(msgEnd).toStdString(), ".");
    EXPECT_TRUE(msgEnd);
}

// Lines read as views (no copy) are the lines read as bytes, for every refill size and both
// terminators; the end line is reported the same way, and escaped lines keep their extra dot.
TEST(TIdIOHandlerStreamMsg, ViewsGiveTheSameLinesAsBytes) {
    // The data mixes a leading dot, a doubled dot, a CR before CR LF, lone LF lines, a "." line in
    // the middle and an unterminated last line.
    const QByteArray data(".a\r\nb\n\r\n..c\r\r\nlonger line here\nx\r\n.\r\nlast");
    for (const bool escape : {false, true}) {
        for (const QByteArray& terminator : {QByteArray("\n"), QByteArray("\r\n")}) {
            for (const int chunk : kChunkSizes) {
                SCOPED_TRACE(testing::Message() << "escape " << escape << ", terminator size "
                                                << terminator.size() << ", chunk " << chunk);
                QByteArray first = data;
                QByteArray second = data;
                QBuffer firstBuffer(&first);
                QBuffer secondBuffer(&second);
                firstBuffer.open(QIODevice::ReadOnly);
                secondBuffer.open(QIODevice::ReadOnly);
                // Two handlers over separate copies of the data read it in lockstep, one returning
                // bytes and one returning views, so each pair of results can be compared.
                TIdIOHandlerStreamMsg bytes(&firstBuffer);
                TIdIOHandlerStreamMsg views(&secondBuffer);
                for (TIdIOHandlerStreamMsg* handler : {&bytes, &views}) {
                    handler->SetRecvBufferSize(chunk);
                    handler->SetEscapeLines(escape);
                    handler->Open();
                }
                int count = 0;
                for (;;) {
                    bool bytesEnd = false;
                    bool viewsEnd = false;
                    const QByteArray expected = bytes.ReadLnRFCBytes(bytesEnd, terminator, ".");
                    const QByteArrayView line = views.ReadLnRFCView(viewsEnd, terminator, ".");
                    // The view is copied and compared at once, before the next read on that
                    // handler.
                    ASSERT_EQ(line.toByteArray().toStdString(), expected.toStdString());
                    ASSERT_EQ(viewsEnd, bytesEnd);
                    ++count;
                    if (bytesEnd) break;
                }
                // At least six reads guard against a loop that met the end too early and so
                // compared almost nothing.
                EXPECT_GE(count, 6);
                // Past the end line the view read throws like ReadLn does.
                EXPECT_THROW(views.ReadLnView(), EIdConnClosedGracefully);
            }
        }
    }
}

TEST(TIdIOHandlerStreamMsg, ReadErrorOfTheStreamRaises) {
    // A device opened for writing only refuses to be read.
    QBuffer buffer;
    // Open on the handler succeeds here; the failure shows only when ReadLn tries to read and
    // raises StreamReadError.
    buffer.open(QIODevice::WriteOnly);
    TIdIOHandlerStreamMsg handler(&buffer);
    handler.Open();
    EXPECT_THROW(handler.ReadLn(), StreamReadError);
}

}  // namespace
}  // namespace korvane::mime
