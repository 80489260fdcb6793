/*
 * Tests the uuencode and xxencode message decoder at three levels. The CheckForStart cases check
 * which "begin" lines open a block and how the attachment name comes from the rest of the line.
 * RunBlock feeds the lines after a "begin" line to TIdMessageDecoderUUE through a stream handler.
 * It records the bytes written, the coding type chosen, whether the data ended and which line is
 * left unread. EncodeBlock builds reference input so random data can round-trip in both alphabets.
 * The UUEMessage fixture loads whole messages into a temporary directory and checks body lines,
 * attachment parts and leftover temporary files.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "mime/IdAttachmentFile.h"
#include "mime/IdCoderUUE.h"
#include "mime/IdCoderXXE.h"
#include "mime/IdIOHandler.h"
#include "mime/IdMessage.h"
#include "mime/IdMessageCoderUUE.h"
#include "mime/IdText.h"
#include "tests/support/TestText.h"

namespace korvane::mime {
namespace {

using korvane::test_support::Strings;

using testing::ElementsAre;
using testing::StrEq;
using testing::ThrowsMessage;

// Gives std::string so that failed comparisons print readable text.
std::string S(const QString& text) { return text.toStdString(); }


// Builds the path of a file below the mime/uue folder of the test data directory.
QString Fixture(const char* name) {
    return QStringLiteral(KORVANE_TEST_DATA "/mime/uue/") + QString::fromUtf8(name);
}

// Returns a marker instead of failing, so an unreadable file shows up as a mismatch rather than
// matching an expected empty file.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray("<unreadable>");
    return file.readAll();
}

// ---------------------------------------------------------------------------------------------
// Recognising a block

struct BeginCase {
    const char* name;
    const char* line;
    bool starts;
    const char* filename;
};

// Lets gtest name a failing case by its name field.
void PrintTo(const BeginCase& c, std::ostream* os) { *os << c.name; }

// "begin" must start the line, is matched ignoring case and must be followed by one blank, not a
// tab. The mode must be exactly three digits followed by a blank. Everything after that blank is
// the name, spaces included. Text that looks like an encoded word is not decoded, though its "?"
// are replaced like other refused characters.
const BeginCase kBeginCases[] = {
    {"ModeAndName", "begin 644 cat.txt", true, "cat.txt"},
    {"UpperCaseBegin", "BEGIN 644 cat.txt", true, "cat.txt"},
    {"MixedCaseBegin", "Begin 600 cat.txt", true, "cat.txt"},
    {"NameWithSpacesStaysWhole", "begin 600 my cat  .txt ", true, "my cat  .txt "},
    {"BlankAndNothingAfterGivesAnEmptyName", "begin 644 ", true, ""},
    {"NameIsNotDecoded", "begin 644 =?UTF-8?B?w6k=?=", true, "=_UTF-8_B_w6k=_="},
    // The name is used as part of a file name: only its last path segment is kept and the
    // characters file systems refuse are replaced.
    {"PathKeepsItsLastSegment", "begin 644 ../x/y.txt", true, "y.txt"},
    {"BackslashPathKeepsItsLastSegment", "begin 644 C:\\docs\\a.txt", true, "a.txt"},
    {"RefusedCharactersAreReplaced", "begin 644 a:b?*<>|\".txt", true, "a_b______.txt"},
    {"FolderOnlyGivesAnEmptyName", "begin 644 docs/", true, ""},
    {"FourDigitMode", "begin 0644 cat.txt", false, ""},
    {"TwoDigitMode", "begin 64 cat.txt", false, ""},
    {"LetterInMode", "begin 6a4 cat.txt", false, ""},
    {"LeadingBlank", " begin 644 cat.txt", false, ""},
    {"NoBlankAfterMode", "begin 644", false, ""},
    {"TabForBlank", "begin\t644 cat.txt", false, ""},
    {"OrdinaryText", "beginning 644 is not a block", false, ""},
    {"Empty", "", false, ""},
};

class CheckForStart : public testing::TestWithParam<BeginCase> {};

TEST_P(CheckForStart, RecognisesBeginLinesExactly) {
    const BeginCase& c = GetParam();
    TIdMessage msg;
    // A fresh info object is used, so the registry plays no part in these cases.
    const auto decoder = TIdMessageDecoderInfoUUE().CheckForStart(msg, QString::fromLatin1(c.line));
    ASSERT_EQ(decoder != nullptr, c.starts);
    if (!c.starts) return;
    const auto* uue = dynamic_cast<const TIdMessageDecoderUUE*>(decoder.get());
    ASSERT_NE(uue, nullptr);
    EXPECT_EQ(S(uue->Filename()), c.filename);
    // Until a body is read, a new decoder is an attachment part with no headers and an empty
    // coding type.
    EXPECT_EQ(uue->PartType(), mcptAttachment);
    EXPECT_TRUE(uue->Headers().isEmpty());
    EXPECT_EQ(uue->Owner(), &msg);
    EXPECT_EQ(S(uue->CodingType()), "");
}

INSTANTIATE_TEST_SUITE_P(TIdMessageDecoderInfoUUE, CheckForStart, testing::ValuesIn(kBeginCases),
                         [](const auto& info) { return std::string(info.param.name); });

// UUE must follow MIME directly, so any line both could claim is offered to MIME first.
TEST(TIdMessageDecoderInfoUUE, IsRegisteredAfterMime) {
    EXPECT_THAT(Strings(TIdMessageDecoderList::Names()), testing::IsSupersetOf({"MIME", "UUE"}));
    EXPECT_EQ(TIdMessageDecoderList::Names().indexOf(QStringLiteral("UUE")),
              TIdMessageDecoderList::Names().indexOf(QStringLiteral("MIME")) + 1);
    EXPECT_NE(dynamic_cast<const TIdMessageDecoderInfoUUE*>(
                  &TIdMessageDecoderList::ByName(QStringLiteral("uue"))),
              nullptr);
    TIdMessage msg;
    EXPECT_NE(dynamic_cast<TIdMessageDecoderUUE*>(
                  TIdMessageDecoderList::CheckForStart(msg, QStringLiteral("begin 644 a")).get()),
              nullptr);
}

// ---------------------------------------------------------------------------------------------
// Decoding a block

// Runs a decoder over the lines that follow a "begin" line.
struct BlockRun {
    // Decoded output, collected through the dest buffer in RunBlock.
    QByteArray bytes;
    QString codingType;
    bool msgEnd = false;
    QString nextLine;  // the line the body reader would read next ("." at the end of the data)
};

// The decoder has no owning message. The handler must be opened before the decoder reads through
// it.
BlockRun RunBlock(const QByteArray& data) {
    QByteArray input = data;
    QBuffer source(&input);
    source.open(QIODevice::ReadOnly);
    TIdIOHandlerStreamMsg handler(&source);
    handler.Open();
    TIdMessageDecoderUUE decoder(nullptr);
    decoder.SetSourceStream(&handler);

    BlockRun run;
    QBuffer dest(&run.bytes);
    dest.open(QIODevice::WriteOnly);
    // A UUE block never hands on to another decoder, so ReadBody must return null.
    EXPECT_EQ(decoder.ReadBody(dest, run.msgEnd), nullptr);
    run.codingType = decoder.CodingType();
    // When the data has ended there is no line left to read, so nextLine stays empty, as the cases
    // with msgEnd set expect.
    if (!run.msgEnd) {
        bool end = false;
        // Reading straight from the handler shows where the decoder left the stream, for example
        // just after the "end" line.
        run.nextLine = handler.ReadLnRFC(end);
    }
    return run;
}

struct BlockCase {
    const char* name;
    const char* data;
    QByteArray expected;
    const char* codingType;
    bool msgEnd;
    const char* nextLine;
};

void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

// The first data line picks the scheme. "`", a blank or a valid uuencode line all give UUE. "end"
// is found after trimming and ignoring case, blank lines inside the block are skipped, and
// trailing spaces after the data are ignored. Without "end", decoding runs to the end of the data
// and sets msgEnd. An empty first line decodes nothing and leaves the coding type empty; only that
// line is used up, so the next one stays unread.
const BlockCase kBlockCases[] = {
    {"UuencodedCat", "#0V%T\r\n`\r\nend\r\nBye\r\n", "Cat", "UUE", false, "Bye"},
    {"GraveAccentFirstIsAnEmptyFile", "`\r\nend\r\nBye\r\n", "", "UUE", false, "Bye"},
    {"BlankForZeroLengthIsUuencode", " \r\nend\r\nBye\r\n", "", "UUE", false, "Bye"},
    {"EndIsTrimmedAndCaseBlind", "#0V%T\n \tEnD \r\nBye\n", "Cat", "UUE", false, "Bye"},
    {"TrailingSpacesAfterTheBytesAreIgnored", "#0V%T    \r\nend\r\n", "Cat", "UUE", false, "."},
    {"BlankLinesInsideAreSkipped", "#0V%T\r\n\r\n   \r\n#0V%T\r\nend\r\n", "CatCat", "UUE", false,
     "."},
    // A line of 14 bytes starts with "."; it is data, taken as it stands.
    {"LineStartingWithADotIsData", ".1F]U<G1E96X@8GET97,`\r\nend\r\n", "Fourteen bytes", "UUE",
     false, "."},
    {"NoEndLineRunsToTheEndOfTheData", "#0V%T\r\n#0V%T", "CatCat", "UUE", true, ""},
    {"EmptyFirstLineDecodesNothing", "\r\n#0V%T\r\nend\r\n", "", "", false, "#0V%T"},
};

class DecodeBlock : public testing::TestWithParam<BlockCase> {};

TEST_P(DecodeBlock, WritesTheDecodedBytesAndStopsAfterEnd) {
    const BlockCase& c = GetParam();
    const BlockRun run = RunBlock(c.data);
    // Comparing in hex makes any differing byte visible in the failure message.
    EXPECT_EQ(run.bytes.toHex(), c.expected.toHex());
    EXPECT_EQ(S(run.codingType), c.codingType);
    EXPECT_EQ(run.msgEnd, c.msgEnd);
    EXPECT_EQ(S(run.nextLine), c.nextLine);
}

INSTANTIATE_TEST_SUITE_P(TIdMessageDecoderUUE, DecodeBlock, testing::ValuesIn(kBlockCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Encodes AData as the data lines of a block (45 bytes a line, then the zero-length line), with
// the 64-character alphabet ATable; the reference the decoder is checked against.
QByteArray EncodeBlock(const QByteArray& AData, const char* ATable) {
    QByteArray out;
    // The mask keeps the low six bits, so the shifted sums below need no masking of their own.
    auto put = [&](int value) { out.append(ATable[value & 63]); };
    // Data is cut into 45-byte lines, and each line begins with the character for its length. For
    // example, 100 bytes give lines of 45, 45 and 10.
    for (qsizetype pos = 0; pos < AData.size(); pos += 45) {
        const QByteArray chunk = AData.mid(pos, 45);
        put(static_cast<int>(chunk.size()));
        // Each group of 3 bytes gives 4 characters. A short last group is padded with zero bytes,
        // so a 1-byte line still writes 4 characters after its length character.
        for (qsizetype i = 0; i < chunk.size(); i += 3) {
            const auto b = [&](qsizetype k) {
                return i + k < chunk.size() ? static_cast<quint8>(chunk[i + k]) : 0;
            };
            // For "Cat" (0x43, 0x61, 0x74) the four values are 0x43>>2 = 16, (0x430|6)&63 = 54,
            // (0x184|1)&63 = 5 and 0x74&63 = 52.
            put(b(0) >> 2);
            put((b(0) << 4) | (b(1) >> 4));
            put((b(1) << 2) | (b(2) >> 6));
            put(b(2));
        }
        out.append("\r\n");
    }
    // The zero-length line closes the data before the "end" line.
    put(0);
    out.append("\r\nend\r\n");
    return out;
}

// The decoder raises no error: it chooses UUE and writes bytes other than the ones encoded.
TEST(TIdMessageDecoderUUE, ShortXxencodedBlockIsTakenForUuencodeWithoutError) {
    // xxencode's length character for fewer than 45 bytes lies in uuencode's range.
    const BlockRun run = RunBlock(EncodeBlock("Cat", kXXECodingTable));
    EXPECT_EQ(S(run.codingType), "UUE");
    EXPECT_NE(run.bytes, QByteArray("Cat"));
    EXPECT_FALSE(run.msgEnd);
}

TEST(TIdMessageDecoderUUE, UnknownSchemeRaisesFixedText) {
    // No first line here is accepted by either scheme, and all three raise the same fixed text.
    for (const char* data : {"~abc\r\nend\r\n", "a\r\nend\r\n", "\x80\r\nend\r\n"}) {
        EXPECT_THAT([&] { RunBlock(data); },
                    ThrowsMessage<EIdException>(StrEq("Unrecognized UUE encoding scheme.")))
            << data;
    }
}

struct RoundTripCase {
    const char* name;
    qsizetype size;
};

void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

// The sizes sit around the 3-byte groups and the 45-byte line: 44, 45 and 46 test the first line's
// edge, 92 is two full lines plus two bytes, and 100001 gives many lines and a partial last group.
const RoundTripCase kRoundTrips[] = {
    {"Empty", 0},       {"OneByte", 1},         {"TwoBytes", 2},
    {"OneGroup", 3},    {"LineMinusOne", 44},   {"FullLine", 45},
    {"LineAndOne", 46}, {"TwoLinesAndTwo", 92}, {"ManyLines", 100001},
};

class RoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, RandomBytesComeBackExactlyInBothSchemes) {
    // Seeding with the size gives each case its own repeatable data.
    std::mt19937 engine(static_cast<unsigned>(GetParam().size));
    QByteArray data(GetParam().size, '\0');
    for (char& c : data) c = static_cast<char>(engine() & 0xFF);

    const BlockRun uue = RunBlock(EncodeBlock(data, kUUECodingTable));
    EXPECT_TRUE(uue.bytes == data);
    EXPECT_EQ(S(uue.codingType), "UUE");

    // A short xxencoded block is mistaken for uuencode (its first character is not "h").
    if (data.size() < 45) return;
    // From 45 bytes on, the first line is a full one, and its length character lets the decoder
    // choose xxencode.
    const BlockRun xxe = RunBlock(EncodeBlock(data, kXXECodingTable));
    EXPECT_TRUE(xxe.bytes == data);
    EXPECT_EQ(S(xxe.codingType), "XXE");
}

INSTANTIATE_TEST_SUITE_P(TIdMessageDecoderUUE, RoundTrip, testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Whole messages

class UUEMessage : public testing::Test {
protected:
    // Attachments are stored in the temporary directory, so it must exist before any message is
    // loaded.
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        FMsg.SetAttachmentTempDirectory(FDir.path());
    }

    // dynamic_cast on a reference throws std::bad_cast if the part is not a TIdAttachmentFile,
    // which fails the test.
    const TIdAttachmentFile& Attachment(int AIndex) {
        return dynamic_cast<const TIdAttachmentFile&>(FMsg.MessageParts().Items(AIndex));
    }

    // Counts the temporary attachment files, matched by the "Vexo*.tmp" pattern.
    int TempFileCount() const {
        return static_cast<int>(
            QDir(FDir.path()).entryList({QStringLiteral("Vexo*.tmp")}, QDir::Files).size());
    }

    QTemporaryDir FDir;
    TIdMessage FMsg;
};

// The block is removed from the body lines around it. A message without MIME headers leaves the
// attachment's content type and charset empty. ParentPart -1 puts the part at the top level.
TEST_F(UUEMessage, BlockInAPlainBodyBecomesAnAttachment) {
    FMsg.LoadFromFile(Fixture("plain-body.eml"));
    EXPECT_THAT(Strings(FMsg.Body()), ElementsAre("Hello", "Bye"));
    ASSERT_EQ(FMsg.MessageParts().Count(), 1);
    const TIdAttachmentFile& cat = Attachment(0);
    EXPECT_EQ(S(cat.FileName()), "cat.txt");
    EXPECT_EQ(ReadFile(cat.StoredPathName()), QByteArray("Cat"));
    EXPECT_EQ(S(cat.ContentTransfer()), "UUE");
    EXPECT_EQ(S(cat.ContentType()), "");  // not a MIME message
    EXPECT_EQ(S(cat.CharSet()), "");
    EXPECT_EQ(cat.ParentPart(), -1);
    EXPECT_FALSE(FMsg.IsMsgSinglePartMime());
}

TEST_F(UUEMessage, XxencodedBlockIsRecognisedByItsFirstLine) {
    FMsg.LoadFromFile(Fixture("xxencoded.eml"));
    EXPECT_THAT(Strings(FMsg.Body()), ElementsAre("Data follows", "Thanks"));
    ASSERT_EQ(FMsg.MessageParts().Count(), 1);
    EXPECT_EQ(S(Attachment(0).FileName()), "random.bin");
    EXPECT_EQ(S(Attachment(0).ContentTransfer()), "XXE");
    EXPECT_TRUE(ReadFile(Attachment(0).StoredPathName()) == ReadFile(Fixture("random100.bin")));
}

// Lines with a four-digit mode or a leading blank stay in the body, as do "." and "..". A block
// without a name still gives an attachment with an empty name, and each of the three blocks leaves
// one temporary file.
TEST_F(UUEMessage, SeveralBlocksEmptyFilesAndLinesThatOnlyLookLikeBlocks) {
    FMsg.LoadFromFile(Fixture("several-blocks.eml"));
    EXPECT_THAT(Strings(FMsg.Body()), ElementsAre("First:", "Between", "begin 0644 not-a-block.txt",
                                                " begin 644 indented.txt", ".", "..", "Last line"));
    ASSERT_EQ(FMsg.MessageParts().Count(), 3);
    EXPECT_EQ(S(Attachment(0).FileName()), "random.bin");
    EXPECT_TRUE(ReadFile(Attachment(0).StoredPathName()) == ReadFile(Fixture("random100.bin")));
    EXPECT_EQ(S(Attachment(1).FileName()), "empty.dat");
    EXPECT_EQ(ReadFile(Attachment(1).StoredPathName()), QByteArray());
    EXPECT_EQ(S(Attachment(1).ContentTransfer()), "UUE");
    EXPECT_EQ(S(Attachment(2).FileName()), "");
    EXPECT_EQ(ReadFile(Attachment(2).StoredPathName()), QByteArray("Cat"));
    EXPECT_EQ(TempFileCount(), 3);
}

// A block in the preamble of a multipart message is added before the MIME parts, and it takes the
// content type "text/plain".
TEST_F(UUEMessage, BlockInAMultipartPreambleComesBeforeTheParts) {
    FMsg.LoadFromFile(Fixture("preamble.eml"));
    EXPECT_THAT(Strings(FMsg.Body()), ElementsAre("Preamble text"));
    ASSERT_EQ(FMsg.MessageParts().Count(), 3);
    EXPECT_EQ(S(Attachment(0).FileName()), "cat.txt");
    EXPECT_EQ(S(Attachment(0).ContentType()), "text/plain");  // a MIME message
    EXPECT_EQ(S(Attachment(0).ContentTransfer()), "UUE");
    EXPECT_EQ(Attachment(0).ParentPart(), -1);
    EXPECT_EQ(ReadFile(Attachment(0).StoredPathName()), QByteArray("Cat"));
    const auto& text = dynamic_cast<const TIdText&>(FMsg.MessageParts().Items(1));
    EXPECT_THAT(Strings(text.Body()), ElementsAre("Part text"));
    EXPECT_EQ(S(Attachment(2).FileName()), "random.bin");
    EXPECT_TRUE(ReadFile(Attachment(2).StoredPathName()) == ReadFile(Fixture("random100.bin")));
}

// A "begin" line at the very end of the data still yields an attachment, with an empty file.
TEST_F(UUEMessage, BeginLineAtTheEndOfTheDataGivesAnEmptyAttachment) {
    QByteArray data("Subject: x\r\n\r\nText\r\nbegin 644 a.bin\r\n");
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    FMsg.LoadFromStream(buffer);
    EXPECT_THAT(Strings(FMsg.Body()), ElementsAre("Text"));
    ASSERT_EQ(FMsg.MessageParts().Count(), 1);
    EXPECT_EQ(S(Attachment(0).FileName()), "a.bin");
    EXPECT_EQ(ReadFile(Attachment(0).StoredPathName()), QByteArray());
}

// The load throws, and only the failing block's attachment and file are gone. The earlier
// attachment and the body lines read so far remain, and Clear then deletes the last temporary
// file.
TEST_F(UUEMessage, UnknownSchemeFailsTheLoadAndRemovesOnlyThatAttachment) {
    EXPECT_THAT([&] { FMsg.LoadFromFile(Fixture("unrecognized-scheme.eml")); },
                ThrowsMessage<EIdException>(StrEq("Unrecognized UUE encoding scheme.")));
    EXPECT_THAT(Strings(FMsg.Body()), ElementsAre("Before", "Middle"));
    ASSERT_EQ(FMsg.MessageParts().Count(), 1);
    EXPECT_EQ(S(Attachment(0).FileName()), "good.txt");
    EXPECT_EQ(TempFileCount(), 1);
    FMsg.Clear();
    EXPECT_EQ(TempFileCount(), 0);
}

}  // namespace
}  // namespace korvane::mime
