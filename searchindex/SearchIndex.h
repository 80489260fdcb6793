// Reading a folder's search index: searches in the query language, the label list, conversations
// and what the index knows of one message.
//
// The index is opened read-only; one object is used by one thread at a time. It sees the file as
// it was when opened: an index rebuilt meanwhile (renamed over it) needs a new object.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "searchindex/GmailLabels.h"
#include "searchindex/IndexRecord.h"
#include "searchindex/IndexSchema.h"
#include "searchindex/QuerySql.h"
#include "searchindex/SearchQuery.h"

namespace korvane::searchindex {

class SqliteDb;

struct SearchResult {
    std::vector<int> Ids;  // in the order asked for
    qsizetype Count() const { return static_cast<qsizetype>(Ids.size()); }
};

// The totals the writer recorded when it finished.
struct IndexSummary {
    qint64 Messages = 0;
    qint64 MaxId = 0;
    qint64 IdSum = 0;
    qint64 BodyBytes = 0;  // UTF-8 bytes of all bodies indexed
};

// What the index holds about one message, for listings.
struct MessageInfo {
    int Id = 0;
    std::optional<qint64> Date;
    qint64 SizeBytes = 0;
    QString Subject;
    QString From;  // "Name <address>" lines
    QString To;
    QString Cc;
    QString Thread;
    QString MessageId;
    QStringList Labels;  // in label-list order
    std::vector<IndexAttachment> Attachments;
};

// Up to this many candidates, a label list or a filter's condition is tested on the candidates
// one by one; above it, the whole list (or every row meeting the condition, through an index) is
// read and intersected with them.
inline constexpr std::size_t kProbeLimit = 4096;

class SearchIndex {
public:
    // Opens the index of program folder AFolder. Raises SearchIndexError: kNoSearchIndex,
    // kNotASearchIndex, kOtherSchemaVersion, or kSearchIndexFailed when the file cannot be read.
    explicit SearchIndex(const QString& AFolder);
    ~SearchIndex();
    SearchIndex(const SearchIndex&) = delete;
    SearchIndex& operator=(const SearchIndex&) = delete;

    // The messages AQuery matches. Raises QuerySyntaxError for a malformed query (nothing else is
    // expected of a query; a damaged file raises SearchIndexError).
    SearchResult Search(const QString& AQuery, ResultOrder AOrder = ResultOrder::ById,
                        const QueryContext& AContext = CurrentQueryContext()) const;
    SearchResult Search(const QueryNode& AQuery, ResultOrder AOrder = ResultOrder::ById) const;
    SearchResult Search(const PlanNode& APlan, ResultOrder AOrder) const;

    // Every label with its message count, in display order (ArrangeLabels).
    std::vector<LabelEntry> Labels() const;
    // The messages of the label named exactly AName (a line of the label list; "label:" finds
    // every label of the same search key).
    SearchResult LabelMessages(const QString& AName, ResultOrder AOrder = ResultOrder::ById) const;

    // The messages of AId's conversation, AId included, oldest first (undated ones first, equal
    // dates by ID); just AId when it has none; empty when AId is not in the index.
    std::vector<int> Conversation(int AId) const;

    std::optional<MessageInfo> Message(int AId) const;
    IndexSummary Summary() const;
    const QString& FileName() const;

    // Candidates tested one by one at most (kProbeLimit by default); for tests, which make both
    // ways of answering give the same IDs.
    void SetProbeLimit(std::size_t ALimit) { FProbeLimit = ALimit; }

private:
    std::vector<int> Run(const PlanNode& APlan) const;
    std::vector<int> RunFilter(const PlanNode& APlan) const;
    bool ShouldProbe(const PlanNode& APlan, std::size_t ACandidates) const;
    // The IDs of ACandidates that the Ids node APlan holds.
    std::vector<int> Probe(const PlanNode& APlan, const std::vector<int>& ACandidates) const;
    // The IDs a statement gives for ACandidates: APrefix, then the candidates' parameters after
    // ABinds' own, then ")"; run a chunk of candidates at a time.
    std::vector<int> RunChunked(const QByteArray& APrefix, const std::vector<SqlValue>& ABinds,
                                const std::vector<int>& ACandidates) const;
    // Every ID, ascending; read once.
    const std::vector<int>& AllIds() const;
    // Every (ID, date) pair, by ascending ID, undated messages with kNoDate; read once.
    const std::vector<std::pair<int, qint64>>& Dates() const;

    std::unique_ptr<SqliteDb> FDb;
    std::size_t FProbeLimit;
    mutable std::optional<std::vector<int>> FAllIds;
    mutable std::optional<std::vector<std::pair<int, qint64>>> FDates;
};

// Whether an index summary describes exactly the message IDs AIds (count, largest and sum), as an
// index built for those rows does; an index of an earlier import or of a stopped one does not.
bool SummaryMatchesIds(const IndexSummary& ASummary, const std::vector<int>& AIds);

}  // namespace korvane::searchindex
