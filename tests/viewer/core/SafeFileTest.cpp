// Files the viewer writes replace their target without ever opening an existing path.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "mime/IdAttachment.h"
#include "mime/IdAttachmentFile.h"
#include "viewer/SafeFile.h"

namespace korvane::viewer {
namespace {

// An unreadable file yields a marker text, so a comparison with expected contents fails visibly
// instead of matching an empty array.
QByteArray ReadAll(const QString& AFileName) {
    QFile file(AFileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// ASSERT in a void helper returns only from the helper. The calling test goes on, but the failure
// is still recorded.
void WriteFile(const QString& AFileName, const QByteArray& ABytes) {
    QFile file(AFileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(ABytes);
}

// Uses lstat rather than stat, so a symbolic link reports its own mode and not its target's. If
// the call fails, the zero-initialised struct gives mode 0.
mode_t ModeOf(const QString& AFileName) {
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(AFileName).constData(), &info), 0);
    return info.st_mode;
}

// Each test gets a fresh temporary folder, removed when the fixture is destroyed. Entries includes
// hidden names, so a leftover dot-named temporary file would show up.
class SafeFileTest : public testing::Test {
protected:
    QString Path(const char* AName) const { return dir.filePath(QString::fromUtf8(AName)); }
    QStringList Entries() const {
        return QDir(dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir dir;
};

// With umask 0, a file created with the usual 0666 request would be readable and writable by
// everyone. Expecting 0600 shows the writer sets the mode itself. The old umask is restored at
// once so later tests are unaffected. The & 07777 drops the file-type bits before comparing.
TEST_F(SafeFileTest, NewFileIsPrivateWhateverTheUmask) {
    const mode_t old = ::umask(0);
    WriteFileSafely(Path("body.html"), "text");
    ::umask(old);
    EXPECT_EQ(ReadAll(Path("body.html")), QByteArray("text"));
    EXPECT_EQ(ModeOf(Path("body.html")) & 07777, 0600u);
    EXPECT_EQ(Entries(), QStringList{QStringLiteral("body.html")}) << "no temporary file is left";
}

// The old file is mode 0604 and longer than the new text. The result must read exactly "new"
// (nothing left of the old tail) and be tightened back to 0600.
TEST_F(SafeFileTest, ExistingFileIsReplacedAndMadePrivate) {
    WriteFile(Path("body.html"), "an older and longer text");
    ASSERT_TRUE(QFile::setPermissions(Path("body.html"), QFileDevice::ReadOwner |
                                                             QFileDevice::WriteOwner |
                                                             QFileDevice::ReadOther));
    WriteFileSafely(Path("body.html"), "new");
    EXPECT_EQ(ReadAll(Path("body.html")), QByteArray("new"));
    EXPECT_EQ(ModeOf(Path("body.html")) & 07777, 0600u);
}

// body.html starts as a symbolic link to victim. Afterwards victim is unchanged and body.html is a
// regular file holding the new text.
TEST_F(SafeFileTest, PlantedLinkIsReplacedNotFollowed) {
    WriteFile(Path("victim"), "keep me");
    ASSERT_TRUE(QFile::link(Path("victim"), Path("body.html")));
    WriteFileSafely(Path("body.html"), "body");
    EXPECT_EQ(ReadAll(Path("victim")), QByteArray("keep me"));
    EXPECT_TRUE(S_ISREG(ModeOf(Path("body.html"))));
    EXPECT_EQ(ReadAll(Path("body.html")), QByteArray("body"));
}

// Checks both the exception type and the start of its message, built from the exact target path.
// The empty folder afterwards shows nothing was created beside it.
TEST_F(SafeFileTest, MissingFolderRaisesCannotCreateAndLeavesNothing) {
    const QString target = Path("no-such-folder/body.html");
    EXPECT_THAT([&] { WriteFileSafely(target, "x"); },
                testing::ThrowsMessage<mime::FileCreateError>(testing::StartsWith(
                    (QStringLiteral("Cannot create file \"") + target + QStringLiteral("\". "))
                        .toStdString())));
    EXPECT_TRUE(Entries().isEmpty());
}

// The writer leaves scope after a partial Write with no further call. The old contents stay, and
// only the target name is left in the folder.
TEST_F(SafeFileTest, UncommittedWriterRemovesItsFileAndKeepsTheTarget) {
    WriteFile(Path("copy.eml"), "old");
    {
        SafeFileWriter writer(Path("copy.eml"));
        writer.Write("half");
    }
    EXPECT_EQ(ReadAll(Path("copy.eml")), QByteArray("old"));
    EXPECT_EQ(Entries(), QStringList{QStringLiteral("copy.eml")});
}

// 3 MiB plus 17 bytes, so the data does not end on a MiB boundary and a lost trailing partial
// block would show. Byte i is 7·i mod 256. Because 7 is odd, every run of 256 bytes holds each
// value once, so a block copied to the wrong offset differs.
TEST_F(SafeFileTest, CopyReplacesTheTargetWithTheWholeSource) {
    QByteArray big(3 * 1024 * 1024 + 17, '\0');
    for (qsizetype i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    WriteFile(Path("source.bin"), big);
    WriteFile(Path("target.bin"), "old");
    CopyFileSafely(Path("source.bin"), Path("target.bin"));
    EXPECT_EQ(ReadAll(Path("target.bin")), big);
}

// Any korvane::Exception is accepted. The target keeps its contents and no temporary file is left
// beside it.
TEST_F(SafeFileTest, CopyOfAMissingSourceRaisesAndLeavesTheTarget) {
    WriteFile(Path("target.bin"), "old");
    EXPECT_THROW(CopyFileSafely(Path("gone.bin"), Path("target.bin")), korvane::Exception);
    EXPECT_EQ(ReadAll(Path("target.bin")), QByteArray("old"));
    EXPECT_EQ(Entries(), QStringList{QStringLiteral("target.bin")});
}

}  // namespace
}  // namespace korvane::viewer
