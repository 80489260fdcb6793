// Start-up: the program folder, its working folders and the table files loaded from it.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/Folders.h"
#include "app/UDM.h"

namespace korvane::app {
namespace {

// Each test gets a fresh temporary folder; the executable path in it is never created, as only its
// folder is used.
class StartUp : public ::testing::Test {
protected:
    // A data module whose "executable" lies in a fresh temporary folder.
    QString Dir() const { return FTemp.path() + u'/'; }
    QString Exe() const { return Dir() + QStringLiteral("korvane"); }

    // Writes a table file with AMessages message rows, through a module of its own.
    void WriteMensFile(int AMessages) {
        // A separate module writes the file, so the module under test starts with nothing but what
        // is on disk.
        TDM writer(Exe());
        // Sets the program folder first, as in the path test below, so MensFile lies in the
        // temporary folder.
        writer.ExtrairDiretorio();
        for (int i = 1; i <= AMessages; ++i) {
            writer.cds_mens.Append();
            writer.cds_mens.cds_mensID.SetAsInteger(i);
            // Each row is posted before the next Append.
            writer.cds_mens.Post();
        }
        writer.cds_mens.SaveToFile(writer.MensFile());
    }
    void WriteAnexosFile() {
        TDM writer(Exe());
        writer.ExtrairDiretorio();
        writer.cds_anexos.Append();
        writer.cds_anexos.cds_anexosID.SetAsInteger(4);
        writer.cds_anexos.cds_anexosarquivo.SetAsString(QStringLiteral("a.pdf"));
        writer.cds_anexos.Post();
        writer.cds_anexos.SaveToFile(writer.AnexosFile());
    }

    QTemporaryDir FTemp;
};

TEST_F(StartUp, FirstRunCreatesTheFoldersAndHidesOpenDb) {
    TDM dm(Exe());
    // The first run returns false, as no message rows were loaded.
    EXPECT_FALSE(dm.StartUp());
    // The folder keeps its trailing delimiter.
    EXPECT_EQ(dm.dire, Dir());
    for (const char* folder : {"WorkMessage", "Attachments", "Messages"}) {
        const QString path = Dir() + QString::fromLatin1(folder);
        ASSERT_TRUE(QFileInfo(path).isDir()) << folder;
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        // All nine permission bits must be set, giving every user full access.
        EXPECT_EQ(info.st_mode & 0777, 0777u) << folder;
    }
    EXPECT_EQ(dm.cds_mens.TotalRowCount(), 0);
    EXPECT_EQ(dm.cds_anexos.TotalRowCount(), 0);
}

TEST_F(StartUp, ExistingFoldersAndTheirContentStayUntouched) {
    ASSERT_TRUE(QDir(Dir()).mkdir(QStringLiteral("Messages")));
    QFile keep(Dir() + QStringLiteral("Messages/M_1.txt"));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("kept");
    keep.close();
    TDM dm(Exe());
    // The result is ignored; only the untouched file is checked.
    dm.StartUp();
    ASSERT_TRUE(keep.open(QIODevice::ReadOnly));
    EXPECT_EQ(keep.readAll(), "kept");
}

TEST_F(StartUp, MessageTableWithARowShowsOpenDbOnItsFirstRow) {
    WriteMensFile(3);
    TDM dm(Exe());
    EXPECT_TRUE(dm.StartUp());
    // All three rows are loaded, and the current row is the first.
    EXPECT_EQ(dm.cds_mens.RecordCount(), 3);
    EXPECT_EQ(dm.cds_mens.cds_mensID.AsInteger(), 1);
}

TEST_F(StartUp, OnlyTheAttachmentFileLoadsItAndHidesOpenDb) {
    WriteAnexosFile();
    TDM dm(Exe());
    // The attachment rows load, but with no message rows the result is still false.
    EXPECT_FALSE(dm.StartUp());
    EXPECT_EQ(dm.cds_anexos.TotalRowCount(), 1);
    EXPECT_EQ(dm.cds_mens.TotalRowCount(), 0);
}

TEST_F(StartUp, UnreadableTableFileRaisesNamingItAndSkipsTheRest) {
    WriteAnexosFile();
    QFile bad(Dir() + QStringLiteral("cds_mens.cds"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a table");
    bad.close();
    TDM dm(Exe());
    try {
        dm.StartUp();
        FAIL() << "no error raised";
    } catch (const korvane::Exception& e) {
        // The error text names the file that could not be read.
        EXPECT_THAT(e.Message().toStdString(), ::testing::HasSubstr("cds_mens.cds"));
    }
    // The attachment file comes after the message file, so it was not loaded.
    EXPECT_EQ(dm.cds_anexos.TotalRowCount(), 0);
}

TEST(Folders, FolderOfFileKeepsTheTrailingDelimiter) {
    EXPECT_EQ(FolderOfFile(QStringLiteral("/opt/korvane/bin/korvane")), u"/opt/korvane/bin/");
    EXPECT_EQ(FolderOfFile(QStringLiteral("/korvane")), u"/");
    // A bare name with no delimiter has an empty folder.
    EXPECT_EQ(FolderOfFile(QStringLiteral("korvane")), u"");
}

TEST(Folders, CreateReportsWhetherTheFolderWasMade) {
    QTemporaryDir temp;
    const QString path = temp.path() + QStringLiteral("/new");
    EXPECT_TRUE(CreateDirectoryFullAccess(path));
    // Returns false for a folder that already exists.
    EXPECT_FALSE(CreateDirectoryFullAccess(path));  // exists already
    // Missing parents are not created, so this fails as well.
    EXPECT_FALSE(CreateDirectoryFullAccess(temp.path() + QStringLiteral("/missing/new")));
}

TEST(TDMPaths, FilesAreTheProgramFolderPlusTheirRelativePart) {
    TDM dm(QStringLiteral("/data/korvane/korvane"));
    dm.ExtrairDiretorio();
    // Message files are named M_ plus the ID; attachments A_, the ID, an underscore and the
    // original name.
    EXPECT_EQ(dm.MessageFile(12), u"/data/korvane/Messages/M_12.txt");
    EXPECT_EQ(dm.AttachmentFile(5, QStringLiteral("report.pdf")),
              u"/data/korvane/Attachments/A_5_report.pdf");
    EXPECT_EQ(dm.MensFile(), u"/data/korvane/cds_mens.cds");
    EXPECT_EQ(dm.AnexosFile(), u"/data/korvane/cds_anexos.cds");
}

}  // namespace
}  // namespace korvane::app
