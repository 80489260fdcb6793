/*
 * Checks WriteNewFile and CopyToNewFile. Whatever stood at the target (nothing, a file, a link to
 * a file or a dangling link) must end as a regular file with mode 0600 under any umask, a link's
 * target is never written, and no temporary file remains. Further tests check the FileWriteFailure
 * message on failure, and check that RemoveLeftoverNewFiles removes only names that IsNewFileName
 * accepts.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <ostream>

#include "common/NewFile.h"

// Let gtest print texts readably.
inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << AText.toStdString(); }

namespace korvane {
namespace {

// Returns the marker "<missing>" when the file cannot be opened, so a missing file compares
// unequal to real content instead of stopping the test here.
QByteArray ReadFile(const QString& AName) {
    QFile file(AName);
    if (!file.open(QIODevice::ReadOnly)) return "<missing>";
    return file.readAll();
}

// An ASSERT inside a void helper returns only from the helper; the calling test goes on but is
// already marked failed.
void WriteFile(const QString& AName, const QByteArray& ABytes) {
    QFile file(AName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(ABytes);
}

// lstat reports on a link itself, not on what it points at, so a leftover symlink shows its own
// mode. The mask 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
// type; 0 means the stat failed.
unsigned ModeOf(const QString& AName) {
    struct stat info {};
    if (::lstat(QFile::encodeName(AName).constData(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

// Sets the process's umask for the lifetime of the object.
class UmaskScope {
public:
    // umask returns the previous mask, and the destructor puts that mask back so other tests run
    // under the original one.
    explicit UmaskScope(mode_t AMask) : FBefore(::umask(AMask)) {}
    ~UmaskScope() { ::umask(FBefore); }

private:
    mode_t FBefore;
};

// What stands at the target before it is written.
enum class Before { Nothing, File, LinkToOutsideFile, DanglingLink };

struct TargetCase {
    const char* name;
    Before before;
    mode_t umask;
};

void PrintTo(const TargetCase& ACase, std::ostream* AOut) { *AOut << ACase.name; }

// 0277 also masks the owner's write bit: a plain create asking for 0666 would give 0400 there, yet
// these tests still expect 0600.
const TargetCase kTargetCases[] = {
    {"NewNameUnderUmask022", Before::Nothing, 022},
    {"NewNameUnderUmask077", Before::Nothing, 077},
    {"NewNameUnderUmask277", Before::Nothing, 0277},
    {"ExistingFileIsReplacedNotReused", Before::File, 022},
    {"PlantedLinkIsReplacedNotFollowed", Before::LinkToOutsideFile, 022},
    {"DanglingLinkIsReplacedNotFollowed", Before::DanglingLink, 077},
};

// How the new content reaches the target.
enum class Way { Write, Copy };

class NewFileTarget : public testing::TestWithParam<std::tuple<TargetCase, Way>> {
protected:
    QTemporaryDir root;
};

TEST_P(NewFileTarget, EndsAsAPrivateRegularFileAndLeavesWhatALinkPointedAtAlone) {
    const auto& [c, way] = GetParam();
    const QString folder = root.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString outside = root.filePath(QStringLiteral("outside.txt"));
    const QString target = folder + QStringLiteral("/M_5.txt");
    switch (c.before) {
        case Before::Nothing:
            break;
        case Before::File:
            WriteFile(target, "old content");
            ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0644), 0);
            break;
        case Before::LinkToOutsideFile:
            WriteFile(outside, "somebody's file");
            // The link points outside the folder, at an existing file whose content must survive.
            ASSERT_TRUE(QFile::link(outside, target));
            break;
        case Before::DanglingLink:
            // outside.txt is never created here, so a write that followed the link would make it
            // appear.
            ASSERT_TRUE(QFile::link(outside, target));
            break;
    }
    const QString source = root.filePath(QStringLiteral("source.bin"));
    WriteFile(source, "new content");
    {
        // The mask is restored before the checks, so only the write or the copy runs under it.
        const UmaskScope mask(c.umask);
        if (way == Way::Write) {
            WriteNewFile(target, "new content");
        } else {
            CopyToNewFile(source, target);
        }
    }
    EXPECT_FALSE(QFileInfo(target).isSymLink());
    EXPECT_EQ(ReadFile(target), QByteArray("new content"));
    EXPECT_EQ(ModeOf(target), 0600u);
    if (c.before == Before::LinkToOutsideFile) {
        EXPECT_EQ(ReadFile(outside), QByteArray("somebody's file"));
    } else {
        EXPECT_FALSE(QFileInfo::exists(outside));
    }
    // Hidden is included because temporaries may have dot-names such as .korvane-new-123-4.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("M_5.txt")})
        << "no new file is left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NewFileTarget,
    testing::Combine(testing::ValuesIn(kTargetCases), testing::Values(Way::Write, Way::Copy)),
    [](const auto& AInfo) {
        return std::string(std::get<0>(AInfo.param).name) +
               (std::get<1>(AInfo.param) == Way::Write ? "_Write" : "_Copy");
    });

TEST(NewFile, FailedRenameLeavesTheTargetAndNoNewFile) {
    QTemporaryDir root;
    const QString target = root.filePath(QStringLiteral("in-the-way"));
    // A non-empty folder stands at the target name, so writing there must fail.
    ASSERT_TRUE(QDir().mkpath(target + QStringLiteral("/inside")));
    try {
        WriteNewFile(target, "x");
        FAIL() << "a folder is not replaced";
    } catch (const FileWriteFailure& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Cannot write file \"%1\". %2")
                                       .arg(target, error.Reason()));
        // The reason text is not fixed by this test; it only has to be non-empty and embedded in
        // Message.
        EXPECT_FALSE(error.Reason().isEmpty());
    }
    EXPECT_TRUE(QFileInfo(target).isDir());
    EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("in-the-way")});
}

TEST(NewFile, MissingFolderNamesTheTarget) {
    QTemporaryDir root;
    const QString target = root.filePath(QStringLiteral("no/such/file"));
    try {
        WriteNewFile(target, "x");
        FAIL() << "nothing to write into";
    } catch (const FileWriteFailure& error) {
        // Here the reason is the system's text for a missing directory, and it is checked word for
        // word.
        EXPECT_EQ(error.Message(),
                  QStringLiteral("Cannot write file \"%1\". No such file or directory").arg(target));
    }
}

TEST(NewFile, LeftoversOfADeadWriterGoAndOtherFilesStay) {
    QTemporaryDir root;
    const QString folder = root.path();
    // A dot-name in the temporary pattern is removed, while a name that only resembles it without
    // the leading dot stays.
    WriteFile(folder + QStringLiteral("/.korvane-new-123-4"), "half written");
    WriteFile(folder + QStringLiteral("/M_1.txt"), "kept");
    WriteFile(folder + QStringLiteral("/korvane-new-not-ours"), "kept");
    {
        NewFile pending(folder + QStringLiteral("/M_2.txt"));
        EXPECT_TRUE(IsNewFileName(QFileInfo(pending.Name()).fileName()));
        // The sweep runs while pending is still alive and removes pending's own file too, so the
        // sweep does not tell a live writer from a dead one.
        RemoveLeftoverNewFiles(folder);
        EXPECT_FALSE(QFileInfo::exists(pending.Name()));
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("korvane-new-not-ours"), QStringLiteral("M_1.txt")}));
}

}  // namespace
}  // namespace korvane
