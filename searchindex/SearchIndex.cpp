/*
 * Answers searches on a folder's read-only index file by running a query plan into an ascending,
 * repeat-free list of message IDs and, when asked, reordering that list by date. Run walks the
 * plan tree: Ids nodes run their statement, All reads every ID, and Intersect, Union and Subtract
 * combine child lists with the sorted-set algorithms. When at most FProbeLimit candidates remain,
 * a child with a probe statement, or a filter's condition, is tested on just those candidates
 * through RunChunked instead of reading its whole list. The full ID list and the full date list
 * are each read on first use and cached in mutable members. The remaining methods read one
 * message, the label list, a conversation and the writer's summary totals.
 */
#include "searchindex/SearchIndex.h"

#include <QHash>
#include <algorithm>
#include <functional>
#include <iterator>
#include <limits>

#include "searchindex/Sqlite.h"

namespace korvane::searchindex {

namespace {

// Pairs the newline-separated name and type lists by position; QStringList::value gives an empty
// string past the end, so the shorter list contributes empty entries. Only two empty strings give
// no attachments: a lone empty string still splits into one empty element, so names "a\nb" with
// types "" give two attachments with empty types.
std::vector<IndexAttachment> Attachments(const QString& ANames, const QString& ATypes) {
    std::vector<IndexAttachment> attachments;
    if (ANames.isEmpty() && ATypes.isEmpty()) return attachments;
    const QStringList names = ANames.split(u'\n');
    const QStringList types = ATypes.split(u'\n');
    for (qsizetype i = 0; i < std::max(names.size(), types.size()); ++i) {
        attachments.push_back({names.value(i), types.value(i)});
    }
    return attachments;
}

// Sorts undated messages after every dated one in a descending order.
constexpr qint64 kNoDate = std::numeric_limits<qint64>::min();

// Binds ABinds to parameters AFirst, AFirst+1 and so on; a qint64 alternative is bound as an
// integer and any other alternative as text.
void Bind(SqliteStatement& AStatement, const std::vector<SqlValue>& ABinds, int AFirst) {
    for (std::size_t i = 0; i < ABinds.size(); ++i) {
        const int index = AFirst + static_cast<int>(i);
        if (const auto* number = std::get_if<qint64>(&ABinds[i])) {
            AStatement.BindInt(index, *number);
        } else {
            AStatement.BindText(index, std::get<QString>(ABinds[i]));
        }
    }
}

// AIds ascending, without repeats.
std::vector<int> Normalized(std::vector<int> AIds) {
    // The set algorithms in Run need sorted, repeat-free input; the sort is skipped when the rows
    // already came ascending.
    if (!std::is_sorted(AIds.begin(), AIds.end())) std::sort(AIds.begin(), AIds.end());
    // For example {5, 2, 5, 9} becomes {2, 5, 9}.
    AIds.erase(std::unique(AIds.begin(), AIds.end()), AIds.end());
    return AIds;
}

}  // namespace

// The state is probed before opening, so each unusable file raises its own SearchIndexError
// message; only Ready reaches the read-only open below.
SearchIndex::SearchIndex(const QString& AFolder) : FProbeLimit(kProbeLimit) {
    const QString file = IndexFilePath(AFolder);
    switch (ProbeIndex(AFolder)) {
        case IndexState::Ready:
            break;
        case IndexState::Missing:
            throw SearchIndexError(QString::fromUtf16(kNoSearchIndex).arg(file));
        case IndexState::NotAnIndex:
            throw SearchIndexError(QString::fromUtf16(kNotASearchIndex).arg(file));
        case IndexState::OtherVersion:
            throw SearchIndexError(QString::fromUtf16(kOtherSchemaVersion)
                                       .arg(file)
                                       .arg(IndexSchemaVersion(file))
                                       .arg(kSchemaVersion));
    }
    FDb = std::make_unique<SqliteDb>(file, SQLITE_OPEN_READONLY);
}

SearchIndex::~SearchIndex() = default;

const QString& SearchIndex::FileName() const { return FDb->FileName(); }

// Each overload narrows to the next: text is parsed with AContext, the tree is planned, and the
// plan is run.
SearchResult SearchIndex::Search(const QString& AQuery, ResultOrder AOrder,
                                 const QueryContext& AContext) const {
    return Search(ParseQuery(AQuery, AContext), AOrder);
}

SearchResult SearchIndex::Search(const QueryNode& AQuery, ResultOrder AOrder) const {
    return Search(PlanQuery(AQuery), AOrder);
}

SearchResult SearchIndex::Search(const PlanNode& APlan, ResultOrder AOrder) const {
    // Run already returns ascending IDs, which is the ById order, so only the date order needs
    // more work.
    SearchResult result{Run(APlan)};
    if (AOrder == ResultOrder::ByDateDescending) {
        std::vector<std::pair<qint64, int>> keyed;
        keyed.reserve(result.Ids.size());
        // Dates are looked up one ID at a time only while the full date list is uncached and the
        // result is small; once Dates() has been read, it serves every later search.
        if (!FDates && result.Ids.size() <= FProbeLimit) {
            // A few dates are read for themselves rather than every date of the index.
            SqliteStatement dates(*FDb, "SELECT date, id FROM messages WHERE id = ?1");
            for (const int id : result.Ids) {
                dates.BindInt(1, id);
                // A NULL date is keyed kNoDate.
                if (dates.Step()) keyed.emplace_back(dates.IsNull(0) ? kNoDate : dates.Int(0), id);
                dates.Reset();
            }
        } else {
            const std::vector<std::pair<int, qint64>>& dates = Dates();
            for (const int id : result.Ids) {
                const auto it =
                    std::lower_bound(dates.begin(), dates.end(), std::pair(id, kNoDate));
                keyed.emplace_back(it != dates.end() && it->first == id ? it->second : kNoDate,
                                   id);
            }
        }
        // Sorting (date, id) pairs descending puts newer first, equal dates by larger ID first and
        // undated last: (100,3), (kNoDate,5), (100,7) give 7, 3, 5.
        std::sort(keyed.begin(), keyed.end(), std::greater<>());
        for (std::size_t i = 0; i < keyed.size(); ++i) result.Ids[i] = keyed[i].second;
    }
    return result;
}

// Each branch returns ascending, repeat-free IDs, which the set algorithms of the parent node rely
// on.
std::vector<int> SearchIndex::Run(const PlanNode& APlan) const {
    switch (APlan.Type) {
        case PlanNode::Op::Ids: {
            SqliteStatement statement(*FDb, APlan.Statement.Sql);
            Bind(statement, APlan.Statement.Binds, 1);
            std::vector<int> ids;
            while (statement.Step()) ids.push_back(static_cast<int>(statement.Int(0)));
            return Normalized(std::move(ids));
        }
        case PlanNode::Op::All:
            return AllIds();
        case PlanNode::Op::Intersect: {
            // Lists that can be probed go last: by then the candidates may be few enough to test
            // one by one instead of reading a long list (a label on half the mailbox).
            std::vector<const PlanNode*> children;
            for (const PlanNode& child : APlan.Children) {
                if (child.Probe.isEmpty()) children.push_back(&child);
            }
            for (const PlanNode& child : APlan.Children) {
                if (!child.Probe.isEmpty()) children.push_back(&child);
            }
            // Needs at least one child. The first child is always read in full, even when it could
            // be probed, since no candidates exist yet.
            std::vector<int> ids = Run(*children.front());
            // Ends as soon as the intersection is empty, because later children cannot add IDs
            // back.
            for (std::size_t i = 1; i < children.size() && !ids.empty(); ++i) {
                if (ShouldProbe(*children[i], ids.size())) {
                    // A probe returns only the candidates the child holds, which is already the
                    // intersection.
                    ids = Probe(*children[i], ids);
                    continue;
                }
                const std::vector<int> other = Run(*children[i]);
                std::vector<int> both;
                std::set_intersection(ids.begin(), ids.end(), other.begin(), other.end(),
                                      std::back_inserter(both));
                ids = std::move(both);
            }
            return ids;
        }
        case PlanNode::Op::Union: {
            // Starts empty, so a Union without children gives no IDs.
            std::vector<int> ids;
            for (const PlanNode& child : APlan.Children) {
                const std::vector<int> other = Run(child);
                std::vector<int> either;
                either.reserve(ids.size() + other.size());
                std::set_union(ids.begin(), ids.end(), other.begin(), other.end(),
                               std::back_inserter(either));
                ids = std::move(either);
            }
            return ids;
        }
        case PlanNode::Op::Subtract: {
            // The first child minus each later one; the loop ends once nothing is left.
            std::vector<int> ids = Run(APlan.Children.front());
            for (std::size_t i = 1; i < APlan.Children.size() && !ids.empty(); ++i) {
                const PlanNode& child = APlan.Children[i];
                const std::vector<int> other =
                    ShouldProbe(child, ids.size()) ? Probe(child, ids) : Run(child);
                std::vector<int> rest;
                std::set_difference(ids.begin(), ids.end(), other.begin(), other.end(),
                                    std::back_inserter(rest));
                ids = std::move(rest);
            }
            return ids;
        }
        case PlanNode::Op::Filter:
            return RunFilter(APlan);
    }
    return {};
}

// Only a node with a probe statement can be probed, and only for at most FProbeLimit candidates
// (kProbeLimit unless SetProbeLimit changed it).
bool SearchIndex::ShouldProbe(const PlanNode& APlan, std::size_t ACandidates) const {
    return !APlan.Probe.isEmpty() && ACandidates <= FProbeLimit;
}

std::vector<int> SearchIndex::Probe(const PlanNode& APlan,
                                    const std::vector<int>& ACandidates) const {
    // The probe statement takes the same leading parameters as the node's own statement.
    return RunChunked(APlan.Probe, APlan.Statement.Binds, ACandidates);
}

std::vector<int> SearchIndex::RunChunked(const QByteArray& APrefix,
                                         const std::vector<SqlValue>& ABinds,
                                         const std::vector<int>& ACandidates) const {
    // The candidates go in as parameters after the statement's own, a chunk at a time.
    constexpr std::size_t kChunk = 256;
    // With 2 binds and 600 candidates, the chunks hold 256, 256 and 88 candidates, numbered ?3 to
    // ?258, ?3 to ?258 and ?3 to ?90; each chunk compiles its own statement.
    const int first = static_cast<int>(ABinds.size()) + 1;
    std::vector<int> ids;
    for (std::size_t start = 0; start < ACandidates.size(); start += kChunk) {
        const std::size_t count = std::min(kChunk, ACandidates.size() - start);
        // APrefix ends inside an open "(", which the ')' appended after the placeholder list
        // closes.
        QByteArray sql = APrefix;
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) sql += ", ";
            sql += '?' + QByteArray::number(first + static_cast<int>(i));
        }
        sql += ')';
        SqliteStatement statement(*FDb, sql);
        Bind(statement, ABinds, 1);
        for (std::size_t i = 0; i < count; ++i) {
            statement.BindInt(first + static_cast<int>(i), ACandidates[start + i]);
        }
        while (statement.Step()) ids.push_back(static_cast<int>(statement.Int(0)));
    }
    // Rows from separate chunks are merged without assuming their order, hence the normalizing; no
    // candidates means no statement runs and the result is empty.
    return Normalized(std::move(ids));
}

