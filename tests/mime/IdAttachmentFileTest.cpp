/*
 * Tests TIdAttachmentFile and its temporary-file helpers: NewTempFileName builds names from a
 * prefix, a hexadecimal number and ".tmp", starting at a tick and skipping taken names. A part
 * stores decoded content by calling PrepareTempStream, writing to the returned device and then
 * calling FinishTempStream. Its file is deleted when the part is deleted, replaced, cleared, or
 * dropped by a new load, or when the program exits, unless FileIsTempFile has been turned off.
 * Further groups check that saving copies bytes exactly and that failed saves raise one message
 * and leave nothing behind, plus blocked parts and parts made for an existing file.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "mime/IdAttachmentFile.h"
#include "mime/IdCoderBinHex4.h"
#include "mime/IdMessage.h"
#include "mime/IdMessageClient.h"
#include "mime/IdText.h"

namespace korvane::mime {
namespace {

using testing::HasSubstr;
using testing::StartsWith;
using testing::StrEq;
using testing::ThrowsMessage;

// Converts to std::string for gtest matchers and readable failure output.
std::string S(const QString& text) { return text.toStdString(); }

QString Fixture(const char* name) {
    return QStringLiteral(KORVANE_TEST_DATA "/mime/parts/") + QString::fromUtf8(name);
}

// Seeded mt19937, so each size gets the same content on every run, covering all 256 byte values.
QByteArray RandomBytes(qsizetype size, unsigned seed) {
    std::mt19937 engine(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    QByteArray result(size, '\0');
    for (char& c : result) c = static_cast<char>(byte(engine));
    return result;
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    // Returns marker bytes instead of failing, so the comparison that follows fails with a
    // readable value.
    if (!file.open(QIODevice::ReadOnly)) return QByteArray("<unreadable>");
    return file.readAll();
}

void WriteFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    // A fatal assertion here only leaves this helper; the calling test keeps running.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << S(path);
    ASSERT_EQ(file.write(content), content.size());
}

// The temporary files ("Vexo*.tmp") in a folder.
QStringList TempFilesIn(const QString& dir) {
    // QDir::System is listed alongside Files, so entries that are not regular files still count.
    return QDir(dir).entryList({QStringLiteral("Vexo*.tmp")}, QDir::Files | QDir::System);
}

// The hexadecimal number of a temporary file name.
quint64 TempFileNumber(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    // Drops the four-character prefix and the four-character ".tmp": "Vexo001A2B3C.tmp" gives
    // "001A2B3C", which is 0x1A2B3C.
    return name.mid(4, name.size() - 8).toULongLong(nullptr, 16);
}

// Each test gets a fresh folder for temporary files and a message that uses it.
class AttachmentFileTest : public testing::Test {
protected:
    // The message sends its attachment files to this test's own folder, so counts of temporary
    // files see only this test.
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        FMsg.SetAttachmentTempDirectory(FDir.path());
    }

    // A decoded attachment of FMsg holding AContent, in the stored state.
    TIdAttachmentFile& Stored(const QByteArray& AContent) {
        // Add, PrepareTempStream, write, then FinishTempStream is the order a part needs; the part
        // is owned by FMsg's part list.
        TIdAttachmentFile& part = FMsg.MessageParts().Add<TIdAttachmentFile>();
        QIODevice& stream = part.PrepareTempStream();
        EXPECT_EQ(stream.write(AContent), AContent.size());
        part.FinishTempStream();
        return part;
    }

    QString InDir(const char* name) const { return FDir.filePath(QString::fromUtf8(name)); }

    // Declared before FMsg, so FMsg is destroyed first and deletes its files while the folder
    // still exists.
    QTemporaryDir FDir;
    TIdMessage FMsg;
};

// ---------------------------------------------------------------------------------------------
// Temporary file names

struct NameCase {
    const char* name;
    quint64 tick;
    // Entries created before the call; with takenByLink each one is a link to a target that does
    // not exist.
    std::vector<const char*> taken;  // files (or, with takenByLink, dangling links) made first
    bool takenByLink;
    const char* expected;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

// Ticks print as hexadecimal, padded to at least eight digits; anything above 0x7FFFFFFFFFFFFFFF
// is capped to it, and counting past the cap starts again at zero; names differing only in letter
// case are not taken.
const NameCase kNameCases[] = {
    {"HexOfTheTickWithEightDigitsAtLeast", 0x1A2B3C, {}, false, "Vexo001A2B3C.tmp"},
    {"ZeroTick", 0, {}, false, "Vexo00000000.tmp"},
    {"LongTickKeepsEveryDigit", 0x123456789AB, {}, false, "Vexo123456789AB.tmp"},
    {"TickAboveTheCapIsCapped",
     std::numeric_limits<quint64>::max(),
     {},
     false,
     "Vexo7FFFFFFFFFFFFFFF.tmp"},
    {"TakenNamesAreSkipped",
     0x10,
     {"Vexo00000010.tmp", "Vexo00000011.tmp"},
     false,
     "Vexo00000012.tmp"},
    {"ADanglingLinkTakesTheName", 0x10, {"Vexo00000010.tmp"}, true, "Vexo00000011.tmp"},
    {"CountingWrapsToZeroAfterTheCap",
     0x7FFFFFFFFFFFFFFF,
     {"Vexo7FFFFFFFFFFFFFFF.tmp"},
     false,
     "Vexo00000000.tmp"},
    {"OtherNamesDoNotMatter",
     0xAB,
     {"vexo000000AB.tmp", "Vexo000000AB.TMP"},
     false,
     "Vexo000000AB.tmp"},
};

class NewTempFileNameCase : public testing::TestWithParam<NameCase> {};

TEST_P(NewTempFileNameCase, GivesTheFirstFreeName) {
    const NameCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* taken : c.taken) {
        const QString path = dir.filePath(QString::fromUtf8(taken));
        if (c.takenByLink) {
            // The link points at "nowhere", which is never created, so the name exists on disk
            // while no file does.
            ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("nowhere")), path));
        } else {
            WriteFile(path, "x");
        }
    }
    EXPECT_EQ(NewTempFileName(dir.path(), c.tick), dir.filePath(QString::fromUtf8(c.expected)));
}

INSTANTIATE_TEST_SUITE_P(NewTempFileName, NewTempFileNameCase, testing::ValuesIn(kNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A trailing "/" is not doubled; a missing folder, or a plain file in its place, gives the bare
// name, which means the current folder; an empty folder gives TempFolder() as the prefix.
TEST(NewTempFileName, FolderRules) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // With or without the trailing delimiter.
    EXPECT_EQ(NewTempFileName(dir.path() + u'/', 1),
              dir.filePath(QStringLiteral("Vexo00000001.tmp")));
    // A folder that does not exist (or a file in its place): the current folder.
    EXPECT_EQ(NewTempFileName(dir.filePath(QStringLiteral("missing")), 1),
              QStringLiteral("Vexo00000001.tmp"));
    WriteFile(dir.filePath(QStringLiteral("plain")), "x");
    EXPECT_EQ(NewTempFileName(dir.filePath(QStringLiteral("plain")), 1),
              QStringLiteral("Vexo00000001.tmp"));
    // No folder: the temporary folder.
    EXPECT_EQ(NewTempFileName(QString(), 0xFFFFFFFFFFF0),
              TempFolder() + QStringLiteral("VexoFFFFFFFFFFF0.tmp"));
}

TEST(NewTempFileName, TempFolderIsTheSystemOneWithTrailingSlash) {
    // Decodes std::filesystem's temporary directory with Qt's file-name encoding, so both sides
    // compare as QString.
    const QString expected = QFile::decodeName(
        QByteArray::fromStdString(std::filesystem::temp_directory_path().native()));
    EXPECT_EQ(TempFolder(), expected.endsWith(u'/') ? expected : expected + u'/');
}

TEST(NewTempFileName, NamesInARowCountUpAndNeverFallBehindTheClock) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Read before the first name, so the name's number can be checked against it.
    const quint64 before = TickCount64();
    const QString first = NewTempFileName(dir.path());
    const QString second = NewTempFileName(dir.path());
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(dir.path()) + QStringLiteral("/Vexo[0-9A-F]{8,}\\.tmp")));
    EXPECT_TRUE(pattern.match(first).hasMatch()) << S(first);
    EXPECT_GE(TempFileNumber(first), before);
    // Nothing was created in between, so only the remembered number separates them.
    EXPECT_GT(TempFileNumber(second), TempFileNumber(first));
    // The second number must not run ahead of the clock by more than one step past the first.
    EXPECT_LE(TempFileNumber(second), std::max(TickCount64(), TempFileNumber(first) + 1));
}

// ---------------------------------------------------------------------------------------------
// Temporary file lifecycle

TEST_F(AttachmentFileTest, PrepareTempStreamCreatesAPrivateFileInTheMessagesFolder) {
    TIdAttachmentFile& part = FMsg.MessageParts().Add<TIdAttachmentFile>();
    // A new part has no stored path and owns no temporary file.
    EXPECT_EQ(S(part.StoredPathName()), "");
    EXPECT_FALSE(part.FileIsTempFile());

    QIODevice& stream = part.PrepareTempStream();
    EXPECT_TRUE(stream.isWritable());
    EXPECT_TRUE(part.FileIsTempFile());
    EXPECT_EQ(QFileInfo(part.StoredPathName()).absolutePath(), FDir.path());
    EXPECT_TRUE(QFileInfo::exists(part.StoredPathName()));
    namespace fs = std::filesystem;
    // Only the owner may read and write the file.
    EXPECT_EQ(fs::status(QFile::encodeName(part.StoredPathName()).toStdString()).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);

    ASSERT_EQ(stream.write("abc"), 3);
    part.FinishTempStream();
    // Not blocked, because the file was still there when the stream was finished.
    EXPECT_FALSE(part.AttachmentBlocked());
    EXPECT_EQ(ReadFile(part.StoredPathName()), QByteArray("abc"));
}

TEST_F(AttachmentFileTest, ExistingFilesAreNeverReusedOrEmptied) {
    // Occupy every name the clock could give during the next few seconds.
    const quint64 now = TickCount64();
    std::vector<QString> occupied;
    // 3000 consecutive names starting at the current tick, each filled with "keep".
    for (quint64 n = now; n < now + 3000; ++n) {
        occupied.push_back(NewTempFileName(FDir.path(), n));
        WriteFile(occupied.back(), "keep");
    }
    TIdAttachmentFile& part = Stored("new");
    for (const QString& path : occupied) {
        ASSERT_NE(part.StoredPathName(), path);
        // Every occupied file still holds "keep", so no existing file was opened for writing.
        ASSERT_EQ(ReadFile(path), QByteArray("keep")) << S(path);
    }
    EXPECT_EQ(ReadFile(part.StoredPathName()), QByteArray("new"));
}

TEST_F(AttachmentFileTest, TemporaryFileIsDeletedWithItsPart) {
    const QString a = Stored("a").StoredPathName();
    const QString b = Stored("b").StoredPathName();
    const QString c = Stored("c").StoredPathName();
    const QString d = Stored("d").StoredPathName();
    EXPECT_EQ(TempFilesIn(FDir.path()).size(), 4);

    // Three ways to drop a part: Delete by index, Remove by pointer and Clear; after Delete(0),
    // b's part is Items(0).
    FMsg.MessageParts().Delete(0);
    EXPECT_FALSE(QFileInfo::exists(a));
    FMsg.MessageParts().Remove(&FMsg.MessageParts().Items(0));
    EXPECT_FALSE(QFileInfo::exists(b));
    FMsg.MessageParts().Clear();
    EXPECT_FALSE(QFileInfo::exists(c));
    EXPECT_FALSE(QFileInfo::exists(d));
    EXPECT_TRUE(TempFilesIn(FDir.path()).isEmpty());
}

TEST_F(AttachmentFileTest, PreparingAgainReplacesTheFormerTemporaryFile) {
    TIdAttachmentFile& part = Stored("first");
    const QString first = part.StoredPathName();
    // A second PrepareTempStream on the same part must delete the first file, leaving exactly one.
    part.PrepareTempStream().write("second");
    part.FinishTempStream();
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_EQ(TempFilesIn(FDir.path()), QStringList{QFileInfo(part.StoredPathName()).fileName()});
}

TEST_F(AttachmentFileTest, AFileHandedOverIsNotDeleted) {
    TIdAttachmentFile& part = Stored("mine");
    const QString path = part.StoredPathName();
    // Handing the file over means the part no longer deletes it on Clear.
    part.SetFileIsTempFile(false);
    FMsg.MessageParts().Clear();
    EXPECT_EQ(ReadFile(path), QByteArray("mine"));
}

TEST_F(AttachmentFileTest, WithoutItsFolderTheFileGoesToTheCurrentFolder) {
    // The folder does not exist, so the file goes to the current folder, which is switched to FDir
    // while storing and restored before the checks.
    FMsg.SetAttachmentTempDirectory(InDir("missing"));
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(FDir.path()));
    TIdAttachmentFile& part = Stored("here");
    ASSERT_TRUE(QDir::setCurrent(previous));
    // Kept as a full name, so it is found after the current folder changed.
    EXPECT_EQ(QFileInfo(part.StoredPathName()).absolutePath(), FDir.path());
    EXPECT_EQ(ReadFile(part.StoredPathName()), QByteArray("here"));
    FMsg.MessageParts().Clear();
    EXPECT_TRUE(TempFilesIn(FDir.path()).isEmpty());
}

TEST_F(AttachmentFileTest, AFileThatCannotBeCreatedRaises) {
    // No file can be created in /proc, so PrepareTempStream raises, and the part stays without a
    // temporary file.
    FMsg.SetAttachmentTempDirectory(QStringLiteral("/proc"));
    TIdAttachmentFile& part = FMsg.MessageParts().Add<TIdAttachmentFile>();
    EXPECT_THAT([&] { part.PrepareTempStream(); },
                ThrowsMessage<FileCreateError>(StartsWith("Cannot create file \"/proc/Vexo")));
    EXPECT_FALSE(part.FileIsTempFile());
}

TEST_F(AttachmentFileTest, LoadingAnotherMessageDeletesTheFormerAttachments) {
    // The fixture gives three parts, the last two being attachments with one temporary file each.
    FMsg.LoadFromFile(Fixture("two-attachments.eml"));
    ASSERT_EQ(FMsg.MessageParts().Count(), 3);
    auto& a = dynamic_cast<TIdAttachmentFile&>(FMsg.MessageParts().Items(1));
    auto& b = dynamic_cast<TIdAttachmentFile&>(FMsg.MessageParts().Items(2));
    EXPECT_EQ(S(a.FileName()), "a.bin");
    EXPECT_EQ(ReadFile(a.StoredPathName()), QByteArray::fromHex("00010203ff"));
    EXPECT_EQ(S(b.FileName()), "b.txt");
    EXPECT_EQ(ReadFile(b.StoredPathName()), QByteArray("Hello, world!"));
    EXPECT_EQ(TempFilesIn(FDir.path()).size(), 2);

    FMsg.LoadFromFile(Fixture("two-attachments.eml"));
    // A second load replaces both files instead of adding two; a message without attachments
    // leaves none.
    EXPECT_EQ(TempFilesIn(FDir.path()).size(), 2);
    QByteArray plain("Subject: none\r\n\r\ntext\r\n");
    QBuffer buffer(&plain);
    buffer.open(QIODevice::ReadOnly);
    FMsg.LoadFromStream(buffer);
    EXPECT_EQ(FMsg.MessageParts().Count(), 0);
    EXPECT_TRUE(TempFilesIn(FDir.path()).isEmpty());
}

TEST_F(AttachmentFileTest, AFailedLoadKeepsOnlyTheFilesOfTheCompletedParts) {
    // The fixture's second attachment fails to decode; only the first, already finished part and
    // its file remain.
    EXPECT_THAT([&] { FMsg.LoadFromFile(Fixture("broken-binhex.eml")); },
                ThrowsMessage<EIdMissingColon>(StrEq(kMissingStartingColonText)));
    ASSERT_EQ(FMsg.MessageParts().Count(), 1);
    const auto& good = dynamic_cast<const TIdAttachmentFile&>(FMsg.MessageParts().Items(0));
    EXPECT_EQ(S(good.FileName()), "good.bin");
    EXPECT_EQ(TempFilesIn(FDir.path()), QStringList{QFileInfo(good.StoredPathName()).fileName()});
    FMsg.Clear();
    EXPECT_TRUE(TempFilesIn(FDir.path()).isEmpty());
}

TEST_F(AttachmentFileTest, TemporaryFilesOfLivePartsAreDeletedWhenTheProgramExits) {
    // EXPECT_EXIT runs the block in a child process, which exits with 3 if the file count is
    // wrong; the check after it shows that the child's exit removed the file from the shared
    // folder.
    EXPECT_EXIT(
        {
            // Never destroyed: only the exit handler can delete its file.
            static TIdMessage* const leftAlive = new TIdMessage;
            leftAlive->SetAttachmentTempDirectory(FDir.path());
            TIdAttachmentFile& part = leftAlive->MessageParts().Add<TIdAttachmentFile>();
            part.PrepareTempStream().write("bye");
            part.FinishTempStream();
            std::exit(TempFilesIn(FDir.path()).size() == 1 ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_TRUE(TempFilesIn(FDir.path()).isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Saving

struct SizeCase {
    const char* name;
    qsizetype size;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

// Sizes cover empty, one byte, small, one copy piece plus 3 bytes (so the copy needs a second
// piece), and several megabytes.
const SizeCase kSizeCases[] = {
    {"Empty", 0},
    {"OneByte", 1},
    {"Small", 57},
    {"JustOverACopyPiece", kAttachmentCopyChunk + 3},
    {"SeveralMegabytes", 5 * 1048576 + 11},
};

class SaveSize : public AttachmentFileTest, public testing::WithParamInterface<SizeCase> {};

TEST_P(SaveSize, SaveToFileCopiesTheBytesExactlyAndKeepsTheTemporaryFile) {
    const QByteArray content = RandomBytes(GetParam().size, 7);
    TIdAttachmentFile& part = Stored(content);
    // Saving twice shows the temporary file is neither moved nor used up by a save.
    part.SaveToFile(InDir("one.bin"));
    part.SaveToFile(InDir("two.bin"));
    // Compared with == inside EXPECT_TRUE so a failure does not print megabytes of bytes.
    EXPECT_TRUE(ReadFile(InDir("one.bin")) == content);
    EXPECT_TRUE(ReadFile(InDir("two.bin")) == content);
    EXPECT_TRUE(ReadFile(part.StoredPathName()) == content);

    // The same bytes come out through the stream interface, and go back in.
    QByteArray streamed;
    QBuffer out(&streamed);
    out.open(QIODevice::WriteOnly);
    part.SaveToStream(out);
    EXPECT_TRUE(streamed == content);
    TIdAttachmentFile& copy = FMsg.MessageParts().Add<TIdAttachmentFile>();
    // Loading from a file copies it into a new temporary file owned by the part.
    copy.LoadFromFile(InDir("one.bin"));
    EXPECT_TRUE(copy.FileIsTempFile());
    EXPECT_TRUE(ReadFile(copy.StoredPathName()) == content);
}

INSTANTIATE_TEST_SUITE_P(TIdAttachmentFile, SaveSize, testing::ValuesIn(kSizeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AttachmentFileTest, SaveToFileReplacesAnExistingFile) {
    // The longer previous content must be cut off, not partly left after "short".
    WriteFile(InDir("out.txt"), "a much longer previous content");
    Stored("short").SaveToFile(InDir("out.txt"));
    EXPECT_EQ(ReadFile(InDir("out.txt")), QByteArray("short"));
}

TEST_F(AttachmentFileTest, SaveToFileWorksWithNamesOutsideAscii) {
    // UTF-8 for two accented letters, and "#" and "%20" must be kept literally in the name.
    const QString name = FDir.filePath(QString::fromUtf8("r\xC3\xA9sum\xC3\xA9 #1 %20.pdf"));
    Stored("pdf").SaveToFile(name);
    EXPECT_EQ(ReadFile(name), QByteArray("pdf"));
}

enum class Break { None, TempFileGone, NeverStored };

struct SaveFailureCase {
    const char* name;
    QString target;  // relative to the test folder; "" means the empty name
    Break breakIt;
    const char* reason;
};

void PrintTo(const SaveFailureCase& c, std::ostream* os) { *os << c.name; }

// Each failure raises the same "Error saving attachment." whatever the cause: a missing folder, a
// name too long, a NUL in the name, a folder as target, an empty name, a deleted temporary file,
// or a part that never stored anything.
const SaveFailureCase kSaveFailures[] = {
    {"MissingFolder", QStringLiteral("no/such/x.bin"), Break::None, "nothing is created"},
    {"NameTooLong", QString(300, u'a'), Break::None, "longer than a file name may be"},
    {"NameWithNul", QStringLiteral("cut") + QChar(0) + QStringLiteral("off.txt"), Break::None,
     "would otherwise write to \"cut\""},
    {"TargetIsAFolder", QStringLiteral("."), Break::None, "a folder is not replaced"},
    {"EmptyName", QString(), Break::None, "no name"},
    {"TemporaryFileGone", QStringLiteral("x.bin"), Break::TempFileGone, "nothing to copy"},
    {"NothingStoredYet", QStringLiteral("x.bin"), Break::NeverStored, "no file at all"},
};

class SaveFailure : public AttachmentFileTest,
                    public testing::WithParamInterface<SaveFailureCase> {};

TEST_P(SaveFailure, RaisesErrorSavingAttachmentAndLeavesNothingBehind) {
    const SaveFailureCase& c = GetParam();
    TIdAttachmentFile* part = nullptr;
    // A part that was never stored has no file; TempFileGone stores one and then removes it.
    if (c.breakIt == Break::NeverStored) {
        part = &FMsg.MessageParts().Add<TIdAttachmentFile>();
    } else {
        part = &Stored("content");
        if (c.breakIt == Break::TempFileGone) {
            ASSERT_TRUE(QFile::remove(part->StoredPathName()));
        }
    }
    // Listed before the save, so any file a failed save leaves behind shows up as a difference.
    const QStringList before = QDir(FDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // An empty target stays empty instead of becoming the folder's path.
    const QString target = c.target.isEmpty() ? QString() : FDir.filePath(c.target);
    EXPECT_THAT([&] { part->SaveToFile(target); },
                ThrowsMessage<EIdException>(StrEq("Error saving attachment.")))
        << c.reason;
    EXPECT_EQ(QDir(FDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}

INSTANTIATE_TEST_SUITE_P(TIdAttachmentFile, SaveFailure, testing::ValuesIn(kSaveFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Blocked attachments

TEST_F(AttachmentFileTest, AFileGoneBeforeFinishingIsBlockedWithoutAnError) {
    // The file vanishes between PrepareTempStream and FinishTempStream; with the message's
    // exception flag left unset, the part is only marked blocked.
    TIdAttachmentFile& part = FMsg.MessageParts().Add<TIdAttachmentFile>();
    part.PrepareTempStream().write("scanned away");
    ASSERT_TRUE(QFile::remove(part.StoredPathName()));
    part.FinishTempStream();
    EXPECT_TRUE(part.AttachmentBlocked());
    EXPECT_THAT([&] { part.SaveToFile(InDir("x.bin")); },
                ThrowsMessage<EIdException>(StrEq("Error saving attachment.")));
    EXPECT_FALSE(QFileInfo::exists(InDir("x.bin")));
}

TEST_F(AttachmentFileTest, ABlockedFileRaisesWhenTheMessageAsksOrThereIsNone) {
    // With the flag set, FinishTempStream raises with the stored path in the message; a part in a
    // list with no message raises too.
    FMsg.SetExceptionOnBlockedAttachments(true);
    TIdAttachmentFile& part = FMsg.MessageParts().Add<TIdAttachmentFile>();
    part.PrepareTempStream();
    ASSERT_TRUE(QFile::remove(part.StoredPathName()));
    const std::string expected = "Attachment " + S(part.StoredPathName()) + " is blocked.";
    EXPECT_THAT([&] { part.FinishTempStream(); },
                ThrowsMessage<EIdMessageCannotLoad>(StrEq(expected)));
    EXPECT_TRUE(part.AttachmentBlocked());

    TIdMessageParts orphans;
    TIdAttachmentFile& orphan = orphans.Add<TIdAttachmentFile>();
    orphan.PrepareTempStream();
    const std::string orphanExpected = "Attachment " + S(orphan.StoredPathName()) + " is blocked.";
    ASSERT_TRUE(QFile::remove(orphan.StoredPathName()));
    EXPECT_THAT([&] { orphan.FinishTempStream(); },
                ThrowsMessage<EIdMessageCannotLoad>(StrEq(orphanExpected)));
}

// A part in a list with no message stores its file in TempFolder(), and Clear still deletes it.
TEST_F(AttachmentFileTest, APartWithoutMessageUsesTheTemporaryFolder) {
    TIdMessageParts orphans;
    TIdAttachmentFile& part = orphans.Add<TIdAttachmentFile>();
    part.PrepareTempStream().write("x");
    part.FinishTempStream();
    EXPECT_FALSE(part.AttachmentBlocked());
    EXPECT_EQ(QFileInfo(part.StoredPathName()).absolutePath() + u'/', TempFolder());
    const QString path = part.StoredPathName();
    orphans.Clear();
    EXPECT_FALSE(QFileInfo::exists(path));
}

// ---------------------------------------------------------------------------------------------
// An attachment made for an existing file

TEST_F(AttachmentFileTest, MadeForAFileItNamesThatFileAndLeavesIt) {
    // Adding a part with a path names that file, does not take ownership and chooses the content
    // type from the extension, with application/octet-stream for an unknown one; the inner scope
    // destroys the parts before the file is checked.
    WriteFile(InDir("report.pdf"), "%PDF");
    {
        TIdMessageParts parts;
        TIdAttachmentFile& part = parts.Add<TIdAttachmentFile>(InDir("report.pdf"));
        EXPECT_EQ(S(part.FileName()), "report.pdf");
        EXPECT_EQ(part.StoredPathName(), InDir("report.pdf"));
        EXPECT_FALSE(part.FileIsTempFile());
        EXPECT_EQ(S(part.ContentType()), "application/pdf");
        part.SaveToFile(InDir("copy.pdf"));
        EXPECT_EQ(S(parts.Add<TIdAttachmentFile>(InDir("data.zzqqx")).ContentType()),
                  "application/octet-stream");
    }
    EXPECT_EQ(ReadFile(InDir("report.pdf")), QByteArray("%PDF"));
    EXPECT_EQ(ReadFile(InDir("copy.pdf")), QByteArray("%PDF"));
}

TEST_F(AttachmentFileTest, LoadFromFileOfAMissingFileRaises) {
    TIdAttachmentFile& part = FMsg.MessageParts().Add<TIdAttachmentFile>();
    // A missing source raises FileOpenError naming the file, and no temporary file is left behind.
    EXPECT_THAT([&] { part.LoadFromFile(InDir("absent.bin")); },
                ThrowsMessage<FileOpenError>(HasSubstr("absent.bin")));
    EXPECT_TRUE(TempFilesIn(FDir.path()).isEmpty());
}

}  // namespace
}  // namespace korvane::mime
