// What the search tests share: a small message table, a short way to write criteria, and the
// visible rows of the table.
#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <initializer_list>

#include "search/SearchFilter.h"
#include "store/MessageTables.h"

namespace korvane::search::test {

// Entries of the operation lists and the condition lists, by index.
inline constexpr int kEqual = 0;
inline constexpr int kContains = 1;
inline constexpr int kNotContains = 2;
inline constexpr int kGreater = 3;
inline constexpr int kLess = 4;
inline constexpr int kGreaterOrEqual = 5;
inline constexpr int kLessOrEqual = 6;
// kEmptyEntry is the last operation entry, whose text is empty; the rejected-filter tests expect
// it to behave like no operation at all.
inline constexpr int kEmptyEntry = 7;
// kOr and kAnd index the two-entry condition list, so they start again from zero.
inline constexpr int kOr = 0;
inline constexpr int kAnd = 1;
// Used for a list left with nothing chosen.
inline constexpr int kNone = kNoSelection;

// One filled row for Criteria: a value with an optional operation and condition. Both default to
// no selection, so a row given only a value has neither list chosen.
struct Filled {
    SearchRow Row;
    const char16_t* Value;
    int Operation = kNone;
    int Condition = kNone;
};

// Rows not named keep their default state, and a row named twice keeps its last entry. AAttach
// becomes the attach value and is empty by default.
inline SearchCriteria Criteria(std::initializer_list<Filled> ARows, const char16_t* AAttach = u"") {
    SearchCriteria criteria;
    for (const Filled& row : ARows)
        criteria[row.Row] = {QString::fromUtf16(row.Value), row.Operation, row.Condition};
    criteria.Attach = QString::fromUtf16(AAttach);
    return criteria;
}

// Text for one table record. Date and size are kept as text because the table fields are set from
// strings; ID and anexo are integers.
struct MessageRow {
    int ID;
    const char16_t* From;
    const char16_t* dataenvio;
    const char16_t* assunto;
    const char16_t* para;
    const char16_t* tamanho;
    int anexo;
};

// Five records covering an apostrophe, a non-ASCII letter, a size with a comma, mixed case in
// subjects, an empty para and both anexo values. The expected IDs in the window tests are worked
// out from these.
inline constexpr MessageRow kMessageRows[] = {
    {1, u"ana@example.com", u"01/02/2020 10:00:00", u"Annual report", u"bo@x.org", u"10", 1},
    {2, u"bob@x.org", u"15/01/2020 08:30:00", u"foo bar", u"ana@example.com", u"9", 0},
    {3, u"carl@x.org", u"31/12/2019 23:59:59", u"d'Ávila", u"bo@x.org", u"1,205", 0},
    {4, u"dora@x.org", u"02/02/2020 00:00:01", u"Re: FOO", u"z@x.org", u"999", 1},
    {5, u"eve@x.org", u"03/03/2021 12:00:00", u"100% sure", u"", u"0", 0},
};
inline constexpr int kMessageRowCount = static_cast<int>(std::size(kMessageRows));

// Appends and posts each record in table order, then moves back to the first record so every test
// starts at the top.
inline void Fill(store::CdsMens& ATable) {
    for (const MessageRow& row : kMessageRows) {
        ATable.Append();
        ATable.cds_mensID.SetAsInteger(row.ID);
        ATable.cds_mensFrom.SetAsString(QString::fromUtf16(row.From));
        ATable.cds_mensdataenvio.SetAsString(QString::fromUtf16(row.dataenvio));
        ATable.cds_mensassunto.SetAsString(QString::fromUtf16(row.assunto));
        ATable.cds_menspara.SetAsString(QString::fromUtf16(row.para));
        ATable.cds_menstamanho.SetAsString(QString::fromUtf16(row.tamanho));
        ATable.cds_mensanexo.SetAsInteger(row.anexo);
        ATable.Post();
    }
    ATable.First();
}

// IDs of the visible rows, in order.
inline QList<int> VisibleIds(store::CdsMens& ATable) {
    QList<int> ids;
    // Starts from First, so the cursor ends past the last visible record. Under an active filter
    // only the matching records are walked.
    for (ATable.First(); !ATable.Eof(); ATable.Next()) ids.append(ATable.cds_mensID.AsInteger());
    return ids;
}

inline const QList<int> kAllIds = {1, 2, 3, 4, 5};

}  // namespace korvane::search::test

// Lets SearchCriteria serve as a QTest data column that is read with QFETCH.
Q_DECLARE_METATYPE(korvane::search::SearchCriteria)