// Returns the IDs of the base child whose rows meet the Condition; its SQL refers to the messages
// table as m.
std::vector<int> SearchIndex::RunFilter(const PlanNode& APlan) const {
    const QByteArray condition = APlan.Condition.Sql;
    const std::vector<SqlValue>& binds = APlan.Condition.Binds;
    const auto selectAll = [&] {
        SqliteStatement statement(*FDb, "SELECT m.id FROM messages AS m WHERE " + condition);
        Bind(statement, binds, 1);
        std::vector<int> ids;
        while (statement.Step()) ids.push_back(static_cast<int>(statement.Int(0)));
        return Normalized(std::move(ids));
    };
    const PlanNode& base = APlan.Children.front();
    // With an All base there is no candidate list to narrow: the condition alone decides.
    if (base.Type == PlanNode::Op::All) return selectAll();
    const std::vector<int> candidates = Run(base);
    // An empty base ends the filter without running the condition.
    if (candidates.empty()) return {};
    // Few candidates: the condition is tested on just them; otherwise every row meeting it is read
    // and intersected with the candidates.
    if (candidates.size() <= FProbeLimit) {
        return RunChunked("SELECT m.id FROM messages AS m WHERE (" + condition + ") AND m.id IN (",
                          binds, candidates);
    }
    const std::vector<int> matching = selectAll();
    std::vector<int> both;
    std::set_intersection(candidates.begin(), candidates.end(), matching.begin(), matching.end(),
                          std::back_inserter(both));
    return both;
}

