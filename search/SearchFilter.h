// The search window's criteria as a value, the filter text they build for the message table, and
// how that text is applied. Qt Core only: the window reads its widgets into a SearchCriteria and
// calls ApplySearch.
//
// How the text is built:
//   - one operation word is shared by the criteria of one build: a filled row without a selected
//     operation keeps the word of the previous filled row, and the first filled row without one
//     gets none (the table then reports the text as malformed);
//   - values are quoted with single quotes, a quote inside doubled; for "contains" and
//     "not contains" the value is wrapped in "%";
//   - each piece is field word + operation word + quoted value + separator + condition word, with
//     the field words' surrounding blanks and the two-blank separator of "To:" kept;
//   - the "Attach:" value goes in unquoted after " anexo  = ".
#pragma once

#include <QString>
#include <QStringList>
#include <array>

#include "store/Table.h"

namespace korvane::search {

inline constexpr char kFilterNotDefinedText[] = "Search filter not defined";

// The rows of the window that carry an operation and a condition, in building order.
enum class SearchRow { From, Subject, To, Date, Size };
inline constexpr int kSearchRowCount = 5;

// A list's selection: the index of the selected entry, or kNoSelection. An index outside the
// list counts as no selection.
inline constexpr int kNoSelection = -1;

// Entries of the operation lists, by index: "equal", "contains", "not contains", ">", "<",
// ">=", "<=", "" (an empty entry).
const QStringList& OperationEntries();
// Entries of the condition lists: "or", "and".
const QStringList& ConditionEntries();
// The single entry of the "Attach:" row's operation list, which is never read.
const QStringList& AttachOperationEntries();

// The field word of a row (" From ", " assunto ", " para ", " Dataenvio ", " tamanho ") and the
// separator written before its condition word (" ", two blanks for To).
QString FieldWord(SearchRow ARow);
QString ConditionSeparator(SearchRow ARow);

struct CriterionRow {
    QString Value;
    int Operation = kNoSelection;
    int Condition = kNoSelection;

    friend bool operator==(const CriterionRow&, const CriterionRow&) = default;
};

struct SearchCriteria {
    std::array<CriterionRow, kSearchRowCount> Rows;
    QString Attach;

    CriterionRow& operator[](SearchRow ARow) { return Rows[static_cast<int>(ARow)]; }
    const CriterionRow& operator[](SearchRow ARow) const { return Rows[static_cast<int>(ARow)]; }

    // True when all six values are empty (blanks count as a value).
    bool IsEmpty() const;

    friend bool operator==(const SearchCriteria&, const SearchCriteria&) = default;
};

// The filter text of ACriteria; empty exactly when ACriteria.IsEmpty().
QString BuildFilterText(const SearchCriteria& ACriteria);

enum class SearchOutcome {
    Applied,     // the built text is set and the filtered flag on
    NotDefined,  // every value empty: the table is left unfiltered, with an empty filter text
};

// What "Search" does to the table: clears the filtered flag and the filter text; when every value
// is empty, stops there (NotDefined); otherwise sets the built text and the flag. A text that
// does not parse raises store::FilterError with the table's message, leaving the flag cleared,
// the text set and every row visible.
SearchOutcome ApplySearch(store::Table& ATable, const SearchCriteria& ACriteria);

}  // namespace korvane::search
