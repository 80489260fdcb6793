/*
 * Checks MboxLineReader's line splitting by reading a table of inputs through a QBuffer at several
 * block sizes, so every rule must hold wherever a block boundary falls. A random-data test then
 * compares the reader with a plain reference version of the same rules, and a device that fails
 * partway checks the error path. Every reading loop calls AtEnd before each ReadLine, and the
 * table test also checks BytesRead and ReadLine after the end.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QList>
#include <ostream>

#include "import/MboxLineReader.h"

namespace korvane::importer {
namespace {

// A named input and the exact lines the reader must produce from it; the name becomes part of the
// generated test name.
struct LineCase {
    const char* name;
    QByteArray data;
    QList<QByteArray> lines;
};

// Lets gtest show a failing case by its name instead of dumping its bytes.
void PrintTo(const LineCase& ACase, std::ostream* AOut) { *AOut << ACase.name; }

using Lines = QList<QByteArray>;

// Where the data holds a NUL, the length is passed explicitly so the literal is not cut short
// there; the literal is split after the escape because a following hex letter such as b would
// otherwise become part of it; the 10000-byte line is longer than the largest block size tested
// (4096).
const LineCase kLineCases[] = {
    {"EmptyDataHasNoLine", "", {}},
    {"LfEndsALine", "a\nbc\n", {"a", "bc"}},
    {"CrLfEndsALine", "a\r\nbc\r\n", {"a", "bc"}},
    {"LastLineWithoutLineEndIsReadInFull", "a\nlast", {"a", "last"}},
    {"DataEndingWithLineEndHasNoExtraEmptyLine", "a\n\n", {"a", ""}},
    {"EmptyLinesAreLines", "\n\n\n", {"", "", ""}},
    {"LoneCrIsDroppedAndDoesNotEndTheLine", "a\rb\nc\n", {"ab", "c"}},
    {"CrOnlyLineEndsMakeOneLine", "From a\rSubject: b\r\rbody\r", {"From aSubject: bbody"}},
    {"CrAsLastByteEndsTheLine", "a\nb\r", {"a", "b"}},
    {"CrAloneIsOneEmptyLine", "\r", {""}},
    {"CrBeforeCrLfIsDropped", "a\r\r\nb", {"a", "b"}},
    {"Byte1AIsData",
     QByteArray("a\x1a"
                "b\n\x1a\n",
                6),
     {QByteArray("a\x1a"
                 "b",
                 3),
      "\x1a"}},
    {"NulIsData", QByteArray("a\0b\n", 4), {QByteArray("a\0b", 3)}},
    {"EightBitBytesStayAsTheyAre", "\x81\x8d\xe9\xff\n", {"\x81\x8d\xe9\xff"}},
    {"LongLineCrossesManyBlocks", QByteArray(10000, 'x') + "\ny", {QByteArray(10000, 'x'), "y"}},
};

class MboxLineReaderBlocks : public testing::TestWithParam<std::tuple<LineCase, int>> {};

TEST_P(MboxLineReaderBlocks, ReadsTheLinesWhateverTheBlockSize) {
    const auto& [lineCase, blockSize] = GetParam();
    // A copy, because QBuffer needs a pointer to a non-const QByteArray.
    QByteArray data = lineCase.data;
    QBuffer buffer(&data);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    MboxLineReader reader(buffer, blockSize);
    Lines lines;
    while (!reader.AtEnd()) {
        lines.append(reader.ReadLine().toByteArray());
        // Stops a reader that never reaches AtEnd from looping forever; one extra line is allowed
        // so the mismatch is still shown by the EXPECT_EQ below.
        ASSERT_LE(lines.size(), lineCase.lines.size() + 1) << "too many lines";
    }
    EXPECT_EQ(lines, lineCase.lines);
    // The count must include every consumed byte, dropped CRs and line ends included.
    EXPECT_EQ(reader.BytesRead(), data.size());
    EXPECT_TRUE(reader.ReadLine().isEmpty());
}

// Each case runs with each of the five block sizes, under names such as "LfEndsALine_Block3".
INSTANTIATE_TEST_SUITE_P(Cases, MboxLineReaderBlocks,
                         testing::Combine(testing::ValuesIn(kLineCases),
                                          testing::Values(1, 2, 3, 64, 4096)),
                         [](const testing::TestParamInfo<std::tuple<LineCase, int>>& AInfo) {
                             return std::string(std::get<0>(AInfo.param).name) + "_Block" +
                                    std::to_string(std::get<1>(AInfo.param));
                         });

// The line rules written out plainly, to check the reader against on random data.
Lines ReferenceLines(const QByteArray& AData) {
    Lines lines;
    QByteArray line;
    // A CR anywhere but the last byte is skipped, so it neither ends the line nor joins it.
    for (qsizetype i = 0; i < AData.size(); ++i) {
        const char c = AData[i];
        if (c == '\n') {
            lines.append(line);
            line.clear();
        } else if (c == '\r') {
            if (i + 1 == AData.size()) {  // a CR as the last byte ends the line
                lines.append(line);
                return lines;
            }
        } else {
            line.append(c);
        }
    }
    // Adds the unfinished last line when it has bytes or the data does not end in LF: "a\n" gives
    // {"a"}, "a\nb" gives {"a", "b"}, and "" gives no line.
    if (!line.isEmpty() || (!AData.isEmpty() && !AData.endsWith('\n'))) lines.append(line);
    return lines;
}

// CRs now and then, in places a block boundary falls near, read in blocks of many sizes: a
// reader that remembers where the next CR is must never miss one nor keep one.
TEST(MboxLineReader, RandomCrsAndLfsGiveTheLinesTheRulesSay) {
    // A fixed seed makes every run build the same data; next is a linear congruential step whose
    // low 8 bits are dropped.
    quint32 seed = 12345u;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int round = 0; round < 40; ++round) {
        QByteArray data;
        // Sizes run from 200 to 3199 bytes.
        const int size = 200 + static_cast<int>(next() % 3000);
        // Rates are tested in this order, so a value that both rates divide becomes a CR.
        const quint32 crRate = 2 + next() % 60;   // from often to seldom
        const quint32 lfRate = 3 + next() % 300;  // short lines and long ones
        for (int i = 0; i < size; ++i) {
            const quint32 r = next();
            data.append(r % crRate == 0   ? '\r'
                        : r % lfRate == 0 ? '\n'
                                          : static_cast<char>('a' + r % 26));
        }
        const Lines expected = ReferenceLines(data);
        // The odd sizes 3, 5 and 17 keep the block boundaries shifting against the data.
        for (const int blockSize : {1, 2, 3, 5, 17, 64, 256, 4096}) {
            QBuffer buffer(&data);
            ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
            MboxLineReader reader(buffer, blockSize);
            Lines lines;
            while (!reader.AtEnd()) lines.append(reader.ReadLine().toByteArray());
            ASSERT_EQ(lines, expected) << "round " << round << ", block size " << blockSize;
        }
    }
}

// A device whose reads fail after some bytes.
class FailingDevice : public QIODevice {
public:
    // Opens itself and sets an error string, so the reader's error message can be checked in full.
    explicit FailingDevice(QByteArray AData) : FData(std::move(AData)) {
        open(QIODevice::ReadOnly);
        setErrorString(QStringLiteral("disk on fire"));
    }

protected:
    qint64 readData(char* AData, qint64 AMax) override {
        // Returns -1 instead of 0 when the bytes run out, so the end of the data looks like a
        // failed read.
        if (FPos >= FData.size()) return -1;
        const qint64 n = std::min<qint64>(AMax, FData.size() - FPos);
        std::memcpy(AData, FData.constData() + FPos, static_cast<size_t>(n));
        FPos += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray FData;
    qint64 FPos = 0;
};

TEST(MboxLineReader, ReadErrorRaisesOnceAndEndsTheReading) {
    // With blocks of 4, "one\n" comes in the first read; the second line gets "tw" and then the
    // failing read.
    FailingDevice device("one\ntw");
    MboxLineReader reader(device, 4);
    ASSERT_FALSE(reader.AtEnd());
    EXPECT_EQ(reader.ReadLine(), QByteArrayView("one"));
    EXPECT_FALSE(reader.AtEnd());
    EXPECT_THROW(
        {
            try {
                reader.ReadLine();
            } catch (const MailboxReadError& error) {
                // The reader puts its own prefix before the device's error string.
                EXPECT_EQ(error.Message(),
                          QStringLiteral("Error reading the mailbox: disk on fire"));
                throw;
            }
        },
        MailboxReadError);
    // After the error the reader reports the end, so a loop on AtEnd stops instead of raising
    // again.
    EXPECT_TRUE(reader.AtEnd());
}

}  // namespace
}  // namespace korvane::importer
