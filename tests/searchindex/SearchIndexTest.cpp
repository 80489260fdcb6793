/*
 * Tests SearchIndex, the reader of a finished search index, together with IndexWriter, which
 * writes one, and the helpers that probe an index file. Most tests share one index of the twelve
 * fixture messages, built once per suite by FixtureIndex. They compare search results,
 * conversations, labels and message details with expected values. FixtureQueryCases runs every
 * fixture query twice: once with the default probe limit and once with probe limit 0. The
 * IndexWriter tests build indexes in other ways, such as deleting rows, repeating an id or
 * dropping the writer, and the file tests write foreign files with sqlite3 to check how ProbeIndex
 * and the SearchIndex constructor report them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/NewFile.h"
#include "searchindex/IndexWriter.h"
#include "searchindex/SearchIndex.h"
#include "tests/searchindex/SearchIndexFixture.h"

namespace korvane::searchindex {
namespace {

using test::BuildFixtureIndex;
using test::FixedContext;
using test::FixtureIds;
using test::FixtureQueries;
using test::FixtureRecord;
using test::QueryCase;
using testing::ElementsAre;

// An inclusive range: Range(1, 6) gives 1 to 6, and it is empty when AFirst > ALast.
std::vector<int> Range(int AFirst, int ALast) {
    std::vector<int> ids;
    for (int id = AFirst; id <= ALast; ++id) ids.push_back(id);
    return ids;
}

// Uses FixedContext, the "now" and zone that the fixture's expected ids assume for relative dates
// such as newer_than.
std::vector<int> Search(const SearchIndex& AIndex, const std::string& AQuery,
                        ResultOrder AOrder = ResultOrder::ById) {
    return AIndex.Search(QString::fromStdString(AQuery), AOrder, FixedContext()).Ids;
}

// Builds one line per label in the form "Group/DisplayName count", leaving out the group part when
// it is empty; for example, Categories/Social 1.
std::vector<std::string> LabelLines(const SearchIndex& AIndex) {
    std::vector<std::string> lines;
    for (const LabelEntry& e : AIndex.Labels()) {
        lines.push_back(((e.Group.isEmpty() ? QString() : e.Group + u'/') + e.DisplayName + u' ' +
                         QString::number(e.Messages))
                            .toStdString());
    }
    return lines;
}

// The fixture's index, built once for the whole suite.
class FixtureIndex : public testing::Test {
protected:
    // Runs once for the whole suite. Tests that change a setting of the shared FIndex, such as the
    // probe limit, must put it back, because later tests see it.
    static void SetUpTestSuite() {
        FFolder = new QTemporaryDir();
        BuildFixtureIndex(FFolder->path(), FixtureIds());
        // The index is opened only after BuildFixtureIndex has finished the writer, so it reads
        // the finished file.
        FIndex = new SearchIndex(FFolder->path());
    }
    // The index is deleted before the folder that holds its file.
    static void TearDownTestSuite() {
        delete FIndex;
        delete FFolder;
    }
    static QTemporaryDir* FFolder;
    static SearchIndex* FIndex;
};

QTemporaryDir* FixtureIndex::FFolder = nullptr;
SearchIndex* FixtureIndex::FIndex = nullptr;

class FixtureQueryCases : public FixtureIndex, public testing::WithParamInterface<QueryCase> {};

TEST_P(FixtureQueryCases, FindsExpectedMessages) {
    EXPECT_EQ(Search(*FIndex, GetParam().query), GetParam().ids);
}

TEST_P(FixtureQueryCases, FindsTheSameReadingWholeListsInsteadOfProbing) {
    // Probe limit 0 makes the search read whole lists instead of probing. The default is restored
    // afterwards, and EXPECT does not abort the test, so the restore always runs.
    FIndex->SetProbeLimit(0);
    EXPECT_EQ(Search(*FIndex, GetParam().query), GetParam().ids);
    FIndex->SetProbeLimit(kProbeLimit);
}

INSTANTIATE_TEST_SUITE_P(SearchIndex, FixtureQueryCases, testing::ValuesIn(FixtureQueries()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FixtureIndex, ByDateDescendingPutsNewestFirst) {
    EXPECT_THAT(Search(*FIndex, "in:inbox", ResultOrder::ByDateDescending),
                ElementsAre(12, 3, 11, 10, 1));
}

TEST_F(FixtureIndex, ByDateDescendingPutsUndatedLast) {
    // Message 5 is undated, so it comes after the dated messages 2 and 6.
    EXPECT_THAT(Search(*FIndex, "from:carla OR in:sent OR in:spam", ResultOrder::ByDateDescending),
                ElementsAre(2, 6, 5));
}

TEST_F(FixtureIndex, ByDateDescendingReadingEveryDateGivesTheSameOrder) {
    // Above the limit, every date of the index is read once and kept.
    FIndex->SetProbeLimit(0);
    // With limit 0, all 12 ids come back newest first with undated 5 last. After the default limit
    // is restored, the probing path must still give the order of the previous test.
    EXPECT_THAT(Search(*FIndex, "", ResultOrder::ByDateDescending),
                ElementsAre(12, 9, 8, 3, 11, 10, 4, 7, 2, 1, 6, 5));
    FIndex->SetProbeLimit(kProbeLimit);
    EXPECT_THAT(Search(*FIndex, "from:carla OR in:sent OR in:spam", ResultOrder::ByDateDescending),
                ElementsAre(2, 6, 5));
}

TEST_F(FixtureIndex, ConversationOfGmailThreadIsInDateOrder) {
    // Either member of the Gmail thread yields the whole conversation, oldest first.
    EXPECT_THAT(FIndex->Conversation(2), ElementsAre(1, 2));
    EXPECT_THAT(FIndex->Conversation(1), ElementsAre(1, 2));
}

TEST_F(FixtureIndex, ConversationWithoutGmailThreadFollowsReferences) {
    // Messages 8 and 9 have no Gmail thread ids, so the link comes from the reply's references.
    EXPECT_THAT(FIndex->Conversation(9), ElementsAre(8, 9));
}

TEST_F(FixtureIndex, ConversationOfALoneMessageIsItself) {
    EXPECT_THAT(FIndex->Conversation(6), ElementsAre(6));
    // An id that is not in the index has no conversation at all, not even itself.
    EXPECT_TRUE(FIndex->Conversation(99).empty());
}

TEST_F(FixtureIndex, LabelsAreArrangedWithCounts) {
    // Expected order: system labels first, then the categories under the Categories group, then
    // the user labels sorted by name.
    EXPECT_THAT(LabelLines(*FIndex),
                ElementsAre("Inbox 5", "Starred 1", "Important 1", "Sent 1", "Spam 1", "Trash 1",
                            "Unread 1", "Opened 7", "Archived 1", "Categories/Social 1",
                            "Categories/Promotions 1", "\xC3\x81rvore 1", "Family, Friends 1",
                            "Relat\xC3\xB3rios 1", "Work, Projects 1"));
}

TEST_F(FixtureIndex, LabelMessagesTakesTheExactName) {
    // LabelMessages takes the stored label name, so the hyphenated form that label: accepts in
    // queries finds nothing here.
    EXPECT_THAT(FIndex->LabelMessages(QStringLiteral("Work, Projects")).Ids, ElementsAre(1));
    EXPECT_THAT(FIndex->LabelMessages(QStringLiteral("Inbox"), ResultOrder::ByDateDescending).Ids,
                ElementsAre(12, 3, 11, 10, 1));
    EXPECT_TRUE(FIndex->LabelMessages(QStringLiteral("work-projects")).Ids.empty());
}

TEST_F(FixtureIndex, MessageGivesWhatTheIndexKnows) {
    const std::optional<MessageInfo> info = FIndex->Message(4);
    ASSERT_TRUE(info.has_value());
    // Date is seconds since the epoch in UTC, and SizeBytes is the byte size of the message file.
    EXPECT_EQ(info->Date, QDateTime(QDate(2019, 11, 20), QTime(18, 30), QTimeZone::utc())
                              .toSecsSinceEpoch());
    EXPECT_EQ(info->SizeBytes, QFileInfo(test::FixtureMessageFile(4)).size());
    EXPECT_EQ(info->Subject.toStdString(), "Contrato 2019");
    EXPECT_EQ(info->From.toStdString(), "Ana Souza <ana@example.com>");
    EXPECT_EQ(info->To.toStdString(), "Jo\xC3\xA3o Silva <joao@example.com>");
    EXPECT_EQ(info->Cc.toStdString(), "Bruno Costa <bruno@example.org>");
    // Labels keep their stored names, including system labels such as Starred and Opened.
    EXPECT_EQ(info->Labels,
              (QStringList{QStringLiteral("Starred"), QStringLiteral("Opened"),
                           QStringLiteral("Relat\u00F3rios")}));
    ASSERT_EQ(info->Attachments.size(), 2u);
    EXPECT_EQ(info->Attachments[1].Name.toStdString(), "notes.docx");
    // Message 5 is undated, so its Date is empty; an unknown id gives no info at all.
    EXPECT_FALSE(FIndex->Message(5)->Date.has_value());
    EXPECT_FALSE(FIndex->Message(99).has_value());
}

TEST_F(FixtureIndex, SummaryMatchesTheIdsItWasBuiltFor) {
    const IndexSummary summary = FIndex->Summary();
    EXPECT_EQ(summary.Messages, 12);
    EXPECT_EQ(summary.MaxId, 12);
    // IdSum is 1+2+…+12 = 78. Together with Messages and MaxId, it lets SummaryMatchesIds reject
    // 1..11 (count 11, max 11, sum 66) and 2..13 (same count, but max 13 and sum 90).
    EXPECT_EQ(summary.IdSum, 78);
    EXPECT_GT(summary.BodyBytes, 300);
    EXPECT_TRUE(SummaryMatchesIds(summary, FixtureIds()));
    EXPECT_FALSE(SummaryMatchesIds(summary, Range(1, 11)));
    EXPECT_FALSE(SummaryMatchesIds(summary, Range(2, 13)));
}

TEST_F(FixtureIndex, MalformedQueryRaisesSyntaxErrorOnly) {
    // An operator without a value must raise QuerySyntaxError from Search.
    EXPECT_THROW(FIndex->Search(QStringLiteral("from:")), QuerySyntaxError);
}

// Answers of every fixture query, for comparing two indexes.
std::vector<std::vector<int>> AllAnswers(const SearchIndex& AIndex) {
    std::vector<std::vector<int>> answers;
    for (const QueryCase& c : FixtureQueries()) answers.push_back(Search(AIndex, c.query));
    return answers;
}

TEST(IndexWriter, StoppedImportKeepsTheIndexOfTheRowsItKept) {
    QTemporaryDir stopped;
    {
        IndexWriter writer(stopped.path());
        for (const int id : FixtureIds()) writer.Add(FixtureRecord(id));
        // Rows with ids above 6 are deleted, leaving 6 rows, as the writer's Count confirms.
        writer.DeleteAbove(6);
        EXPECT_EQ(writer.Count(), 6);
        writer.Finish();
    }
    QTemporaryDir direct;
    BuildFixtureIndex(direct.path(), Range(1, 6));
    const SearchIndex a(stopped.path());
    const SearchIndex b(direct.path());
    // The trimmed index must answer every query, count labels and summarise exactly like one built
    // from ids 1 to 6.
    EXPECT_EQ(AllAnswers(a), AllAnswers(b));
    EXPECT_EQ(LabelLines(a), LabelLines(b));
    EXPECT_TRUE(SummaryMatchesIds(a.Summary(), Range(1, 6)));
    EXPECT_THAT(Search(a, ""), ElementsAre(1, 2, 3, 4, 5, 6));
}

TEST(IndexWriter, RecordsTakenOutCanBeAddedAgain) {
    QTemporaryDir again;
    {
        IndexWriter writer(again.path());
        for (const int id : Range(1, 9)) writer.Add(FixtureRecord(id));
        // After a commit, deleting ids above 3 and adding 4 to 12 again must leave no trace of the
        // first rows. Compaction::None finishes without compacting.
        writer.Commit();
        writer.DeleteAbove(3);
        for (const int id : Range(4, 12)) writer.Add(FixtureRecord(id));
        writer.Finish(IndexWriter::Compaction::None);
    }
    QTemporaryDir direct;
    BuildFixtureIndex(direct.path(), FixtureIds());
    EXPECT_EQ(AllAnswers(SearchIndex(again.path())), AllAnswers(SearchIndex(direct.path())));
}

TEST(IndexWriter, RepeatedIdRaisesAndTheRestIsKept) {
    QTemporaryDir folder;
    IndexWriter writer(folder.path());
    writer.Add(FixtureRecord(1));
    // The error names the temporary file being written, not the final index file.
    const QString expected = QStringLiteral("Search index \"%1\": UNIQUE constraint failed: messages.id")
                                 .arg(writer.TemporaryFile());
    EXPECT_THAT([&] { writer.Add(FixtureRecord(1)); },
                testing::ThrowsMessage<SearchIndexError>(testing::StrEq(expected.toStdString())));
    // After the failed add, the writer still accepts records, and the first record 1 is kept.
    writer.Add(FixtureRecord(2));
    writer.Finish();
    EXPECT_THAT(Search(SearchIndex(folder.path()), "reuniao"), ElementsAre(1, 2));
}

TEST(IndexWriter, WriterDroppedWithoutFinishLeavesTheOldIndex) {
    QTemporaryDir folder;
    BuildFixtureIndex(folder.path(), Range(1, 3));
    {
        IndexWriter writer(folder.path());
        for (const int id : FixtureIds()) writer.Add(FixtureRecord(id));
    }
    // Without Finish, the new rows never replace the old index, and no file of the writer remains.
    EXPECT_THAT(Search(SearchIndex(folder.path()), ""), ElementsAre(1, 2, 3));
    EXPECT_THAT(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                ElementsAre(QString::fromLatin1(kIndexFileName)));
}

TEST(IndexWriter, FilesBeingWrittenAreNewFilesOfTheProgram) {
    // So that the leftovers of a process that died while writing are removed with the others.
    QTemporaryDir folder;
    IndexWriter writer(folder.path());
    writer.Add(FixtureRecord(1));
    const QStringList files = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
    // While writing, two files exist, both with names IsNewFileName accepts, and one of them is
    // the writer's temporary file.
    ASSERT_EQ(files.size(), 2);
    for (const QString& file : files) EXPECT_TRUE(IsNewFileName(file)) << file.toStdString();
    EXPECT_TRUE(files.contains(QFileInfo(writer.TemporaryFile()).fileName()));
}

TEST(IndexWriter, FinishedIndexIsPrivateAndAloneInTheFolder) {
    QTemporaryDir folder;
    BuildFixtureIndex(folder.path(), Range(1, 2));
    const QString file = IndexFilePath(folder.path());
    // No permission bit other than owner/user read and write may be set.
    EXPECT_EQ(QFile::permissions(file) & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                           QFile::WriteUser),
              QFile::Permissions());
    EXPECT_THAT(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                ElementsAre(QString::fromLatin1(kIndexFileName)));
}

TEST(IndexWriter, FinishedWriterRefusesMore) {
    QTemporaryDir folder;
    IndexWriter writer(folder.path());
    // Finishing with no records still yields an index that opens and finds nothing.
    writer.Finish();
    // After Finish, errors name the final index path.
    const std::string expected = "Search index \"" + IndexFilePath(folder.path()).toStdString() +
                                 "\": the index was already finished";
    EXPECT_THAT([&] { writer.Add(FixtureRecord(1)); },
                testing::ThrowsMessage<SearchIndexError>(testing::StrEq(expected)));
    EXPECT_THAT(Search(SearchIndex(folder.path()), ""), ElementsAre());
}

TEST(IndexWriter, FolderThatCannotHoldTheFileRaises) {
    const QString folder = QStringLiteral("/nonexistent-korvane-folder");
    // The constructor throws when the folder does not exist.
    EXPECT_THROW(IndexWriter writer(folder), SearchIndexError);
}

void SetUserVersion(const QString& AFile, int AVersion) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(AFile).constData(), &db), SQLITE_OK);
    const std::string sql = "PRAGMA user_version = " + std::to_string(AVersion);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

void WriteFile(const QString& AFile, const QByteArray& ABytes) {
    QFile file(AFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The QFile closes when it goes out of scope.
    file.write(ABytes);
}

TEST(SearchIndexFile, FolderWithoutIndexIsDetected) {
    QTemporaryDir folder;
    // ProbeIndex reports Missing, and opening throws with the path in the message.
    EXPECT_EQ(ProbeIndex(folder.path()), IndexState::Missing);
    const std::string expected =
        "There is no search index \"" + IndexFilePath(folder.path()).toStdString() + "\"";
    EXPECT_THAT([&] { SearchIndex index(folder.path()); },
                testing::ThrowsMessage<SearchIndexError>(testing::StrEq(expected)));
}

TEST(SearchIndexFile, FileThatIsNotAnIndexIsDetected) {
    QTemporaryDir folder;
    WriteFile(IndexFilePath(folder.path()), "not a database at all, just some text");
    EXPECT_EQ(ProbeIndex(folder.path()), IndexState::NotAnIndex);
    const std::string expected =
        "\"" + IndexFilePath(folder.path()).toStdString() + "\" is not a search index";
    EXPECT_THAT([&] { SearchIndex index(folder.path()); },
                testing::ThrowsMessage<SearchIndexError>(testing::StrEq(expected)));
}

TEST(SearchIndexFile, OtherSqliteDatabaseIsNotAnIndex) {
    QTemporaryDir folder;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(IndexFilePath(folder.path())).constData(), &db),
              SQLITE_OK);
    // A valid SQLite file with user_version 1 but without the index's tables is still NotAnIndex.
    sqlite3_exec(db, "CREATE TABLE t(x); PRAGMA user_version = 1;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    EXPECT_EQ(ProbeIndex(folder.path()), IndexState::NotAnIndex);
}

TEST(SearchIndexFile, IndexOfAnotherSchemaVersionIsDetected) {
    QTemporaryDir folder;
    BuildFixtureIndex(folder.path(), Range(1, 2));
    // 99 differs from kSchemaVersion, which the error message gives as 1.
    SetUserVersion(IndexFilePath(folder.path()), 99);
    EXPECT_EQ(ProbeIndex(folder.path()), IndexState::OtherVersion);
    const std::string expected = "The search index \"" + IndexFilePath(folder.path()).toStdString() +
                                 "\" has schema version 99; this program needs version 1. Build "
                                 "it again (reindex)";
    EXPECT_THAT([&] { SearchIndex index(folder.path()); },
                testing::ThrowsMessage<SearchIndexError>(testing::StrEq(expected)));
}

TEST(SearchIndexFile, IndexOfThisVersionIsReady) {
    QTemporaryDir folder;
    BuildFixtureIndex(folder.path(), Range(1, 2));
    EXPECT_EQ(ProbeIndex(folder.path()), IndexState::Ready);
    EXPECT_EQ(IndexSchemaVersion(IndexFilePath(folder.path())), kSchemaVersion);
}

TEST(SearchIndexFile, OpenIndexKeepsReadingTheFileItOpenedWhenANewOneReplacesIt) {
    QTemporaryDir folder;
    BuildFixtureIndex(folder.path(), Range(1, 2));
    const SearchIndex old(folder.path());
    // The rebuild replaces the file while old stays open; old still sees ids 1 and 2, while a
    // newly opened SearchIndex sees all 12.
    BuildFixtureIndex(folder.path(), FixtureIds());
    EXPECT_THAT(Search(old, ""), ElementsAre(1, 2));
    EXPECT_EQ(Search(SearchIndex(folder.path()), "").size(), 12u);
}

}  // namespace
}  // namespace korvane::searchindex
