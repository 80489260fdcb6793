/*
 * Checks StoredAttachmentName and AttachmentNamer, which turn an attachment's given file name into
 * the name it is stored under. A table pins the cleaning rules. Further tests cover numbering
 * repeated names within one message, the cost of that numbering, and shortening so that the whole
 * file name "A_<message>_<stored>" fits in 255 UTF-8 bytes.
 */
#include <gtest/gtest.h>

#include <QSet>
#include <ostream>

#include "import/AttachmentNames.h"

namespace korvane::importer {
namespace {

// Per case: the gtest name, the file name as received, and the exact stored name expected.
struct NameCase {
    const char* name;
    QString fileName;
    QString stored;
};

void PrintTo(const NameCase& ACase, std::ostream* AOut) { *AOut << ACase.name; }

// Only the text after the last slash or backslash counts, and "." and ".." count as empty. A name
// with no dot gets ".png" appended, and an empty one becomes "sem.png". Reserved punctuation,
// control, invisible format and direction characters, and a lone surrogate each become one "_".
// The colon in "a.b:c" becomes "_" after the last dot, so that name still gains ".png".
const NameCase kNameCases[] = {
    {"NameWithExtensionIsKept", QStringLiteral("report.pdf"), QStringLiteral("report.pdf")},
    {"NameWithoutExtensionGetsPng", QStringLiteral("README"), QStringLiteral("README.png")},
    {"EmptyNameIsSemPng", QString(), QStringLiteral("sem.png")},
    {"LastDotCountsForTheExtension", QStringLiteral("archive.tar.gz"),
     QStringLiteral("archive.tar.gz")},
    {"TrailingDotIsAnExtension", QStringLiteral("name."), QStringLiteral("name.")},
    {"LeadingDotIsAnExtension", QStringLiteral(".profile"), QStringLiteral(".profile")},
    {"OnlyTheTextAfterTheLastSlashCounts", QStringLiteral("/etc/cron.d/evil"),
     QStringLiteral("evil.png")},
    {"OnlyTheTextAfterTheLastBackslashCounts", QStringLiteral("old.dir\\notes"),
     QStringLiteral("notes.png")},
    {"ParentFolderPathIsCutAway", QStringLiteral("..\\..\\boot.ini"), QStringLiteral("boot.ini")},
    {"DotDotAloneCountsAsEmpty", QStringLiteral("a/.."), QStringLiteral("sem.png")},
    {"DotAloneCountsAsEmpty", QStringLiteral("."), QStringLiteral("sem.png")},
    {"NameEndingInSlashCountsAsEmpty", QStringLiteral("folder/"), QStringLiteral("sem.png")},
    {"ReservedCharactersBecomeUnderscores", QStringLiteral("a*b?c\"d<e>f|g.txt"),
     QStringLiteral("a_b_c_d_e_f_g.txt")},
    {"ColonAfterTheLastDotMeansNoExtension", QStringLiteral("a.b:c"), QStringLiteral("a.b_c.png")},
    {"ControlCharactersBecomeUnderscores",
     QStringLiteral("a\tb\nc\x7f"
                    "d.txt"),
     QStringLiteral("a_b_c_d.txt")},
    {"NonAsciiIsKept", QStringLiteral(u"会議資料.pdf"), QStringLiteral(u"会議資料.pdf")},
    {"LoneSurrogateBecomesUnderscore", QString(QChar(0xD800)) + QStringLiteral(".txt"),
     QStringLiteral("_.txt")},
    {"RightToLeftOverrideBecomesUnderscore", QStringLiteral(u"evil\u202Etxt.exe"),
     QStringLiteral("evil_txt.exe")},
    {"InvisibleFormatCharactersBecomeUnderscores",
     QStringLiteral(u"a\u200Bb\u200Ec\u2066d\u2069e\uFEFFf\u00ADg.pdf"),
     QStringLiteral("a_b_c_d_e_f_g.pdf")},
    {"FormatCharacterOutsideTheBasicPlaneIsOneUnderscore",
     QStringLiteral(u"tag\U000E0041.txt"), QStringLiteral("tag_.txt")},
    {"LettersOutsideTheBasicPlaneAreKept", QStringLiteral(u"\U0001D49C.txt"),
     QStringLiteral(u"\U0001D49C.txt")},
};

class StoredAttachmentNames : public testing::TestWithParam<NameCase> {};

TEST_P(StoredAttachmentNames, FollowTheNamingRules) {
    // Message number 5 gives the short prefix "A_5_", so no case here reaches the length limit.
    EXPECT_EQ(StoredAttachmentName(GetParam().fileName, 5, {}), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(Cases, StoredAttachmentNames, testing::ValuesIn(kNameCases),
                         [](const testing::TestParamInfo<NameCase>& AInfo) {
                             return std::string(AInfo.param.name);
                         });

TEST(StoredAttachmentName, EqualNamesOfOneMessageAreNumbered) {
    QSet<QString> used;
    QStringList names;
    // The caller fills the used set itself; the number goes before the extension, including an
    // appended ".png".
    for (const char* file : {"a.txt", "a.txt", "a.txt", "README", "README", "", ""}) {
        const QString stored = StoredAttachmentName(QString::fromLatin1(file), 7, used);
        used.insert(stored);
        names << stored;
    }
    EXPECT_EQ(
        names.join(u'|'),
        QStringLiteral("a.txt|a (2).txt|a (3).txt|README.png|README (2).png|sem.png|sem (2).png"));
}

TEST(AttachmentNamer, NamesLikeStoredAttachmentNameOneAfterAnother) {
    AttachmentNamer namer(7);
    QStringList names;
    // The namer remembers what it gave out: an explicit "a (2).txt" after the generated one
    // becomes "a (2) (2).txt", and the next "a.txt" skips to "a (3).txt".
    for (const char* file : {"a.txt", "a.txt", "a (2).txt", "a.txt", "README", "", ""}) {
        names << namer.Next(QString::fromLatin1(file));
    }
    EXPECT_EQ(names.join(u'|'), QStringLiteral("a.txt|a (2).txt|a (2) (2).txt|a (3).txt|"
                                               "README.png|sem.png|sem (2).png"));
}

TEST(AttachmentNamer, ManySameNamesCostCandidatesLinearInTheirCount) {
    // Counted, not timed: n equal names once looked at n * (n + 1) / 2 candidates.
    constexpr int kCount = 20000;
    AttachmentNamer namer(1);
    QSet<QString> seen;
    // The first loop hands out image.png through image (20000).png. The second loop's base name
    // "image (5).png" is already taken, so it needs numbers of its own. Searching from (2) every
    // time would cost 20000 · 20001 / 2 = 200,010,000 probes for the first loop alone, while the
    // bound allows 60,000 for both loops.
    for (int i = 0; i < kCount; ++i) seen.insert(namer.Next(QStringLiteral("image.png")));
    for (int i = 0; i < kCount; ++i) seen.insert(namer.Next(QStringLiteral("image (5).png")));
    EXPECT_EQ(seen.size(), 2 * kCount) << "every name differs";
    EXPECT_LE(namer.Probes(), 3 * kCount);
}

TEST(StoredAttachmentName, NumberSkipsANameAlreadyTaken) {
    const QSet<QString> used{QStringLiteral("a.txt"), QStringLiteral("a (2).txt")};
    EXPECT_EQ(StoredAttachmentName(QStringLiteral("a.txt"), 1, used), QStringLiteral("a (3).txt"));
}

// Byte length of the file name as written to disk, prefix included, in UTF-8.
qsizetype FileNameBytes(int AMessage, const QString& AStored) {
    return QStringLiteral("A_%1_%2").arg(AMessage).arg(AStored).toUtf8().size();
}

TEST(StoredAttachmentName, LongNameIsShortenedKeepingItsExtension) {
    const QString stored =
        StoredAttachmentName(QString(300, u'x') + QStringLiteral(".pdf"), 123, {});
    // The prefix "A_123_" is 6 bytes, so the 304-byte name is cut to 249 bytes and keeps ".pdf".
    EXPECT_EQ(FileNameBytes(123, stored), 255);
    EXPECT_TRUE(stored.endsWith(QStringLiteral("x.pdf")));
    const QString second =
        StoredAttachmentName(QString(300, u'x') + QStringLiteral(".pdf"), 123, {stored});
    EXPECT_EQ(FileNameBytes(123, second), 255);
    EXPECT_TRUE(second.endsWith(QStringLiteral("x (2).pdf")));
}

TEST(StoredAttachmentName, LongNameIsCutBetweenCharactersNotInsideThem) {
    // Three bytes per character in UTF-8, and a character outside the basic plane (four bytes,
    // two UTF-16 units) at every tenth place.
    QString name;
    for (int i = 0; i < 200; ++i) name += i % 10 == 9 ? QStringLiteral(u"😀") : QStringLiteral(u"é");
    const QString stored = StoredAttachmentName(name + QStringLiteral(".txt"), 9, {});
    // Cutting only at character boundaries may fall short of 255; the lower bound allows at most
    // four bytes lost, the width of one emoji.
    EXPECT_LE(FileNameBytes(9, stored), 255);
    EXPECT_GT(FileNameBytes(9, stored), 250);
    EXPECT_TRUE(stored.endsWith(QStringLiteral(".txt")));
    // A surrogate pair split in half would not survive the UTF-8 round trip unchanged.
    EXPECT_EQ(QString::fromUtf8(stored.toUtf8()), stored) << "no broken surrogate pair";
}

TEST(StoredAttachmentName, HugeExtensionStillFits) {
    // The extension of 400 bytes alone exceeds the limit, so the extension itself is cut, yet the
    // name still starts "a.e".
    const QString stored = StoredAttachmentName(QStringLiteral("a.") + QString(400, u'e'), 1, {});
    EXPECT_LE(FileNameBytes(1, stored), 255);
    EXPECT_TRUE(stored.startsWith(QStringLiteral("a.e")));
    const QString second =
        StoredAttachmentName(QStringLiteral("a.") + QString(400, u'e'), 1, {stored});
    EXPECT_NE(second, stored);
    EXPECT_LE(FileNameBytes(1, second), 255);
}

}  // namespace
}  // namespace korvane::importer