const std::vector<int>& SearchIndex::AllIds() const {
    // Read on the first call and kept for the object's life; the file is opened read-only, so the
    // list stays current for this object.
    if (!FAllIds) {
        SqliteStatement statement(*FDb, "SELECT id FROM messages");
        std::vector<int> ids;
        while (statement.Step()) ids.push_back(static_cast<int>(statement.Int(0)));
        FAllIds = Normalized(std::move(ids));
    }
    return *FAllIds;
}

const std::vector<std::pair<int, qint64>>& SearchIndex::Dates() const {
    if (!FDates) {
        SqliteStatement statement(*FDb, "SELECT id, date FROM messages");
        std::vector<std::pair<int, qint64>> dates;
        while (statement.Step()) {
            dates.emplace_back(static_cast<int>(statement.Int(0)),
                               statement.IsNull(1) ? kNoDate : statement.Int(1));
        }
        // Pairs sort by ID first, the order the lower_bound in Search depends on.
        std::sort(dates.begin(), dates.end());
        FDates = std::move(dates);
    }
    return *FDates;
}

std::vector<LabelEntry> SearchIndex::Labels() const {
    SqliteStatement statement(*FDb, "SELECT name, messages FROM labels");
    std::vector<LabelCount> labels;
    while (statement.Step()) {
        labels.push_back({statement.Text(0), static_cast<int>(statement.Int(1))});
    }
    // ArrangeLabels decides the display order.
    return ArrangeLabels(labels);
}

