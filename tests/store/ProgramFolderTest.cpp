// Start-up: the program folder, its working folders and the table files loaded from it.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "store/ProgramFolder.h"

namespace korvane::store {
namespace {

// Fixture for start-up. Each test gets a fresh temporary folder as the program folder and two
// empty tables for OpenProgramFolder to fill. In these tests Open returns true only when the
// message file loads with rows.
class StartUp : public ::testing::Test {
protected:
    // A fresh program folder with its two tables.
    QString Dir() const { return FTemp.path() + u'/'; }
    bool Open() { return OpenProgramFolder(ProgramFolder(Dir()), mens, anexos); }

    // Writes a table file with AMessages message rows, through a module of its own.
    void WriteMensFile(int AMessages) {
        // A separate CdsMens writes the file, so the fixture's own tables stay empty until Open
        // loads them.
        CdsMens writer;
        // IDs run from 1 to AMessages, so after loading, the first row has ID 1.
        for (int i = 1; i <= AMessages; ++i) {
            writer.Append();
            writer.cds_mensID.SetAsInteger(i);
            writer.Post();
        }
        writer.SaveToFile(ProgramFolder(Dir()).MensFile());
    }
    void WriteAnexosFile() {
        CdsAnexos writer;
        writer.Append();
        writer.cds_anexosID.SetAsInteger(4);
        writer.cds_anexosarquivo.SetAsString(QStringLiteral("a.pdf"));
        writer.Post();
        writer.SaveToFile(ProgramFolder(Dir()).AnexosFile());
    }

    QTemporaryDir FTemp;
    CdsMens mens;
    CdsAnexos anexos;
};

// With no table files present, Open returns false. It still creates the three working folders,
// each with owner-only mode 0700, and both tables stay empty.
TEST_F(StartUp, FirstRunCreatesTheFoldersAndHidesOpenDb) {
    EXPECT_FALSE(Open());
    for (const char* folder : {"WorkMessage", "Attachments", "Messages"}) {
        const QString path = Dir() + QString::fromLatin1(folder);
        ASSERT_TRUE(QFileInfo(path).isDir()) << folder;
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        // Only the permission bits are compared. 0700 gives the owner read, write and search
        // access, and gives group and others nothing.
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
    EXPECT_EQ(mens.TotalRowCount(), 0);
    EXPECT_EQ(anexos.TotalRowCount(), 0);
}

TEST_F(StartUp, ExistingFoldersAndTheirContentStayUntouched) {
    // A Messages folder and a file in it exist before Open. Open must neither recreate the folder
    // nor empty it.
    ASSERT_TRUE(QDir(Dir()).mkdir(QStringLiteral("Messages")));
    QFile keep(Dir() + QStringLiteral("Messages/M_1.txt"));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("kept");
    keep.close();
    Open();
    ASSERT_TRUE(keep.open(QIODevice::ReadOnly));
    EXPECT_EQ(keep.readAll(), "kept");
}

// Three rows load, so RecordCount is 3 and the cursor rests on the first row, ID 1.
TEST_F(StartUp, MessageTableWithARowShowsOpenDbOnItsFirstRow) {
    WriteMensFile(3);
    EXPECT_TRUE(Open());
    EXPECT_EQ(mens.RecordCount(), 3);
    EXPECT_EQ(mens.cds_mensID.AsInteger(), 1);
}

// Only the attachment file exists. It loads its single row, but Open still returns false because
// the result follows the message table.
TEST_F(StartUp, OnlyTheAttachmentFileLoadsItAndHidesOpenDb) {
    WriteAnexosFile();
    EXPECT_FALSE(Open());
    EXPECT_EQ(anexos.TotalRowCount(), 1);
    EXPECT_EQ(mens.TotalRowCount(), 0);
}

// A cds_mens.cds that holds plain text makes Open throw a korvane::Exception whose message
// contains the file name.
TEST_F(StartUp, UnreadableTableFileRaisesNamingItAndSkipsTheRest) {
    WriteAnexosFile();
    QFile bad(Dir() + QStringLiteral("cds_mens.cds"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a table");
    bad.close();
    try {
        Open();
        // This line is reached only if Open returned normally.
        FAIL() << "no error raised";
    } catch (const korvane::Exception& e) {
        EXPECT_THAT(e.Message().toStdString(), ::testing::HasSubstr("cds_mens.cds"));
    }
    // The attachment file comes after the message file, so it was not loaded.
    EXPECT_EQ(anexos.TotalRowCount(), 0);
}

// FolderOfFile keeps everything up to and including the last '/'. So "/korvane" gives "/", and a
// name with no '/' gives an empty string.
TEST(Folders, FolderOfFileKeepsTheTrailingDelimiter) {
    EXPECT_EQ(FolderOfFile(QStringLiteral("/opt/korvane/bin/korvane")), u"/opt/korvane/bin/");
    EXPECT_EQ(FolderOfFile(QStringLiteral("/korvane")), u"/");
    EXPECT_EQ(FolderOfFile(QStringLiteral("korvane")), u"");
}

// CreateDirectoryFullAccess returns true only when it made the folder, and a folder it makes gets
// mode 0700. It returns false for a folder that already exists and for a path whose parent is
// missing, because it does not create parents.
TEST(Folders, CreateReportsWhetherTheFolderWasMadeAndKeepsItPrivate) {
    QTemporaryDir temp;
    const QString path = temp.path() + QStringLiteral("/new");
    EXPECT_TRUE(CreateDirectoryFullAccess(path));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_FALSE(CreateDirectoryFullAccess(path));  // exists already
    EXPECT_FALSE(CreateDirectoryFullAccess(temp.path() + QStringLiteral("/missing/new")));
}

TEST(ProgramFolderPaths, FilesAreTheProgramFolderPlusTheirRelativePart) {
    const ProgramFolder dm(QStringLiteral("/data/korvane"));
    // dire() adds the missing trailing '/'. Every other path is built on it: working files under
    // WorkMessage, M_<id>.txt under Messages, A_<id>_<name> under Attachments, and the two table
    // files at the top.
    EXPECT_EQ(dm.dire(), u"/data/korvane/");
    EXPECT_EQ(dm.WorkMessageFile(QStringLiteral("mensagem_5.html")),
              u"/data/korvane/WorkMessage/mensagem_5.html");
    EXPECT_EQ(dm.MessageFile(12), u"/data/korvane/Messages/M_12.txt");
    EXPECT_EQ(dm.AttachmentFile(5, QStringLiteral("report.pdf")),
              u"/data/korvane/Attachments/A_5_report.pdf");
    EXPECT_EQ(dm.MensFile(), u"/data/korvane/cds_mens.cds");
    EXPECT_EQ(dm.AnexosFile(), u"/data/korvane/cds_anexos.cds");
}

}  // namespace
}  // namespace korvane::store
