/*
 * Tests Reindex, which rebuilds the search index of a program folder from its message files and
 * message table, against an index written directly from the same fixture records. RecordingHost
 * stands in for the caller: Reindex reports progress to it and asks it whether to stop, and the
 * tests read back the recorded calls. Answers turns everything a SearchIndex tells about the
 * fixture into strings, so two indexes compare equal only if every query, label count, message
 * detail and conversation agrees. Further tests cover stopping, a missing message file, an empty
 * table and the message file path.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <utility>

#include "searchindex/Reindex.h"
#include "searchindex/SearchIndex.h"
#include "tests/searchindex/SearchIndexFixture.h"

namespace korvane::searchindex {
namespace {

using test::BuildFixtureIndex;
using test::FixedContext;
using test::FixtureIds;
using test::FixtureQueries;
using test::MakeProgramFolder;
using test::QueryCase;
using testing::ElementsAre;

// Records every progress call; stops once AStopAfter messages are done (never with -1).
class RecordingHost : public ReindexHost {
public:
    // A negative AStopAfter, the default, makes StopRequested always return false.
    explicit RecordingHost(int AStopAfter = -1) : FStopAfter(AStopAfter) {}
    void Progress(int ADone, int ATotal) override { Calls.emplace_back(ADone, ATotal); }
    bool StopRequested() override {
        // A stop is asked for once the latest progress call reports at least FStopAfter done.
        // Before the first Progress call there is nothing to compare, so even with AStopAfter 0
        // the stop is seen only after Progress(0, total).
        return FStopAfter >= 0 && !Calls.empty() && Calls.back().first >= FStopAfter;
    }
    std::vector<std::pair<int, int>> Calls;

private:
    int FStopAfter;
};

// Everything the index answers about the fixture: every query, the labels, conversations and
// message details.
std::vector<std::string> Answers(const QString& AFolder) {
    const SearchIndex index(AFolder);
    std::vector<std::string> answers;
    // Each query runs with FixedContext and ById order, so relative dates and result order are the
    // same for both indexes compared.
    for (const QueryCase& c : FixtureQueries()) {
        QStringList ids;
        for (const int id :
             index.Search(QString::fromStdString(c.query), ResultOrder::ById, FixedContext()).Ids) {
            ids.append(QString::number(id));
        }
        answers.push_back(std::string(c.name) + ": " + ids.join(u' ').toStdString());
    }
    for (const LabelEntry& e : index.Labels()) {
        answers.push_back((e.Name + u' ' + QString::number(e.Messages)).toStdString());
    }
    for (const int id : FixtureIds()) {
        const std::optional<MessageInfo> info = index.Message(id);
        // Ids without a row in the index are skipped and add no line.
        if (!info) continue;
        QStringList conversation;
        for (const int member : index.Conversation(id)) conversation.append(QString::number(member));
        // An undated message prints -1 as its date; labels are joined with commas and conversation
        // members with spaces.
        answers.push_back(QStringLiteral("%1 %2 %3 %4 [%5] [%6]")
                              .arg(id)
                              .arg(info->Date.value_or(-1))
                              .arg(info->SizeBytes)
                              .arg(info->Subject, info->Labels.join(u','), conversation.join(u' '))
                              .toStdString());
    }
    return answers;
}

// The parameter is the thread count handed to Reindex.
class ReindexThreads : public testing::TestWithParam<int> {};

TEST_P(ReindexThreads, GivesTheSameAnswersAsRecordsAddedDirectly) {
    QTemporaryDir program;
    MakeProgramFolder(program.path(), FixtureIds());
    RecordingHost host;
    const ReindexResult result =
        Reindex(program.path(), LoadMessageTableIds(program.path()), host, GetParam());
    EXPECT_FALSE(result.Stopped);
    EXPECT_EQ(result.Indexed, 12);
    EXPECT_TRUE(result.Errors.isEmpty()) << result.Errors.join(u'\n').toStdString();

    QTemporaryDir direct;
    BuildFixtureIndex(direct.path(), FixtureIds());
    // Answers opens each folder anew, so the reindexed file is read as a finished index.
    EXPECT_EQ(Answers(program.path()), Answers(direct.path()));
}

// Runs with 0, 1 and 3 threads; the name generator gives test names such as Threads3.
INSTANTIATE_TEST_SUITE_P(Reindex, ReindexThreads, testing::Values(0, 1, 3),
                         [](const auto& info) { return "Threads" + std::to_string(info.param); });

TEST(Reindex, ProgressGrowsToTheTotal) {
    QTemporaryDir program;
    MakeProgramFolder(program.path(), FixtureIds());
    RecordingHost host;
    Reindex(program.path(), FixtureIds(), host, 0);
    ASSERT_FALSE(host.Calls.empty());
    // The first call reports none of the 12 ids done and the last reports all 12. In between, the
    // done count must never go back, and the total stays 12.
    EXPECT_EQ(host.Calls.front(), std::make_pair(0, 12));
    EXPECT_EQ(host.Calls.back(), std::make_pair(12, 12));
    for (std::size_t i = 1; i < host.Calls.size(); ++i) {
        EXPECT_GE(host.Calls[i].first, host.Calls[i - 1].first);
        EXPECT_EQ(host.Calls[i].second, 12);
    }
}

TEST(Reindex, StopLeavesTheOldIndexAndNoOtherFile) {
    QTemporaryDir program;
    MakeProgramFolder(program.path(), FixtureIds());
    // An index of messages 1 and 2 already exists, and a stopped reindex must keep it.
    BuildFixtureIndex(program.path(), {1, 2});
    for (const int threads : {0, 2}) {
        // StopRequested turns true once progress reports 5 done.
        RecordingHost host(5);
        const ReindexResult result = Reindex(program.path(), FixtureIds(), host, threads);
        EXPECT_TRUE(result.Stopped);
        // Threads hand messages over in chunks, so they may all be done when the stop is seen.
        if (threads == 0) {
            EXPECT_EQ(result.Indexed, 5);
        }
        const SearchIndex index(program.path());
        // The empty query matches every message, so this lists all ids of the index that remains.
        EXPECT_THAT(index.Search(QString()).Ids, ElementsAre(1, 2));
        // Only the table file and the old index file remain; no file the stopped writer used is
        // left.
        EXPECT_THAT(QDir(program.path()).entryList(QDir::Files | QDir::Hidden),
                    ElementsAre(QString::fromLatin1(store::kCdsMensFileName),
                                QString::fromLatin1(kIndexFileName)));
    }
}

TEST(Reindex, StopInAFolderWithoutIndexLeavesNone) {
    QTemporaryDir program;
    MakeProgramFolder(program.path(), FixtureIds());
    // With threshold 0, the stop comes right after the first progress call.
    RecordingHost host(0);
    EXPECT_TRUE(Reindex(program.path(), FixtureIds(), host, 2).Stopped);
    EXPECT_EQ(ProbeIndex(program.path()), IndexState::Missing);
}

TEST(Reindex, MissingMessageFileIsReportedAndItsRowStaysInTheIndex) {
    QTemporaryDir program;
    MakeProgramFolder(program.path(), FixtureIds());
    const QString missing = MessageFilePath(program.path(), 7);
    // Message 7's file is removed while its table row stays.
    ASSERT_TRUE(QFile::remove(missing));
    RecordingHost host;
    const ReindexResult result = Reindex(program.path(), FixtureIds(), host, 2);
    // The failed message still counts as indexed, and the error text names the file path twice.
    EXPECT_EQ(result.Indexed, 12);
    EXPECT_THAT(result.Errors, ElementsAre(QStringLiteral("%1: Cannot load message from file %1")
                                               .arg(missing)));
    const SearchIndex index(program.path());
    EXPECT_TRUE(SummaryMatchesIds(index.Summary(), FixtureIds()));
    // Message 7 keeps a row, so the summary still matches all 12 ids and the empty query finds 12,
    // while this word search finds nothing.
    EXPECT_THAT(index.Search(QStringLiteral("rascunho")).Ids, ElementsAre());
    EXPECT_EQ(index.Search(QString()).Ids.size(), 12u);
}

TEST(Reindex, MessageTableIdsComeFromTheTableFile) {
    QTemporaryDir program;
    MakeProgramFolder(program.path(), {3, 1, 7});
    // Ids come back in table order, not sorted.
    EXPECT_THAT(LoadMessageTableIds(program.path()), ElementsAre(3, 1, 7));
}

TEST(Reindex, EmptyTableGivesAnEmptyIndex) {
    QTemporaryDir program;
    MakeProgramFolder(program.path(), {});
    RecordingHost host;
    const ReindexResult result = Reindex(program.path(), {}, host, 2);
    EXPECT_EQ(result.Indexed, 0);
    EXPECT_TRUE(SearchIndex(program.path()).Search(QString()).Ids.empty());
}

TEST(Reindex, MessageFilePathIsInTheMessagesFolder) {
    EXPECT_EQ(MessageFilePath(QStringLiteral("/data/"), 42), QStringLiteral("/data/Messages/M_42.txt"));
    // With or without a trailing slash, one separator comes before Messages.
    EXPECT_EQ(MessageFilePath(QStringLiteral("/data"), 42), QStringLiteral("/data/Messages/M_42.txt"));
}

}  // namespace
}  // namespace korvane::searchindex
