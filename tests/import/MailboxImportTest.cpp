/*
 * Drives MailboxImport end to end against a temporary folder. A FakeHost stands in for the
 * dialogs, message boxes, status panels and event pump, and a SteppingClock makes every time check
 * see a second pass. A store::TDM holds the message and attachment tables that the engine fills.
 * Each test writes a mailbox, sets the host's answers and calls Open1Click, then checks the rows,
 * the message and attachment files written beside them, the host's reports and, through a second
 * TDM, what was saved. The suites cover splitting, start and stop, row contents, attachment naming
 * and failures, decoding threads, file modes, planted links, killed imports and the folder lock.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>
#include <csignal>
#include <functional>
#include <map>
#include <ostream>

#include "import/MailboxImport.h"
#include "store/UDM.h"
#include "mime/IdAttachmentFile.h"
#include "mime/IdDateParse.h"

// Let gtest print texts readably.
inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << AText.toStdString(); }

namespace korvane::importer {
namespace {

using testing::ElementsAre;

// Uses lstat so that a symbolic link reports its own mode, not its target's. Returns 0 for a
// missing entry. The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the
// file type, so a private regular file compares equal to 0600.
unsigned ModeOf(const QString& AName) {
    struct stat info {};
    if (::lstat(QFile::encodeName(AName).constData(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

// Records what the engine shows and answers as a test tells it.
class FakeHost : public ImportHost {
public:
    // Records each question. ConfirmAnswer stays false unless a test sets it, so the default
    // answer to the engine's "Exit now?" question is No and the import goes on.
    bool Confirm(const QString& AText) override {
        Confirmations << AText;
        return ConfirmAnswer;
    }
    // Records the dialog's settings and returns Choice: nullopt stands for a cancelled dialog, an
    // empty string for no file picked, and any other text for the mailbox path.
    std::optional<QString> ChooseMailbox(const OpenDialogSettings& ASettings) override {
        Dialogs.push_back(ASettings);
        return Choice;
    }
    void ShowMessage(const QString& AText) override { Messages << AText; }
    // Keeps the newest text of each panel for final checks, and every text in order for tests of
    // how progress moved.
    void SetStatusPanel(int APanel, const QString& AText) override {
        Panels[APanel] = AText;
        PanelHistory[APanel] << AText;
    }
    // Counts each call and runs OnEvents, the hook through which tests act in the middle of an
    // import: stopping it, starting a second one, planting links or killing the process.
    void ProcessPendingEvents() override {
        ++EventsProcessed;
        if (OnEvents) OnEvents();
    }
    void ShowOpenDB() override { ++OpenDBShown; }

    // The engine's error reports are the messages that begin with Erro, such as the Erro2 and
    // Erro3 texts checked below; everything else, such as Finished..., is left out.
    QStringList Errors() const {
        QStringList errors;
        for (const QString& message : Messages) {
            if (message.startsWith(QStringLiteral("Erro"))) errors << message;
        }
        return errors;
    }

    bool ConfirmAnswer = false;
    std::optional<QString> Choice;
    std::function<void()> OnEvents;
    QStringList Confirmations;
    std::vector<OpenDialogSettings> Dialogs;
    QStringList Messages;
    std::map<int, QString> Panels;
    std::map<int, QStringList> PanelHistory;
    int EventsProcessed = 0;
    int OpenDBShown = 0;
};

// Every reading is a second later than the one before: pending events are always due.
class SteppingClock : public Clock {
public:
    qint64 NowMs() const override { return FNow += 1000; }

private:
    // mutable lets the const NowMs advance the reading: the first call returns 1000, the next
    // 2000, and so on.
    mutable qint64 FNow = 0;
};

// The engine's decoding threads: none (each message decoded as it is collected) unless
// KORVANE_TEST_DECODE_THREADS says how many; the suite runs once each way.
int TestDecodeThreads() { return qEnvironmentVariableIntValue("KORVANE_TEST_DECODE_THREADS"); }

class MailboxImportTest : public testing::Test {
public:
    // Members are built in declaration order, not in the order of this list: folder, host, clock,
    // format, dm, engine. dm needs the folder's path and format's table locale, and engine needs
    // dm's tables, so that order must be kept if the fields are moved.
    MailboxImportTest()
        : format(QLocale(QLocale::English, QLocale::UnitedStates)),
          dm(folder.path(), format.TableLocale()),
          engine(dm.cds_mens, dm.cds_anexos, dm.Folder(), host, format, clock) {
        // UTC makes a Date header of 14:07:09 +0000 show as 2:07:09 PM on any machine; the
        // destructor undoes it for later tests.
        mime::SetLocalTimeZone(QTimeZone::utc());
        dm.StartUp();
        // One line between clock checks, together with the stepping clock, makes pending events
        // due on every line; the event counts in the tests below rest on this.
        engine.SetLinesPerClockCheck(1);
        engine.SetDecodeThreads(TestDecodeThreads());
    }
    ~MailboxImportTest() override { mime::SetLocalTimeZone(QTimeZone()); }

    // Truncates any earlier mailbox of the same name. The QFile closes when the function returns,
    // so the bytes are on disk before the engine opens the path. EXPECT is used because a function
    // that returns a value cannot use ASSERT.
    QString WriteMailbox(const QByteArray& ABytes,
                         const QString& AName = QStringLiteral("in.mbox")) {
        const QString path = folder.filePath(AName);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(ABytes);
        return path;
    }

    // Imports AMailbox, answering No to a confirmation.
    MailboxImport::Outcome Import(const QByteArray& AMailbox) {
        // With ConfirmAnswer false, a table that already has rows gets the answer No and the
        // import goes on to the dialog, which returns this path.
        host.Choice = WriteMailbox(AMailbox);
        return engine.Open1Click();
    }

    // <missing> tells an absent file from an empty one, since message 1 is often written empty.
    QByteArray MessageFile(int AMessage) const {
        QFile file(dm.MessageFile(AMessage));
        if (!file.open(QIODevice::ReadOnly)) return "<missing>";
        return file.readAll();
    }

    // Only visible rows count, so a filter on the message table changes the result.
    std::vector<int> RowIds() {
        std::vector<int> ids;
        const int field = dm.cds_mens.cds_mensID.Index();
        for (int row = 0; row < dm.cds_mens.RecordCount(); ++row) {
            ids.push_back(dm.cds_mens.IntegerAt(row, field));
        }
        return ids;
    }

    // The message table's row for message AId, field by field.
    QString Field(int AId, const char* AField) {
        // Looks the row up by its ID, not its position; <no row> shows up in a failed comparison
        // when the message got no row.
        const int id = dm.cds_mens.cds_mensID.Index();
        const int field = dm.cds_mens.FieldIndex(QString::fromLatin1(AField));
        for (int row = 0; row < dm.cds_mens.RecordCount(); ++row) {
            if (dm.cds_mens.IntegerAt(row, id) == AId) return dm.cds_mens.StringAt(row, field);
        }
        return QStringLiteral("<no row>");
    }

    // Every attachment row, hidden ones too, as "ID:arquivo".
    QStringList AttachmentRows() {
        // Switches the filter off to see every row, then restores the earlier state so that later
        // checks of the table's filter find it unchanged. Columns 0 and 1 hold the message ID and
        // the stored file name.
        QStringList rows;
        store::CdsAnexos& anexos = dm.cds_anexos;
        const bool filtered = anexos.Filtered();
        anexos.SetFiltered(false);
        for (int row = 0; row < anexos.RecordCount(); ++row) {
            rows << QStringLiteral("%1:%2")
                        .arg(anexos.IntegerAt(row, 0))
                        .arg(anexos.StringAt(row, 1));
        }
        anexos.SetFiltered(filtered);
        return rows;
    }

    // The fields are destroyed in reverse order, so engine goes before the tables it works on and
    // the temporary folder is removed last.
    QTemporaryDir folder;
    FakeHost host;
    SteppingClock clock;
    importer::LocaleFormat format;
    store::TDM dm;
    MailboxImport engine;
};

// ---------------------------------------------------------------------------------------------
// Splitting

struct SplitCase {
    // name labels the test and mailbox is the input. files maps message numbers to the exact CRLF
    // bytes expected in each message file, and rows lists the row IDs expected in table order.
    const char* name;
    QByteArray mailbox;
    std::map<int, QByteArray> files;
    std::vector<int> rows;
};

void PrintTo(const SplitCase& ACase, std::ostream* AOut) { *AOut << ACase.name; }

// 2500 empty lines, far more than any block size used below, for the case where a run of empty
// lines must not end the reading.
const QByteArray kManyEmptyLines(2500, '\n');

// A separator is a line that starts with From and a space. The lines before the first separator
// form message 1, so a mailbox that starts with a separator leaves message 1 as an empty file
// without a row, and its first real message is number 2. Every line end becomes CRLF. A lone CR
// ends no line and is dropped, and byte 0x1A is kept as data.
const SplitCase kSplitCases[] = {
    {"TwoMessagesAreNumberedTwoAndThree",
     "From a@x Mon\nSubject: one\n\nbody 1\nFrom b@x Tue\nSubject: two\n\nbody 2\n",
     {{1, ""},
      {2, "From a@x Mon\r\nSubject: one\r\n\r\nbody 1\r\n"},
      {3, "From b@x Tue\r\nSubject: two\r\n\r\nbody 2\r\n"}},
     {2, 3}},
    {"MailboxWithoutSeparatorIsOneMessage",
     "Subject: alone\n\nbody\n",
     {{1, "Subject: alone\r\n\r\nbody\r\n"}},
     {1}},
    {"LinesBeforeTheFirstSeparatorAreAMessage",
     "Subject: junk\n\nFrom a@x\nSubject: real\n",
     {{1, "Subject: junk\r\n\r\n"}, {2, "From a@x\r\nSubject: real\r\n"}},
     {1, 2}},
    {"FromInOtherFormsIsNoSeparator",
     "From a@x\nFrom: a@x\nSubject: s\n\nfrom here\n From there\n>From elsewhere\nFromage\n",
     {{1, ""},
      {2,
       "From a@x\r\nFrom: a@x\r\nSubject: s\r\n\r\nfrom here\r\n From there\r\n"
       ">From elsewhere\r\nFromage\r\n"}},
     {2}},
    {"CrOnlyLineEndsAreOneLine",
     "From a@x\rSubject: s\r\rbody\r",
     {{1, ""}, {2, "From a@xSubject: sbody\r\n"}},
     {2}},
    {"Byte1AIsDataAndReadingGoesOn",
     QByteArray("From a@x\nSubject: one\n\na") + '\x1a' + "b\nFrom b@x\nSubject: two\n",
     {{1, ""},
      {2, QByteArray("From a@x\r\nSubject: one\r\n\r\na") + '\x1a' + "b\r\n"},
      {3, "From b@x\r\nSubject: two\r\n"}},
     {2, 3}},
    {"ThousandsOfEmptyLinesDoNotEndTheReading",
     "From a@x\nSubject: one\n" + kManyEmptyLines + "From b@x\nSubject: two\n",
     {{2, "From a@x\r\nSubject: one\r\n" + QByteArray(2500, '\r').replace("\r", "\r\n")},
      {3, "From b@x\r\nSubject: two\r\n"}},
     {2, 3}},
    {"EmptyMailboxWritesOneEmptyFile", "", {{1, ""}}, {}},
};

// Each case runs with every read block size below, down to single bytes, so separators and line
// ends that are split across reads must give the same files.
class MailboxSplitting : public testing::TestWithParam<std::tuple<SplitCase, int>> {};

// testing::Test leaves TestBody pure virtual; an empty one lets the tests here create the fixture
// as a plain object, as the parameterized and thread tests do.
class SplittingFixture : public MailboxImportTest {
public:
    void TestBody() override {}
};

TEST_P(MailboxSplitting, StoresEachMessageUnderItsNumber) {
    const auto& [splitCase, blockSize] = GetParam();
    SplittingFixture t;
    t.engine.SetReadBlockSize(blockSize);
    ASSERT_EQ(t.Import(splitCase.mailbox), MailboxImport::Outcome::Finished);
    for (const auto& [number, content] : splitCase.files) {
        EXPECT_EQ(t.MessageFile(number), content) << "message file " << number;
    }
    EXPECT_EQ(t.RowIds(), splitCase.rows);
    // The highest expected file number must equal the engine's counter, and no file may follow it;
    // for the empty mailbox that number is 1.
    const int last = splitCase.files.rbegin()->first;
    EXPECT_EQ(t.engine.MessageCounter(), last);
    EXPECT_FALSE(QFile::exists(t.dm.MessageFile(last + 1)));
    EXPECT_TRUE(t.host.Errors().isEmpty()) << qPrintable(t.host.Errors().join(u'\n'));
    // Finished... is the last message for every case, the empty mailbox included.
    EXPECT_EQ(t.host.Messages.last(), QStringLiteral("Finished..."));
}

INSTANTIATE_TEST_SUITE_P(Cases, MailboxSplitting,
                         testing::Combine(testing::ValuesIn(kSplitCases),
                                          testing::Values(1, 2, 3, 64, 4096)),
                         [](const testing::TestParamInfo<std::tuple<SplitCase, int>>& AInfo) {
                             return std::string(std::get<0>(AInfo.param).name) + "_Block" +
                                    std::to_string(std::get<1>(AInfo.param));
                         });

// ---------------------------------------------------------------------------------------------
// Start, confirmation, cancel, stop

TEST_F(MailboxImportTest, FinishedImportSavesReloadsAndReports) {
    ASSERT_EQ(Import("From a@x\nSubject: one\n\nbody\n"), MailboxImport::Outcome::Finished);
    EXPECT_EQ(host.Dialogs.size(), 1u);
    EXPECT_EQ(host.Dialogs[0].DefaultExt, QStringLiteral(".mbox"));
    EXPECT_EQ(host.Dialogs[0].Title, QStringLiteral("Open File Mbox"));
    EXPECT_EQ(host.Dialogs[0].InitialDir, QStringLiteral("C:\\\\Meus Documentos\\\\"));
    // In the text each backslash is doubled. C: (2 characters), two backslashes, the 15-character
    // folder name and two more backslashes make 21.
    EXPECT_EQ(host.Dialogs[0].InitialDir.size(), 21);
    EXPECT_EQ(host.Dialogs[0].Filter, QStringLiteral("Mbox(*.Mbox)|*.mbox"));
    EXPECT_TRUE(host.Confirmations.isEmpty()) << "an empty table needs no confirmation";
    EXPECT_EQ(host.OpenDBShown, 1);
    EXPECT_THAT(host.Messages, ElementsAre(QStringLiteral("Finished...")));

    // What a new start of the program finds in the files.
    store::TDM again(folder.path(), format.TableLocale());
    // A second TDM on the same folder sees only what is in the table files, so this shows that the
    // import saved them.
    EXPECT_TRUE(again.StartUp());
    EXPECT_EQ(again.cds_mens.RecordCount(), 1);
    EXPECT_EQ(again.cds_mens.cds_mensassunto.AsString(), QStringLiteral("one"));
}

TEST_F(MailboxImportTest, YesToTheConfirmationChangesNothing) {
    ASSERT_EQ(Import("From a@x\nSubject: old\n"), MailboxImport::Outcome::Finished);
    host.ConfirmAnswer = true;
    host.Dialogs.clear();
    // Yes answers "Exit now?", so the import ends as Declined before any dialog, and the old row 2
    // with its subject stays.
    EXPECT_EQ(Import("From b@x\nSubject: new\n"), MailboxImport::Outcome::Declined);
    EXPECT_THAT(host.Confirmations,
                ElementsAre(QStringLiteral("ATTENTION: This process will generate a new e-mail "
                                           "database and delete the old one if any.  Exit now?")));
    EXPECT_TRUE(host.Dialogs.empty());
    EXPECT_EQ(RowIds(), std::vector<int>{2});
    EXPECT_EQ(Field(2, "assunto"), QStringLiteral("old"));
}

TEST_F(MailboxImportTest, NoThenCancelEmptiesTheTablesInMemoryOnly) {
    ASSERT_EQ(Import("From a@x\nSubject: old\n\nFrom b@x\nSubject: old2\n"),
              MailboxImport::Outcome::Finished);
    // No to the question, then a cancelled dialog. The outcome is Cancelled and both tables are
    // empty in memory (TotalRowCount ignores filters), yet the table files still hold the two
    // earlier rows, as a fresh TDM shows.
    host.Choice.reset();
    EXPECT_EQ(engine.Open1Click(), MailboxImport::Outcome::Cancelled);
    EXPECT_EQ(host.Confirmations.size(), 1);
    EXPECT_EQ(dm.cds_mens.TotalRowCount(), 0);
    EXPECT_EQ(dm.cds_anexos.TotalRowCount(), 0);

    store::TDM again(folder.path(), format.TableLocale());
    again.StartUp();
    EXPECT_EQ(again.cds_mens.TotalRowCount(), 2);
}

TEST_F(MailboxImportTest, TableFilteredToNothingStillAsksAndEmptiesEverything) {
    ASSERT_EQ(Import("From a@x\nSubject: old\n"), MailboxImport::Outcome::Finished);
    // The question is asked when the table holds rows at all, not only visible ones: here the
    // filter hides the only row. The filter and its text survive the emptying.
    dm.cds_mens.SetFilter(QStringLiteral("ID = 999"));
    dm.cds_mens.SetFiltered(true);
    ASSERT_EQ(dm.cds_mens.RecordCount(), 0);
    host.Choice.reset();
    EXPECT_EQ(engine.Open1Click(), MailboxImport::Outcome::Cancelled);
    EXPECT_EQ(host.Confirmations.size(), 1);
    EXPECT_EQ(dm.cds_mens.TotalRowCount(), 0);
    EXPECT_EQ(dm.cds_mens.Filter(), QStringLiteral("ID = 999")) << "the filter stays";
    EXPECT_TRUE(dm.cds_mens.Filtered());
}

TEST_F(MailboxImportTest, StaleAttachmentRowsGoEvenWhenTheMessageTableIsEmpty) {
    // An attachment row with no message rows asks nothing, yet the import still leaves no
    // attachment row from before.
    dm.cds_anexos.Append();
    dm.cds_anexos.cds_anexosID.SetAsInteger(2);
    dm.cds_anexos.cds_anexosarquivo.SetAsString(QStringLiteral("old.pdf"));
    dm.cds_anexos.Post();
    ASSERT_EQ(Import("From a@x\nSubject: new\n"), MailboxImport::Outcome::Finished);
    EXPECT_TRUE(host.Confirmations.isEmpty());
    EXPECT_TRUE(AttachmentRows().isEmpty());
}

TEST_F(MailboxImportTest, StopDiscardsTheMessageBeingCollected) {
    // The counter reaches 2 when the second separator stores message 2. The stop requested in the
    // events that follow drops message 3 while it is being collected, so it gets neither file nor
    // row, and the import still ends as Finished, shown once and saved.
    host.OnEvents = [&] {
        if (engine.MessageCounter() == 2) engine.RequestStop();
    };
    ASSERT_EQ(Import("From a@x\nSubject: one\n\nFrom b@x\nSubject: two\n\nFrom c@x\nSubject: 3\n"),
              MailboxImport::Outcome::Finished);
    EXPECT_TRUE(engine.StopRequested());
    EXPECT_EQ(RowIds(), std::vector<int>{2});
    EXPECT_FALSE(QFile::exists(dm.MessageFile(3)));
    EXPECT_EQ(host.Messages.last(), QStringLiteral("Finished..."));
    EXPECT_EQ(host.OpenDBShown, 1);
    store::TDM again(folder.path(), format.TableLocale());
    again.StartUp();
    EXPECT_EQ(again.cds_mens.TotalRowCount(), 1) << "the tables were saved";
}

TEST_F(MailboxImportTest, StopTakesEffectAfterTheLineReadInThatPass) {
    // Events run before each line; a stop there still lets that line be read and handled.
    engine.SetDecodeThreads(0);  // events counted line by line, none from decoding threads
    int calls = 0;
    host.OnEvents = [&] {
        if (++calls == 3) engine.RequestStop();  // before the third line, a separator
    };
    ASSERT_EQ(Import("From a@x\nSubject: one\nFrom b@x\nSubject: two\n"),
              MailboxImport::Outcome::Finished);
    EXPECT_EQ(RowIds(), std::vector<int>{2});
    EXPECT_EQ(engine.MessageCounter(), 2);
}

TEST_F(MailboxImportTest, SecondImportIsRefusedWhileOneRuns) {
    std::optional<MailboxImport::Outcome> inner;
    // OnEvents calls Open1Click while the outer import is reading. The inner call returns Busy
    // without showing a dialog, and the outer import finishes and clears Running.
    host.OnEvents = [&] {
        if (!inner) inner = engine.Open1Click();
    };
    ASSERT_EQ(Import("From a@x\nSubject: one\n"), MailboxImport::Outcome::Finished);
    ASSERT_TRUE(inner.has_value());
    EXPECT_EQ(*inner, MailboxImport::Outcome::Busy);
    EXPECT_FALSE(engine.Running());
    EXPECT_EQ(host.Dialogs.size(), 1u);
}

TEST_F(MailboxImportTest, MissingMailboxRaisesBeforeReadingAndReportsNothing) {
    // The path names no file. Open1Click throws MailboxOpenError with nothing shown, leaves
    // Running false and writes no table file in the fresh folder.
    host.Choice = folder.filePath(QStringLiteral("nowhere.mbox"));
    EXPECT_THROW(engine.Open1Click(), MailboxOpenError);
    EXPECT_TRUE(host.Messages.isEmpty());
    EXPECT_FALSE(engine.Running());
    EXPECT_FALSE(QFile::exists(dm.MensFile()));
}

TEST_F(MailboxImportTest, EmptyChoiceAsksToSelectAndThenFailsToOpen) {
    // An empty path first shows Please select Mbox file and then fails to open, like a missing
    // file; the mailbox size stays 0.
    host.Choice = QString();
    EXPECT_THROW(engine.Open1Click(), MailboxOpenError);
    EXPECT_THAT(host.Messages, ElementsAre(QStringLiteral("Please select Mbox file")));
    EXPECT_EQ(engine.MailboxSizeKb(), 0);
}

TEST_F(MailboxImportTest, PendingEventsRunWhileReading) {
    engine.SetDecodeThreads(0);  // events counted line by line, none from decoding threads
    ASSERT_EQ(Import("From a@x\nSubject: one\n\nbody\n"), MailboxImport::Outcome::Finished);
    // Four lines and two registrations (the empty message returns before that point).
    EXPECT_EQ(host.EventsProcessed, 5);
}

// ---------------------------------------------------------------------------------------------
// Registration

TEST_F(MailboxImportTest, RowHoldsTheDecodedFields) {
    ASSERT_EQ(Import("From x Mon\n"
                     "From: \"Ann Example\" <ann@example.com>\n"
                     "To: Bob <bob@example.com>, carol@example.com\n"
                     "Subject: =?UTF-8?B?T2zDoSBtdW5kbw==?=\n"
                     "Date: Tue, 5 Mar 2024 14:07:09 +0000\n"
                     "\n"
                     "hello\n"),
              MailboxImport::Outcome::Finished);
    // From keeps only the address, the subject's encoded word is decoded, and the To text is
    // stored as written. The date shows in US form in UTC. Size and the attachment flag are 0 for
    // a small plain message, and the decoded subject also reaches the subject panel.
    EXPECT_EQ(Field(2, "From"), QStringLiteral("ann@example.com"));
    EXPECT_EQ(Field(2, "assunto"), QStringLiteral(u"Olá mundo"));
    EXPECT_EQ(Field(2, "para"), QStringLiteral("Bob <bob@example.com>, carol@example.com"));
    EXPECT_EQ(Field(2, "dataenvio"), QStringLiteral("3/5/2024 2:07:09 PM"));
    EXPECT_EQ(Field(2, "tamanho"), QStringLiteral("0"));
    EXPECT_EQ(Field(2, "anexo"), QStringLiteral("0"));
    EXPECT_EQ(host.Panels[kPanelSubject], QStringLiteral(u"Olá mundo"));
}

TEST_F(MailboxImportTest, DateAtMidnightOrMissingShowsTheDateOnly) {
    ASSERT_EQ(Import("From x\nSubject: a\nDate: Tue, 5 Mar 2024 00:00:00 +0000\n\n"
                     "From y\nSubject: b\n\n"),
              MailboxImport::Outcome::Finished);
    // A midnight date shows the date alone, and a message without a Date header is stored as day
    // zero, 12/30/1899.
    EXPECT_EQ(Field(2, "dataenvio"), QStringLiteral("3/5/2024"));
    EXPECT_EQ(Field(3, "dataenvio"), QStringLiteral("12/30/1899"));
}

TEST_F(MailboxImportTest, RecipientsAreCutTo255Characters) {
    QByteArray to = "To: ";
    // Each address with its comma and space takes 19 characters for users 0 to 9 and 20 for users
    // 10 to 39, 790 in all, so the stored text is cut to its first 255 characters.
    for (int i = 0; i < 40; ++i)
        to += QByteArray("user") + QByteArray::number(i) + "@example.com, ";
    ASSERT_EQ(Import("From x\n" + to + "\nSubject: many\n\n"), MailboxImport::Outcome::Finished);
    const QString para = Field(2, "para");
    EXPECT_EQ(para.size(), 255);
    EXPECT_TRUE(para.startsWith(QStringLiteral("user0@example.com, user1@example.com")));
}

// A message whose file is exactly ABytes long.
QByteArray MessageOfSize(const QByteArray& ASeparator, qsizetype ABytes) {
    // Every line gains a byte when its LF becomes CRLF, so the three head lines add 3, and each
    // body line of n x's takes n + 2 bytes in the file. Lines stay at most 998 characters plus the
    // line end. For From a and 1023 bytes: the head is 22 bytes, 25 in the file, which leaves 998,
    // filled by one line of 996 x's.
    QByteArray head = ASeparator + "\nSubject: size\n\n";
    const qsizetype fileHead = head.size() + 3;  // three lines, each one byte longer
    QByteArray message = head;
    qsizetype left = ABytes - fileHead;
    while (left > 0) {
        const qsizetype line = std::min<qsizetype>(left - 2, 998);
        message += QByteArray(std::max<qsizetype>(line, 0), 'x') + '\n';
        left -= std::max<qsizetype>(line, 0) + 2;
    }
    return message;
}

TEST_F(MailboxImportTest, SizeIsTheMessageFileInWholeKilobytes) {
    const QByteArray mailbox = MessageOfSize("From a", 1023) + MessageOfSize("From b", 1234567);
    ASSERT_EQ(Import(mailbox), MailboxImport::Outcome::Finished);
    ASSERT_EQ(QFileInfo(dm.MessageFile(2)).size(), 1023);
    ASSERT_EQ(QFileInfo(dm.MessageFile(3)).size(), 1234567);
    // Size is in whole kilobytes, rounded down: 1023 bytes is 0, and 1234567 bytes is 1205,
    // written with the US separator. The first Processed size panel reads 0 Kb.
    EXPECT_EQ(Field(2, "tamanho"), QStringLiteral("0"));
    EXPECT_EQ(Field(3, "tamanho"), QStringLiteral("1,205"));
    EXPECT_EQ(engine.ProcessedKb(), 1205);
    EXPECT_EQ(host.PanelHistory[kPanelProcessedSize].first(),
              QStringLiteral("Processed size 0 Kb"));
}

TEST_F(MailboxImportTest, ProgressCountsBytesAndAFinishedImportShowsAllDone) {
    // Messages under one kilobyte each: counting whole kilobytes per message added nothing.
    QByteArray mailbox;
    for (int i = 0; i < 40; ++i) mailbox += "From s" + QByteArray::number(i) + "\nSubject: s\n\nhi\n";
    const QByteArray big = MessageOfSize("From big", 3000);
    mailbox = big + mailbox;
    ASSERT_GT(mailbox.size(), 3 * 1024);
    // The Kb panels show mailbox bytes divided by 1024, rounded down, and ProcessedBytes must end
    // equal to the whole mailbox.
    const qint64 sizeKb = mailbox.size() / 1024;
    for (int run = 0; run < 2; ++run) {
        host.PanelHistory.clear();
        ASSERT_EQ(Import(mailbox), MailboxImport::Outcome::Finished);
        EXPECT_EQ(engine.ProcessedBytes(), mailbox.size());
        EXPECT_EQ(host.Panels[kPanelPercent], QStringLiteral("100% Processed")) << "run " << run;
        EXPECT_EQ(host.Panels[kPanelRemainingSize], QStringLiteral("Remaining size 0 Kb"));
        EXPECT_EQ(host.Panels[kPanelProcessedSize],
                  QStringLiteral("Processed size %1 Kb").arg(sizeKb));
        EXPECT_EQ(host.Panels[kPanelFullSize], QStringLiteral("Full size %1 Kb").arg(sizeKb));
        const QStringList& percents = host.PanelHistory[kPanelPercent];
        ASSERT_GE(percents.size(), 40);
        // The first percent is the big message's share alone, big.size() * 100 / mailbox.size() in
        // integer division, and the middle of the history must differ from it.
        EXPECT_EQ(percents.first(),
                  QStringLiteral("%1% Processed").arg(big.size() * 100 / mailbox.size()))
            << "the first message alone";
        EXPECT_NE(percents[percents.size() / 2], percents.first()) << "small messages count too";
    }
    // The first import uses numbers 1 to 42: the empty message 1 and 41 real ones. The second goes
    // on with an empty 43, so its big message is 44.
    EXPECT_EQ(RowIds().front(), 44) << "numbering goes on after the first import";
}

TEST_F(MailboxImportTest, StoppedImportShowsWhatIsLeft) {
    host.OnEvents = [&] {
        if (engine.MessageCounter() == 3) engine.RequestStop();
    };
    // Message 3 is numbered when the separator of the last one is read: the stop comes then.
    const QByteArray two = MessageOfSize("From a", 3000) + MessageOfSize("From b", 3000);
    const QByteArray mailbox = two + MessageOfSize("From c", 3000);
    ASSERT_EQ(Import(mailbox), MailboxImport::Outcome::Finished);
    // Message 3 is stored when the separator of From c is read, and the stop in the events that
    // follow drops From c. Processed bytes are the mailbox bytes of messages 2 and 3, the percent
    // is their integer share, and the remaining kilobytes are rounded up, (bytes left + 1023) /
    // 1024.
    EXPECT_EQ(engine.ProcessedBytes(), two.size()) << "messages 2 and 3";
    EXPECT_EQ(host.Panels[kPanelPercent],
              QStringLiteral("%1% Processed").arg(two.size() * 100 / mailbox.size()));
    EXPECT_EQ(host.Panels[kPanelRemainingSize],
              QStringLiteral("Remaining size %1 Kb").arg((mailbox.size() - two.size() + 1023) / 1024));
}

TEST_F(MailboxImportTest, MailboxBelowOneKilobyteShowsHundredPercent) {
    // A mailbox under one kilobyte has a size of 0 Kb, yet the percent still ends at 100 with no
    // error reported.
    ASSERT_EQ(Import("From a\nSubject: tiny\n\nhi\n"), MailboxImport::Outcome::Finished);
    EXPECT_EQ(engine.MailboxSizeKb(), 0);
    EXPECT_EQ(host.Panels[kPanelPercent], QStringLiteral("100% Processed"));
    EXPECT_TRUE(host.Errors().isEmpty());
    EXPECT_EQ(RowIds(), std::vector<int>{2});
}

TEST_F(MailboxImportTest, EmptyLineListUsesUpANumberAndAddsNoRow) {
    // Storing an empty list takes number 1, shows it on the Messages panel and writes an empty
    // file, but adds no row.
    engine.StoreMessage(MessageLines());
    EXPECT_EQ(engine.MessageCounter(), 1);
    EXPECT_EQ(host.Panels[kPanelMessages], QStringLiteral("Messages: 1"));
    EXPECT_EQ(MessageFile(1), QByteArray(""));
    EXPECT_EQ(dm.cds_mens.TotalRowCount(), 0);
}

TEST_F(MailboxImportTest, FailedMessageFileIsReportedAndTheNextMessageStandsAlone) {
    // A folder in the way of message file 2.
    ASSERT_TRUE(QDir().mkpath(dm.MessageFile(2)));
    ASSERT_EQ(Import("From a\nSubject: one\n\nFrom b\nSubject: two\n\nbody two\n"),
              MailboxImport::Outcome::Finished);
    ASSERT_EQ(host.Errors().size(), 1);
    EXPECT_TRUE(host.Errors()[0].startsWith(QStringLiteral("Erro3: Cannot write file \"")))
        << qPrintable(host.Errors()[0]);
    EXPECT_EQ(RowIds(), std::vector<int>{3});
    EXPECT_EQ(Field(3, "assunto"), QStringLiteral("two"));
    EXPECT_EQ(MessageFile(3), QByteArray("From b\r\nSubject: two\r\n\r\nbody two\r\n"));
}

TEST_F(MailboxImportTest, FailureOfTheLastMessageStillSavesTheTables) {
    // Writing the last message fails, yet the tables are saved and reload with message 2's row.
    ASSERT_TRUE(QDir().mkpath(dm.MessageFile(3)));
    ASSERT_EQ(Import("From a\nSubject: one\n\nFrom b\nSubject: two\n"),
              MailboxImport::Outcome::Finished);
    EXPECT_EQ(host.Errors().size(), 1);
    EXPECT_EQ(host.Messages.last(), QStringLiteral("Finished..."));
    store::TDM again(folder.path(), format.TableLocale());
    again.StartUp();
    EXPECT_EQ(again.cds_mens.TotalRowCount(), 1);
}

// ---------------------------------------------------------------------------------------------
// Attachments

struct Attachment {
    QByteArray fileName;  // empty: no name at all
    QByteArray content;
};

// A multipart message with a text part and the attachments, base64-encoded.
QByteArray MessageWithAttachments(const QByteArray& ASeparator, const QByteArray& ASubject,
                                  const std::vector<Attachment>& AAttachments) {
    // Parts are separated by the boundary XX, and --XX-- closes the body; a nameless attachment
    // gets a disposition without a filename parameter.
    QByteArray message = ASeparator + "\nFrom: a@example.com\nSubject: " + ASubject +
                         "\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"XX\"\n\n"
                         "--XX\nContent-Type: text/plain\n\nSee attached.\n";
    for (const Attachment& attachment : AAttachments) {
        message += "--XX\nContent-Type: application/octet-stream\n";
        message += attachment.fileName.isEmpty() ? QByteArray("Content-Disposition: attachment\n")
                                                 : "Content-Disposition: attachment; filename=\"" +
                                                       attachment.fileName + "\"\n";
        message += "Content-Transfer-Encoding: base64\n\n" + attachment.content.toBase64() + "\n";
    }
    return message + "--XX--\n";
}

QByteArray ReadFile(const QString& AName) {
    QFile file(AName);
    // <missing> marks a file that cannot be opened.
    if (!file.open(QIODevice::ReadOnly)) return "<missing>";
    return file.readAll();
}

TEST_F(MailboxImportTest, AttachmentsAreSavedAndListedUnderTheirStoredNames) {
    // Nine bytes holding a NUL, 0xFF, CR LF and 0x1A, so the saved file must keep binary data
    // exactly, with no line end conversion.
    const QByteArray binary("\x00\x01\xff\r\n\x1a end", 9);
    ASSERT_EQ(Import(MessageWithAttachments("From a", "files",
                                            {{"report.pdf", "PDF"},
                                             {"README", "read me"},
                                             {"", "nameless 1"},
                                             {"", "nameless 2"},
                                             {"../../etc/passwd", "not a path"},
                                             {"a*b?.bin", binary},
                                             {"report.pdf", "second report"}}) +
                     MessageWithAttachments("From b", "none", {})),
              MailboxImport::Outcome::Finished);
    // Stored names: a name with an extension is kept and one without gets .png. No name becomes
    // sem.png, and a repeated name gets (2) before its extension. A path keeps only its last part,
    // and * and ? become underscores.
    EXPECT_EQ(AttachmentRows(),
              QStringList({QStringLiteral("2:report.pdf"), QStringLiteral("2:README.png"),
                           QStringLiteral("2:sem.png"), QStringLiteral("2:sem (2).png"),
                           QStringLiteral("2:passwd.png"), QStringLiteral("2:a_b_.bin"),
                           QStringLiteral("2:report (2).pdf")}));
    EXPECT_EQ(ReadFile(dm.AttachmentFile(2, QStringLiteral("report.pdf"))), QByteArray("PDF"));
    EXPECT_EQ(ReadFile(dm.AttachmentFile(2, QStringLiteral("README.png"))), QByteArray("read me"));
    EXPECT_EQ(ReadFile(dm.AttachmentFile(2, QStringLiteral("sem.png"))), QByteArray("nameless 1"));
    EXPECT_EQ(ReadFile(dm.AttachmentFile(2, QStringLiteral("sem (2).png"))),
              QByteArray("nameless 2"));
    EXPECT_EQ(ReadFile(dm.AttachmentFile(2, QStringLiteral("passwd.png"))),
              QByteArray("not a path"));
    EXPECT_EQ(ReadFile(dm.AttachmentFile(2, QStringLiteral("a_b_.bin"))), binary);
    EXPECT_EQ(ReadFile(dm.AttachmentFile(2, QStringLiteral("report (2).pdf"))),
              QByteArray("second report"));
    // The anexo flag is 1 for the message with attachments and 0 for the one without;
    // AttachmentMessageCounter counts messages, not files.
    EXPECT_EQ(Field(2, "anexo"), QStringLiteral("1"));
    EXPECT_EQ(Field(3, "anexo"), QStringLiteral("0"));
    EXPECT_EQ(engine.AttachmentMessageCounter(), 1) << "one message, however many attachments";
    EXPECT_EQ(host.Panels[kPanelAttachs], QStringLiteral("Attachs: 1"));
    EXPECT_TRUE(host.Errors().isEmpty()) << qPrintable(host.Errors().join(u'\n'));
    EXPECT_EQ(ModeOf(dm.AttachmentFile(2, QStringLiteral("a_b_.bin"))), 0600u) << "private";
}

TEST_F(MailboxImportTest, AttachmentTableEndsFilteredToTheLastMessageWithAttachments) {
    ASSERT_EQ(Import(MessageWithAttachments("From a", "one", {{"a.txt", "a"}}) +
                     MessageWithAttachments("From b", "two", {{"b.txt", "b"}, {"c.txt", "c"}}) +
                     MessageWithAttachments("From c", "three", {})),
              MailboxImport::Outcome::Finished);
    // The last message with attachments is From b, number 3, so the table ends filtered to ID = 3,
    // showing 2 of its 3 rows; From c has none and does not move the filter.
    EXPECT_EQ(dm.cds_anexos.Filter(), QStringLiteral("ID = 3"));
    EXPECT_TRUE(dm.cds_anexos.Filtered());
    EXPECT_EQ(dm.cds_anexos.RecordCount(), 2);
    EXPECT_EQ(dm.cds_anexos.TotalRowCount(), 3);
    EXPECT_EQ(engine.AttachmentMessageCounter(), 2);
}

TEST_F(MailboxImportTest, AttachmentRowOutsideAnImportSetsTheFilterAtOnce) {
    // Outside an import the filter is set as soon as the row is added, here to ID = 0.
    engine.AddAttachmentRow(QStringLiteral("x.pdf"));
    EXPECT_EQ(dm.cds_anexos.Filter(), QStringLiteral("ID = 0"));
    EXPECT_TRUE(dm.cds_anexos.Filtered());
}

TEST_F(MailboxImportTest, FailedAttachmentSaveReportsErro2AndSkipsTheRest) {
    // A folder in the way of the second attachment's file.
    ASSERT_TRUE(QDir().mkpath(dm.AttachmentFile(2, QStringLiteral("b.bin"))));
    ASSERT_EQ(
        Import(MessageWithAttachments(
            "From a", "files", {{"a.txt", "first"}, {"b.bin", "second"}, {"c.txt", "third"}})),
        MailboxImport::Outcome::Finished);
    // The second attachment's path is a directory. The report names the stored file A_2_b.bin and
    // gives the system's reason. The first attachment stays saved and listed, the third is neither
    // written nor listed, and the message keeps its attachment flag, with one error in the totals.
    EXPECT_THAT(host.Errors(), ElementsAre(QStringLiteral(
                                   "Erro2: Cannot save attachment \"A_2_b.bin\". Is a directory")));
    EXPECT_EQ(AttachmentRows(), QStringList{QStringLiteral("2:a.txt")});
    EXPECT_EQ(ReadFile(dm.AttachmentFile(2, QStringLiteral("a.txt"))), QByteArray("first"));
    EXPECT_FALSE(QFile::exists(dm.AttachmentFile(2, QStringLiteral("c.txt"))));
    EXPECT_EQ(Field(2, "anexo"), QStringLiteral("1"));
    EXPECT_EQ(engine.LastTotals().Errors, 1);
}

// Writes of more than a few bytes fail as on a full disk.
ssize_t FullDiskWrite(int AFd, const void* AData, size_t ALength) {
    // Fails every write over 1000 bytes with ENOSPC and passes smaller ones to write, so only the
    // 200000-byte attachment meets a full disk.
    if (ALength > 1000) {
        errno = ENOSPC;
        return -1;
    }
    return ::write(AFd, AData, ALength);
}

TEST_F(MailboxImportTest, AttachmentThatDoesNotFitKeepsTheMessageAndNamesItsCause) {
    mime::SetTempFileWriteFunction(&FullDiskWrite);
    const MailboxImport::Outcome outcome = Import(
        MessageWithAttachments("From a", "full", {{"a.txt", "small"},
                                                  {"big.bin", QByteArray(200000, 'x')},
                                                  {"c.txt", "after"}}) +
        MessageWithAttachments("From b", "next", {{"d.txt", "fits"}}));
    // Removed before any assertion, since a failing ASSERT returns at once and would otherwise
    // leave it installed for later tests.
    mime::SetTempFileWriteFunction(nullptr);
    ASSERT_EQ(outcome, MailboxImport::Outcome::Finished);
    // Only big.bin fails. a.txt before it is kept and c.txt after it is skipped. The message keeps
    // its row and flag, and message 3's d.txt is saved normally.
    EXPECT_THAT(host.Errors(), ElementsAre(QStringLiteral(
                                   "Erro2: Cannot save attachment \"A_2_big.bin\". No space left "
                                   "on device")));
    EXPECT_EQ(RowIds(), (std::vector<int>{2, 3})) << "the message keeps its row";
    EXPECT_EQ(Field(2, "assunto"), QStringLiteral("full"));
    EXPECT_EQ(Field(2, "anexo"), QStringLiteral("1"));
    EXPECT_EQ(AttachmentRows(), (QStringList{QStringLiteral("2:a.txt"), QStringLiteral("3:d.txt")}));
    EXPECT_FALSE(QFile::exists(dm.AttachmentFile(2, QStringLiteral("big.bin"))));
    EXPECT_EQ(engine.LastTotals().Errors, 1);
}

TEST_F(MailboxImportTest, FailedMessageFileLeavesItsDecodedMessageUnregistered) {
    // Message 2 is decoded while its file is written; the failed write must still keep its
    // attachments, its subject and its row out, and leave message 3 whole.
    ASSERT_TRUE(QDir().mkpath(dm.MessageFile(2)));
    ASSERT_EQ(Import(MessageWithAttachments("From a", "lost", {{"a.txt", "first"}}) +
                     MessageWithAttachments("From b", "kept", {{"b.txt", "second"}})),
              MailboxImport::Outcome::Finished);
    ASSERT_EQ(host.Errors().size(), 1);
    EXPECT_TRUE(host.Errors()[0].startsWith(QStringLiteral("Erro3: Cannot write file \"")))
        << qPrintable(host.Errors()[0]);
    EXPECT_FALSE(QFile::exists(dm.AttachmentFile(2, QStringLiteral("a.txt"))));
    EXPECT_EQ(AttachmentRows(), QStringList{QStringLiteral("3:b.txt")});
    EXPECT_EQ(RowIds(), std::vector<int>{3});
    EXPECT_FALSE(host.PanelHistory[kPanelSubject].contains(QStringLiteral("lost")));
    EXPECT_EQ(engine.AttachmentMessageCounter(), 1);
    EXPECT_EQ(ReadFile(dm.AttachmentFile(3, QStringLiteral("b.txt"))), QByteArray("second"));
}

TEST_F(MailboxImportTest, StopRightAfterAMessageLeavesItsFileComplete) {
    // The stop comes in the events of message 2's registration: its file must be whole when the
    // import ends, and no later file may appear.
    QByteArray body;
    // Each body line is 45 bytes, so the body is 900000 bytes.
    for (int i = 0; i < 20000; ++i) body += "a line of the body that makes the file large\n";
    host.OnEvents = [&] {
        if (engine.MessageCounter() == 2) engine.RequestStop();
    };
    ASSERT_EQ(Import("From a\nSubject: big\n\n" + body + "From b\nSubject: next\n\n"),
              MailboxImport::Outcome::Finished);
    // Every LF becomes CRLF; the head's own CRLFs, turned into CR CR LF by that replacement, are
    // then put back.
    QByteArray expected = "From a\r\nSubject: big\r\n\r\n" + body;
    expected.replace("\n", "\r\n");
    expected.replace("\r\r\n", "\r\n");
    EXPECT_EQ(MessageFile(2), expected);
    EXPECT_FALSE(QFile::exists(dm.MessageFile(3)));
    EXPECT_EQ(RowIds(), std::vector<int>{2});
}

TEST_F(MailboxImportTest, UuencodedAttachmentWithAPathIsStoredUnderItsLastPart) {
    ASSERT_EQ(Import("From a\nSubject: uu\n\nHere it is:\n\nbegin 644 ../secret/hi.txt\n"
                     "#:&D*\n`\nend\n"),
              MailboxImport::Outcome::Finished);
    // The begin line carries a path; the attachment is stored and listed under its last part,
    // hi.txt, and holds the decoded bytes.
    EXPECT_EQ(AttachmentRows(), QStringList{QStringLiteral("2:hi.txt")});
    EXPECT_EQ(ReadFile(dm.AttachmentFile(2, QStringLiteral("hi.txt"))), QByteArray("hi\n"));
}

// ---------------------------------------------------------------------------------------------
// Decoding threads

// A mailbox of many kinds of messages: plain, attachments (clashing and nameless names, empty
// and large ones), encoded words, uuencoded blocks, one attachment whose save fails.
QByteArray VariedMailbox(int AMessages) {
    // Message i gets number i + 2. Kind by i % 5: 0 is plain with an encoded subject and a date. 1
    // has four attachments: a repeated a.txt, a nameless empty one and a big.bin of 70000 + i
    // bytes. 2 holds a uuencoded block, and 3 has an attachment whose path the test blocks. 4 has
    // a 300-character subject over a 5000-byte body.
    QByteArray mailbox;
    for (int i = 0; i < AMessages; ++i) {
        const QByteArray separator = "From sender" + QByteArray::number(i) + "@x Mon";
        switch (i % 5) {
            case 0:
                mailbox += separator + "\nFrom: \"Ann " + QByteArray::number(i) +
                           "\" <ann@example.com>\nTo: b@example.com, \"C\" <c@example.com>\n"
                           "Subject: =?UTF-8?B?w6kgbWVzc2FnZQ==?= " + QByteArray::number(i) +
                           "\nDate: Tue, 5 Mar 2024 14:07:09 +0000\n\nplain body\n\n";
                break;
            case 1:
                mailbox += MessageWithAttachments(
                    separator, "files " + QByteArray::number(i),
                    {{"a.txt", "first " + QByteArray::number(i)},
                     {"a.txt", "clash"},
                     {"", ""},
                     {"big.bin", QByteArray(70000 + i, static_cast<char>('a' + i % 26))}});
                break;
            case 2:
                mailbox += separator + "\nSubject: uu\n\nHere:\n\nbegin 644 hi.txt\n#:&D*\n`\nend\n";
                break;
            case 3:
                // Its second attachment finds a folder in the way (made by the test).
                mailbox += MessageWithAttachments(separator, "broken",
                                                  {{"ok.txt", "saved"}, {"blocked.bin", "lost"},
                                                   {"after.txt", "skipped"}});
                break;
            default:
                mailbox += separator + "\nSubject: " + QByteArray(300, 'x') + "\n\n" +
                           QByteArray(5000, 'y') + "\n";
                break;
        }
    }
    return mailbox;
}

// Every file below AFolder with its bytes, by relative name.
std::map<QString, QByteArray> FilesBelow(const QString& AFolder) {
    // Reads only the Messages and Attachments folders, files only, keyed as folder/name.
    std::map<QString, QByteArray> files;
    const QDir root(AFolder);
    for (const QString& sub : {QStringLiteral("Messages"), QStringLiteral("Attachments")}) {
        const QDir dir(root.filePath(sub));
        for (const QString& name : dir.entryList(QDir::Files)) {
            files[sub + u'/' + name] = ReadFile(dir.filePath(name));
        }
    }
    return files;
}

// Every row of ATable, hidden ones too, field by field.
QStringList TableRows(store::Table& ATable) {
    // Joins each row's fields with |, with the filter switched off and then restored.
    const bool filtered = ATable.Filtered();
    ATable.SetFiltered(false);
    QStringList rows;
    for (int row = 0; row < ATable.RecordCount(); ++row) {
        QStringList fields;
        for (int field = 0; field < ATable.FieldCount(); ++field) {
            fields << ATable.StringAt(row, field);
        }
        rows << fields.join(u'|');
    }
    ATable.SetFiltered(filtered);
    return rows;
}

TEST(MailboxImportThreads, ThreadedImportMatchesTheOneWithoutThreads) {
    // The same 150-message mailbox goes through an engine without threads and through one with
    // three. Every result must match: the tables, the attachment filter, the reports in order, the
    // panels, the counters, and every file byte for byte.
    const QByteArray mailbox = VariedMailbox(150);
    SplittingFixture inline_;
    SplittingFixture threaded;
    inline_.engine.SetDecodeThreads(0);
    threaded.engine.SetDecodeThreads(3);
    for (SplittingFixture* run : {&inline_, &threaded}) {
        for (int i = 3; i < 150; i += 5) {
            // Message i + 2 (the first separator opens the empty message 1).
            ASSERT_TRUE(QDir().mkpath(run->dm.AttachmentFile(i + 2, QStringLiteral("blocked.bin"))));
        }
        run->engine.SetReadBlockSize(4096);
        ASSERT_EQ(run->Import(mailbox), MailboxImport::Outcome::Finished);
    }
    // 150 messages plus the empty message 1.
    EXPECT_EQ(threaded.engine.MessageCounter(), 151);
    EXPECT_EQ(threaded.RowIds().size(), 150u);
    EXPECT_EQ(TableRows(threaded.dm.cds_mens), TableRows(inline_.dm.cds_mens));
    EXPECT_EQ(TableRows(threaded.dm.cds_anexos), TableRows(inline_.dm.cds_anexos));
    EXPECT_EQ(threaded.dm.cds_anexos.Filter(), inline_.dm.cds_anexos.Filter());
    EXPECT_EQ(threaded.host.Messages, inline_.host.Messages) << "the same reports, in order";
    // Kind 3 falls at i = 3, 8, ..., 148: 30 messages with one blocked attachment each.
    EXPECT_EQ(threaded.host.Errors().size(), 30);
    EXPECT_EQ(threaded.host.Panels, inline_.host.Panels);
    EXPECT_EQ(threaded.engine.AttachmentMessageCounter(), inline_.engine.AttachmentMessageCounter());
    EXPECT_EQ(threaded.engine.ProcessedKb(), inline_.engine.ProcessedKb());
    EXPECT_EQ(threaded.engine.LastTotals().Attachments, inline_.engine.LastTotals().Attachments);

    const auto threadedFiles = FilesBelow(threaded.dm.dire());
    const auto inlineFiles = FilesBelow(inline_.dm.dire());
    EXPECT_EQ(threadedFiles.size(), inlineFiles.size());
    EXPECT_TRUE(threadedFiles == inlineFiles) << "every message and attachment file, byte for byte";
    // Message 3 is i = 1, a kind 1 message, whose big.bin holds 70000 + 1 bytes.
    EXPECT_EQ(threadedFiles.at(QStringLiteral("Attachments/A_3_big.bin")).size(), 70001);
}

TEST(MailboxImportThreads, StopKeepsEveryMessageReadInFullAndNothingAfter) {
    SplittingFixture t;
    // With two decoding threads, the stop comes once message 40 is stored. That leaves rows 2 to
    // 40 (39 of them) and no message file 41. It also leaves no a.txt for message 43, the kind 1
    // message at i = 41, and the saved tables hold the same 39 rows.
    t.engine.SetDecodeThreads(2);
    t.host.OnEvents = [&] {
        if (t.engine.MessageCounter() == 40) t.engine.RequestStop();
    };
    ASSERT_EQ(t.Import(VariedMailbox(100)), MailboxImport::Outcome::Finished);
    std::vector<int> expected;
    for (int n = 2; n <= t.engine.MessageCounter(); ++n) expected.push_back(n);
    EXPECT_EQ(t.engine.MessageCounter(), 40) << "the stop comes before the next line";
    EXPECT_EQ(t.RowIds(), expected) << "every message read in full gets its row";
    EXPECT_FALSE(QFile::exists(t.dm.MessageFile(41)));
    EXPECT_FALSE(QFile::exists(t.dm.AttachmentFile(43, QStringLiteral("a.txt"))));
    store::TDM again(t.folder.path(), t.format.TableLocale());
    again.StartUp();
    EXPECT_EQ(again.cds_mens.TotalRowCount(), 39) << "the tables were saved";
}


// ---------------------------------------------------------------------------------------------
// File safety and import integrity

// Every entry below AFolder (folders included), by relative name.
QStringList EntriesBelow(const QString& AFolder) {
    QStringList entries;
    // Hidden entries are included so that dot files such as .korvane-new- leftovers show up;
    // sorting makes lists comparable whatever the directory order.
    QDirIterator it(AFolder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) entries << QDir(AFolder).relativeFilePath(it.next());
    entries.sort();
    return entries;
}

// A temporary folder on another file system than ANear, or nothing: attachments decoded there
// are copied into place, not moved.
std::optional<QString> FolderOnAnotherFileSystem(const QString& ANear) {
    struct stat near {};
    struct stat shm {};
    // Uses /dev/shm only when it exists, is on a different device from ANear and is writable;
    // otherwise it returns nothing and the tests that need it skip.
    if (::stat(QFile::encodeName(ANear).constData(), &near) != 0 ||
        ::stat("/dev/shm", &shm) != 0 || near.st_dev == shm.st_dev ||
        ::access("/dev/shm", W_OK) != 0) {
        return std::nullopt;
    }
    return QStringLiteral("/dev/shm");
}

// Sets the process's umask for the lifetime of the object.
class UmaskScope {
public:
    // umask returns the mask it replaces, which the destructor sets back, so an ASSERT that leaves
    // the block early still restores it.
    explicit UmaskScope(mode_t AMask) : FBefore(::umask(AMask)) {}
    ~UmaskScope() { ::umask(FBefore); }

private:
    mode_t FBefore;
};

// Three messages, numbers 2 to 4 after the empty message 1, with three attachments between the
// first two.
const QByteArray kFilesMailbox =
    MessageWithAttachments("From a", "one", {{"a.txt", "first"}, {"b.bin", "second"}}) +
    MessageWithAttachments("From b", "two", {{"c.txt", "third"}}) +
    MessageWithAttachments("From c", "three", {});

struct ModeCase {
    const char* name;
    mode_t umask;
    // true sends temporary files to another file system, so attachments are copied into place
    // rather than moved.
    bool tempOnAnotherFileSystem;
};

void PrintTo(const ModeCase& ACase, std::ostream* AOut) { *AOut << ACase.name; }

const ModeCase kModeCases[] = {
    {"Umask022", 022, false},
    {"Umask077", 077, false},
    {"Umask022AttachmentsCopied", 022, true},
    {"Umask077AttachmentsCopied", 077, true},
};

class ImportFileModes : public MailboxImportTest, public testing::WithParamInterface<ModeCase> {};

TEST_P(ImportFileModes, EveryFileWrittenIsPrivate) {
    const ModeCase& c = GetParam();
    std::optional<QTemporaryDir> temp;
    if (c.tempOnAnotherFileSystem) {
        const std::optional<QString> other = FolderOnAnotherFileSystem(folder.path());
        if (!other) GTEST_SKIP() << "no second file system for temporary files";
        temp.emplace(*other + QStringLiteral("/korvane-test-XXXXXX"));
        engine.SetTempFolder(temp->path());
    }
    {
        const UmaskScope mask(c.umask);
        ASSERT_EQ(Import(kFilesMailbox), MailboxImport::Outcome::Finished);
    }
    ASSERT_EQ(AttachmentRows().size(), 3);
    int files = 0;
    for (const QString& entry : EntriesBelow(dm.dire())) {
        const QString path = folder.filePath(entry);
        if (QFileInfo(path).isDir() || entry == QStringLiteral("in.mbox")) continue;
        EXPECT_EQ(ModeOf(path), 0600u) << entry.toStdString();
        ++files;
    }
    // The files counted are the message files 1 to 4, the three attachments, the two table files
    // and the lock file; the mailbox the test wrote is skipped. Each must be 0600 under umask 022
    // as well as 077.
    EXPECT_EQ(files, 4 + 3 + 2 + 1) << "message files, attachments, tables, the lock file";
    if (temp) {
        EXPECT_TRUE(EntriesBelow(temp->path()).isEmpty()) << "the import cleaned up";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ImportFileModes, testing::ValuesIn(kModeCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.name); });

// The parameter picks whether decoded attachments are copied from another file system (true) or
// moved (false).
class PlantedLinks : public MailboxImportTest, public testing::WithParamInterface<bool> {};

// Links planted by somebody else where the import writes, while it runs: every one is replaced
// by the import's own file, and what it pointed at is left alone.
TEST_P(PlantedLinks, AreReplacedNeverFollowed) {
    std::optional<QTemporaryDir> temp;
    if (GetParam()) {
        const std::optional<QString> other = FolderOnAnotherFileSystem(folder.path());
        if (!other) GTEST_SKIP() << "no second file system for temporary files";
        temp.emplace(*other + QStringLiteral("/korvane-test-XXXXXX"));
        engine.SetTempFolder(temp->path());
    }
    QTemporaryDir elsewhere;
    // The link target lives outside the import's folder and must keep its text.
    const QString victim = elsewhere.filePath(QStringLiteral("victim"));
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("somebody's file");
    }
    const QStringList planted = {dm.MessageFile(2), dm.MessageFile(3),
                                 dm.AttachmentFile(2, QStringLiteral("a.txt")),
                                 dm.AttachmentFile(3, QStringLiteral("c.txt"))};
    // The table file is linked before the import starts; the message and attachment paths are
    // linked at the first events, once the import is running.
    ASSERT_TRUE(QFile::link(victim, dm.MensFile()));
    bool plantedYet = false;
    host.OnEvents = [&] {
        if (plantedYet) return;
        plantedYet = true;
        for (const QString& path : planted) ASSERT_TRUE(QFile::link(victim, path));
    };
    ASSERT_EQ(Import(kFilesMailbox), MailboxImport::Outcome::Finished);
    ASSERT_TRUE(plantedYet);
    EXPECT_TRUE(host.Errors().isEmpty()) << host.Errors().join(u'\n').toStdString();
    EXPECT_EQ(ReadFile(victim), QByteArray("somebody's file"));
    // Every planted path, the table file included, must end as a regular file of mode 0600 holding
    // the import's own data.
    for (const QString& path : planted + QStringList{dm.MensFile()}) {
        EXPECT_FALSE(QFileInfo(path).isSymLink()) << path.toStdString();
        EXPECT_EQ(ModeOf(path), 0600u) << path.toStdString();
    }
    EXPECT_EQ(ReadFile(dm.AttachmentFile(2, QStringLiteral("a.txt"))), QByteArray("first"));
    EXPECT_EQ(MessageFile(3).left(8), QByteArray("From b\r\n"));
    // Numbers 2 to 4, since the empty message 1 takes no row.
    EXPECT_EQ(RowIds(), (std::vector<int>{2, 3, 4}));
}

INSTANTIATE_TEST_SUITE_P(Attachments, PlantedLinks, testing::Values(false, true),
                         [](const auto& AInfo) {
                             return std::string(AInfo.param ? "Copied" : "Moved");
                         });

TEST_F(MailboxImportTest, ImportReplacesTheOldFilesAndOnlyThose) {
    ASSERT_EQ(Import(kFilesMailbox), MailboxImport::Outcome::Finished);
    const QStringList others = {QStringLiteral("Messages/notes.txt"),
                                QStringLiteral("Attachments/B_1_x.txt"),
                                QStringLiteral("WorkMessage/mensagem_8.html"),
                                QStringLiteral("mine.txt")};
    // The files in this second list must be gone after the next import, while those in others stay
    // untouched.
    for (const QString& name : others + QStringList{QStringLiteral("WorkMessage/mensagem_5.html"),
                                                    QStringLiteral("Attachments/A_99_old.pdf"),
                                                    QStringLiteral("Messages/M_77.txt"),
                                                    QStringLiteral("Messages/.korvane-new-1-2"),
                                                    QStringLiteral(".korvane-new-9-9")}) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
    }
    ASSERT_EQ(Import(MessageWithAttachments("From z", "new", {{"z.txt", "z"}})),
              MailboxImport::Outcome::Finished);
    // The second import numbers on from 4: the empty message 5, then message 6 with z.txt.
    QStringList expected = others + QStringList{
        QStringLiteral("Attachments"), QStringLiteral("Messages"), QStringLiteral("WorkMessage"),
        QStringLiteral("Messages/M_5.txt"), QStringLiteral("Messages/M_6.txt"),
        QStringLiteral("Attachments/A_6_z.txt"), QStringLiteral("cds_mens.cds"),
        QStringLiteral("cds_anexos.cds"), QStringLiteral("import.lock"), QStringLiteral("in.mbox")};
    expected.sort();
    EXPECT_EQ(EntriesBelow(folder.path()), expected);
}

TEST_F(MailboxImportTest, CancelledImportKeepsTheOldFiles) {
    ASSERT_EQ(Import(kFilesMailbox), MailboxImport::Outcome::Finished);
    const QStringList before = EntriesBelow(folder.path());
    // Cancelling at the dialog changes no file in the folder, and the table files still load the
    // three old rows.
    host.Choice = std::nullopt;
    ASSERT_EQ(engine.Open1Click(), MailboxImport::Outcome::Cancelled);
    EXPECT_EQ(EntriesBelow(folder.path()), before);
    store::TDM again(folder.path(), format.TableLocale());
    again.StartUp();
    EXPECT_EQ(again.cds_mens.TotalRowCount(), 3) << "the table files still hold the old rows";
}

// Where a child process running the import dies: on the N-th time it lets events run, or on the
// first time after its C-th checkpoint.
struct KillCase {
    const char* name;
    // 0 switches a trigger off; each case below sets exactly one.
    int atEvent;
    int afterCheckpoint;
};

void PrintTo(const KillCase& ACase, std::ostream* AOut) { *AOut << ACase.name; }

const KillCase kKillCases[] = {
    {"FirstEvent", 1, 0},          {"Event40", 40, 0},
    {"Event333", 333, 0},          {"AfterCheckpoint1", 0, 1},
    {"AfterCheckpoint4", 0, 4},    {"AfterCheckpoint20", 0, 20},
};

class KilledImport : public MailboxImportTest, public testing::WithParamInterface<KillCase> {
protected:
    // Runs an import of AMailbox in a child process that dies as AKill says. True when it died.
    bool ImportInAChildThatDies(const QByteArray& AMailbox, const KillCase& AKill) {
        host.Choice = WriteMailbox(AMailbox);
        // Temporary files go to temp, a member the parent keeps, so the test can see what a dead
        // import left there.
        engine.SetTempFolder(temp.path());
        // The child inherits the fixture and the path to import. It swallows any exception and
        // leaves with _exit, which runs no destructors or exit handlers, so it neither removes the
        // shared temporary folders nor goes on as a copy of the test run. Only a death by SIGKILL
        // counts.
        const pid_t child = ::fork();
        if (child == 0) {
            int events = 0;
            host.OnEvents = [&] {
                ++events;
                if ((AKill.atEvent > 0 && events == AKill.atEvent) ||
                    (AKill.afterCheckpoint > 0 && engine.Checkpoints() >= AKill.afterCheckpoint)) {
                    std::raise(SIGKILL);
                }
            };
            try {
                engine.Open1Click();
            } catch (...) {
            }
            ::_exit(0);
        }
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

    QTemporaryDir temp;
};

TEST_P(KilledImport, EveryRowInTheTableFilesHasItsFiles) {
    const KillCase& c = GetParam();
    // An earlier import whose files and rows must all be gone, whenever the next one dies.
    ASSERT_EQ(Import(VariedMailbox(10)), MailboxImport::Outcome::Finished);
    ASSERT_TRUE(ImportInAChildThatDies(VariedMailbox(200), c)) << "the import ended first";

    store::TDM after(folder.path(), format.TableLocale());
    ASSERT_NO_THROW(after.StartUp()) << "the table files load";
    store::CdsMens& mens = after.cds_mens;
    int rows = 0;
    for (int row = 0; row < mens.RecordCount(); ++row, ++rows) {
        const int id = mens.IntegerAt(row, mens.cds_mensID.Index());
        ASSERT_GT(id, 11) << "no row of the earlier import is left";
        const QByteArray file = ReadFile(after.MessageFile(id));
        // The dying import starts with an empty message 12, so row id holds VariedMailbox's
        // message i = id - 13, and its file must begin with that separator.
        EXPECT_TRUE(file.startsWith("From sender" + QByteArray::number(id - 13) + "@x Mon\r\n"))
            << "message " << id;
    }
    store::CdsAnexos& anexos = after.cds_anexos;
    anexos.SetFiltered(false);
    for (int row = 0; row < anexos.RecordCount(); ++row) {
        const int id = anexos.IntegerAt(row, 0);
        const QString name = anexos.StringAt(row, 1);
        EXPECT_TRUE(QFileInfo(after.AttachmentFile(id, name)).isFile())
            << id << " " << name.toStdString();
    }
    for (const QString& entry : EntriesBelow(folder.path())) {
        const QString name = QFileInfo(entry).fileName();
        if (name.startsWith(QStringLiteral("M_")) || name.startsWith(QStringLiteral("A_"))) {
            // M_5.txt gives 5 and A_13_a.txt gives 13: the number is what follows the prefix, up
            // to the next _ or dot.
            const int id = name.mid(2).section(u'_', 0, 0).section(u'.', 0, 0).toInt();
            EXPECT_GT(id, 11) << "no file of the earlier import is left: " << entry.toStdString();
        }
    }
    // After four checkpoints, rows must have reached the table files; an earlier death may leave
    // none.
    if (c.afterCheckpoint >= 4) {
        EXPECT_GT(rows, 0) << "rows reached the files at checkpoints";
    }

    // The next import clears what the dead one left: its own new files and its temporary folder.
    EXPECT_FALSE(EntriesBelow(temp.path()).isEmpty()) << "the dead import left its folder";
    // A new import must clear the temporary folder and every .korvane-new- file the dead child
    // left.
    ASSERT_EQ(Import(VariedMailbox(3)), MailboxImport::Outcome::Finished);
    EXPECT_TRUE(EntriesBelow(temp.path()).isEmpty()) << EntriesBelow(temp.path()).join(u' ').toStdString();
    for (const QString& entry : EntriesBelow(folder.path())) {
        EXPECT_FALSE(entry.contains(QStringLiteral(".korvane-new-"))) << entry.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, KilledImport, testing::ValuesIn(kKillCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.name); });

TEST_F(MailboxImportTest, SecondImportIntoALockedFolderIsRefusedNamingIt) {
    ASSERT_EQ(Import(kFilesMailbox), MailboxImport::Outcome::Finished);
    // Another process's import holds the lock (flock treats each opening as its own holder).
    const int other = ::open(QFile::encodeName(folder.filePath(QStringLiteral("import.lock"))).constData(),
                             O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    // flock locks belong to an open file description, so this separate open holds the lock against
    // the fixture's engine in the same process.
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    host.Messages.clear();
    // The import throws ImportLockError naming the folder before any question, message or change
    // to the rows.
    EXPECT_THAT([&] { Import("From x\nSubject: new\n\n"); },
                testing::ThrowsMessage<ImportLockError>(testing::StrEq(
                    QStringLiteral("Another import is writing into the folder \"%1\". Try again "
                                   "when it has finished.")
                        .arg(dm.dire())
                        .toStdString())));
    EXPECT_TRUE(host.Confirmations.isEmpty()) << "refused before asking anything";
    EXPECT_TRUE(host.Messages.isEmpty());
    EXPECT_EQ(RowIds(), (std::vector<int>{2, 3, 4}));
    // Reading never waits for the lock.
    store::TDM reader(folder.path(), format.TableLocale());
    EXPECT_TRUE(reader.StartUp());
    EXPECT_EQ(reader.cds_mens.TotalRowCount(), 3);

    ::close(other);
    // After the lock is released, numbering goes on from 4: the empty message 5, then row 6.
    ASSERT_EQ(Import("From x\nSubject: new\n\n"), MailboxImport::Outcome::Finished);
    EXPECT_EQ(RowIds(), std::vector<int>{6});
}

TEST_F(MailboxImportTest, ReplacingImportRestoresTheTablesOwnFields) {
    // A message table file that holds the attachment table's fields under the message table's
    // name: it loads, and every import would otherwise fail on the missing fields.
    {
        // A table named cds_mens but built with the attachment fields, saved where the message
        // table is kept.
        store::Table wrong(QStringLiteral("cds_mens"), store::CdsAnexosFields());
        wrong.SaveToFile(dm.MensFile());
    }
    store::TDM broken(folder.path(), format.TableLocale());
    broken.StartUp();
    // It loads with the attachment table's 2 fields.
    ASSERT_EQ(broken.cds_mens.FieldCount(), 2);
    MailboxImport brokenEngine(broken.cds_mens, broken.cds_anexos, broken.Folder(), host, format,
                               clock);
    brokenEngine.SetDecodeThreads(TestDecodeThreads());
    host.Choice = WriteMailbox(kFilesMailbox);
    // The replacing import puts back the message table's own fields and registers the three
    // messages without errors.
    ASSERT_EQ(brokenEngine.Open1Click(), MailboxImport::Outcome::Finished);
    EXPECT_TRUE(host.Errors().isEmpty()) << host.Errors().join(u'\n').toStdString();
    EXPECT_EQ(broken.cds_mens.FieldDefs(), store::CdsMensFields());
    EXPECT_EQ(broken.cds_mens.TotalRowCount(), 3);
}

TEST_F(MailboxImportTest, TableFileOfTheOtherTableIsRefusedAtStartUp) {
    ASSERT_EQ(Import(kFilesMailbox), MailboxImport::Outcome::Finished);
    ASSERT_TRUE(QFile::remove(dm.MensFile()));
    // With the attachment table's file copied over the message table's, StartUp throws StoreError
    // naming the file and both tables.
    ASSERT_TRUE(QFile::copy(dm.AnexosFile(), dm.MensFile()));
    store::TDM again(folder.path(), format.TableLocale());
    EXPECT_THAT([&] { again.StartUp(); },
                testing::ThrowsMessage<store::StoreError>(testing::StrEq(
                    QStringLiteral("'%1' holds the table 'cds_anexos', not 'cds_mens'")
                        .arg(dm.MensFile())
                        .toStdString())));
}

}  // namespace
}  // namespace korvane::importer
