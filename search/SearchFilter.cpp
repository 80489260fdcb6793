/*
 * Turns the search window's criteria into the message table's filter text and applies it.
 * BuildFilterText walks the five rows in SearchRow order and skips rows with no value. For each
 * filled row it writes the field word, operation word, quoted value, separator and condition word,
 * then adds the attach piece. ApplySearch clears the table's filter before it decides whether to
 * set a new one.
 */
#include "search/SearchFilter.h"

namespace korvane::search {

using namespace Qt::StringLiterals;

namespace {

// Indices of the operation lists with a word of their own; the others write their entry.
constexpr int kEqual = 0;
constexpr int kContains = 1;
constexpr int kNotContains = 2;

const QString kEqualWord = u" = "_s;
const QString kLikeWord = u" Like "_s;
const QString kNotLikeWord = u" Not Like "_s;
const QString kAttachFieldWord = u" anexo "_s;

struct RowWords {
    const char16_t* Field;
    const char16_t* Separator;
};

// Indexed by SearchRow, so the entries must stay in the enum's order.
constexpr std::array<RowWords, kSearchRowCount> kRowWords = {{
    {u" From ", u" "},
    {u" assunto ", u" "},
    {u" para ", u"  "},
    {u" Dataenvio ", u" "},
    {u" tamanho ", u" "},
}};

// A negative or past-the-end index, kNoSelection (-1) among them, counts as no selection.
bool IsEntry(int AIndex, const QStringList& AEntries) {
    return AIndex >= 0 && AIndex < AEntries.size();
}

// The operation word after a row whose operation list has AIndex selected; AWord is the word the
// previous filled row left.
QString UpdatedOperationWord(const QString& AWord, int AIndex) {
    // With no selection the previous filled row's word carries over; on the first filled row that
    // word is empty.
    if (!IsEntry(AIndex, OperationEntries())) return AWord;
    switch (AIndex) {
        case kEqual:
            return kEqualWord;
        case kContains:
            return kLikeWord;
        case kNotContains:
            return kNotLikeWord;
        default:
            // Entries 3 to 7 (">", "<", ">=", "<=", and the empty one) are written as they are
            // between blanks, so the empty entry gives two blanks.
            return u' ' + OperationEntries()[AIndex] + u' ';
    }
}

QString Quoted(QString AText) {
    // Example: O'Brien becomes 'O''Brien'.
    AText.replace(u'\'', u"''"_s);
    return u'\'' + AText + u'\'';
}

}  // namespace

const QStringList& OperationEntries() {
    static const QStringList entries = {u"equal"_s, u"contains"_s, u"not contains"_s, u">"_s,
                                        u"<"_s,     u">="_s,       u"<="_s,           QString()};
    return entries;
}

const QStringList& ConditionEntries() {
    static const QStringList entries = {u"or"_s, u"and"_s};
    return entries;
}

const QStringList& AttachOperationEntries() {
    static const QStringList entries = {u"equal"_s};
    return entries;
}

QString FieldWord(SearchRow ARow) {
    return QString::fromUtf16(kRowWords[static_cast<int>(ARow)].Field);
}

QString ConditionSeparator(SearchRow ARow) {
    return QString::fromUtf16(kRowWords[static_cast<int>(ARow)].Separator);
}

bool SearchCriteria::IsEmpty() const {
    for (const CriterionRow& row : Rows) {
        if (!row.Value.isEmpty()) return false;
    }
    // The attach value counts as a criterion too.
    return Attach.isEmpty();
}

QString BuildFilterText(const SearchCriteria& ACriteria) {
    QString text;
    QString operation;  // shared by the rows of this build
    for (int i = 0; i < kSearchRowCount; ++i) {
        const auto row = static_cast<SearchRow>(i);
        const CriterionRow& criterion = ACriteria[row];
        if (criterion.Value.isEmpty()) continue;
        // The word is kept across iterations, so a later row without a selection reuses it.
        operation = UpdatedOperationWord(operation, criterion.Operation);
        const QString condition = IsEntry(criterion.Condition, ConditionEntries())
                                      ? ConditionEntries()[criterion.Condition]
                                      : QString();
        // Example: Subject "invoice" with "contains" and condition "and" gives " assunto  Like
        // '%invoice%' and".
        const bool like = operation == kLikeWord || operation == kNotLikeWord;
        const QString value = Quoted(like ? u'%' + criterion.Value + u'%' : criterion.Value);
        text += FieldWord(row) + operation + value + ConditionSeparator(row) + condition;
    }
    if (!ACriteria.Attach.isEmpty())
        text += kAttachFieldWord + kEqualWord + ACriteria.Attach + u' ';
    return text;
}

SearchOutcome ApplySearch(store::Table& ATable, const SearchCriteria& ACriteria) {
    // The flag goes off before the text changes, so a raise from SetFilter below leaves the table
    // unfiltered.
    ATable.SetFiltered(false);
    ATable.SetFilter(QString());
    if (ACriteria.IsEmpty()) return SearchOutcome::NotDefined;
    ATable.SetFilter(BuildFilterText(ACriteria));
    ATable.SetFiltered(true);
    return SearchOutcome::Applied;
}

}  // namespace korvane::search