SearchResult SearchIndex::LabelMessages(const QString& AName, ResultOrder AOrder) const {
    PlanNode plan;
    plan.Type = PlanNode::Op::Ids;
    // Matches the label name exactly through ?1; running it through Search gives it the same
    // ordering choices as a query.
    plan.Statement = {"SELECT ml.message FROM labels AS l JOIN message_labels AS ml"
                      " ON ml.label = l.id WHERE l.name = ?1",
                      {AName}};
    return Search(plan, AOrder);
}

std::vector<int> SearchIndex::Conversation(int AId) const {
    SqliteStatement thread(*FDb, "SELECT thread FROM messages WHERE id = ?1");
    thread.BindInt(1, AId);
    // An ID with no row gives an empty conversation, and an empty thread key gives just AId.
    if (!thread.Step()) return {};
    const QString key = thread.Text(0);
    if (key.isEmpty()) return {AId};
    // SQLite sorts NULL before any number in ascending order, so undated members come first and
    // equal dates fall back to ID.
    SqliteStatement members(*FDb,
                            "SELECT id FROM messages WHERE thread = ?1 ORDER BY date, id");
    members.BindText(1, key);
    std::vector<int> ids;
    while (members.Step()) ids.push_back(static_cast<int>(members.Int(0)));
    return ids;
}

std::optional<MessageInfo> SearchIndex::Message(int AId) const {
    SqliteStatement row(*FDb,
                        "SELECT date, size, subject, from_text, to_text, cc_text, thread,"
                        " message_id, attachment_names, attachment_types FROM messages"
                        " WHERE id = ?1");
    row.BindInt(1, AId);
    if (!row.Step()) return std::nullopt;
    MessageInfo info;
    info.Id = AId;
    // A NULL date leaves Date empty rather than zero.
    if (!row.IsNull(0)) info.Date = row.Int(0);
    info.SizeBytes = row.Int(1);
    info.Subject = row.Text(2);
    info.From = row.Text(3);
    info.To = row.Text(4);
    info.Cc = row.Text(5);
    info.Thread = row.Text(6);
    info.MessageId = row.Text(7);
    info.Attachments = Attachments(row.Text(8), row.Text(9));
    SqliteStatement labels(*FDb,
                           "SELECT l.name FROM message_labels AS ml JOIN labels AS l"
                           " ON l.id = ml.label WHERE ml.message = ?1");
    labels.BindInt(1, AId);
    // The counts are 0 because only the order matters here; ArrangeLabels puts the names into
    // label-list order.
    std::vector<LabelCount> names;
    while (labels.Step()) names.push_back({labels.Text(0), 0});
    for (const LabelEntry& entry : ArrangeLabels(names)) info.Labels.append(entry.Name);
    return info;
}

IndexSummary SearchIndex::Summary() const {
    SqliteStatement statement(*FDb, "SELECT key, value FROM meta");
    QHash<QString, qint64> values;
    while (statement.Step()) values.insert(statement.Text(0), statement.Int(1));
    // A key missing from meta reads as 0, QHash::value's default.
    return {values.value(QStringLiteral("messages")), values.value(QStringLiteral("max_id")),
            values.value(QStringLiteral("id_sum")), values.value(QStringLiteral("body_bytes"))};
}

// Compares count, largest and sum: {2, 5, 9} gives 3, 9 and 16; an empty AIds gives three zeros.
// Only these totals are compared, so {1, 5, 6} and {2, 4, 6} (count 3, largest 6, sum 12) match
// the same summary.
bool SummaryMatchesIds(const IndexSummary& ASummary, const std::vector<int>& AIds) {
    qint64 maxId = 0;
    qint64 sum = 0;
    for (const int id : AIds) {
        maxId = std::max<qint64>(maxId, id);
        sum += id;
    }
    return ASummary.Messages == static_cast<qint64>(AIds.size()) && ASummary.MaxId == maxId &&
           ASummary.IdSum == sum;
}

}  // namespace korvane::searchindex
