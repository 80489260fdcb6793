/*
 * Implements a table as an append-only RowStore seen through a view. The view is a list of the
 * physical rows that are neither deleted nor rejected by the compiled filter; when nothing is
 * filtered or deleted it is all rows, with no list built. A cursor indexes the view. Append
 * collects values in a pending row, which Post writes to the store and the view; navigation,
 * closing and saving first post that row if it has values, or drop it if not. Deleting only marks
 * rows, while filter changes and loads rebuild the view lazily in EnsureView. Listeners hear of
 * resets, appended rows and removed rows.
 */
#include "store/Table.h"

#include <algorithm>
#include <numeric>

#include "store/TableFile.h"

namespace korvane::store {

Table::Table(QString AName, std::vector<FieldDef> AFields)
    : FName(std::move(AName)),
      FOwnFields((CheckFieldDefs(AFields), AFields)),
      FRows(std::move(AFields)) {}

Table::~Table() = default;

void Table::AddListener(TableListener* AListener) { FListeners.push_back(AListener); }

void Table::RemoveListener(TableListener* AListener) {
    // The erase-remove idiom drops every registration of this listener, including duplicates.
    FListeners.erase(std::remove(FListeners.begin(), FListeners.end(), AListener),
                     FListeners.end());
}

void Table::NotifyReset() {
    for (TableListener* listener : FListeners) listener->RowsReset();
}

StoreError Table::Error(const char* AText) const {
    // Messages begin with the table name, for example "cds_mens: " followed by the text.
    return StoreError(FName + QStringLiteral(": ") + QString::fromLatin1(AText));
}

void Table::CheckActive() const {
    if (!FActive) throw Error(kTableClosedText);
}

void Table::CheckField(int AField) const {
    if (AField < 0 || AField >= FieldCount()) {
        throw StoreError(FName + QStringLiteral(": ") +
                         QString::fromLatin1(kFieldIndexOutOfRangeText).arg(AField));
    }
}

// The namespace qualifier reaches the free function rather than this member of the same name.
int Table::FindField(QStringView AName) const { return store::FindField(FieldDefs(), AName); }

int Table::FieldIndex(QStringView AName) const {
    const int index = FindField(AName);
    if (index < 0) {
        throw StoreError(FName + QStringLiteral(": ") +
                         QString::fromLatin1(kFieldNotFoundText).arg(AName.toString()));
    }
    return index;
}

// ---------------------------------------------------------------------------------------------
// Open and close

void Table::SetActive(bool AActive) {
    if (AActive) {
        Open();
    } else {
        Close();
    }
}

void Table::Open() {
    if (FActive) return;
    FActive = true;
    // Without a valid view the cursor stays unset until EnsureView places it.
    FCursor = -1;
    FEof = true;
    // Rows and filter unchanged since closing: the view still holds; only the position resets.
    if (FViewValid) {
        FCursor = VisibleCount() > 0 ? 0 : -1;
        FEof = FCursor < 0;
    }
    if (FFilterPending) {
        // The pending filter is compiled now that the table is open. A compile error propagates
        // with the table left active and filtering turned off.
        FFilterPending = false;
        ApplyFilter();  // tells the listeners
        return;
    }
    NotifyReset();
}

void Table::Close() {
    if (!FActive) return;
    // A pending row with values is posted, and one without is dropped, while the table is still
    // active.
    CompletePending();
    FActive = false;
    NotifyReset();
}

// ---------------------------------------------------------------------------------------------
// The view

void Table::InvalidateView() {
    FViewValid = false;
    FView.clear();
    // shrink_to_fit releases the list's memory, which can be four bytes per row.
    FView.shrink_to_fit();
}

void Table::EnsureView() const {
    if (FViewValid) return;
    const quint32 rows = FRows.RowCount();
    const bool filtering = FFiltered && !FCompiled.PassesAll();
    // With no filter in effect and no deletions, the view covers every row and no list is built,
    // so a very large table needs no per-row list.
    FViewAll = !filtering && FDeletedCount == 0;
    FView.clear();
    if (!FViewAll) {
        for (quint32 row = 0; row < rows; ++row) {
            // A row is visible when it is not deleted and, while filtering, the compiled filter
            // matches it.
            if (!IsDeleted(row) && (!filtering || FCompiled.Matches(FRows, row))) {
                FView.push_back(row);
            }
        }
        FView.shrink_to_fit();
    }
    FViewValid = true;
    // Every rebuild moves the cursor to the first visible row, or to -1 when there is none.
    FCursor = VisibleCount() > 0 ? 0 : -1;
    FEof = FCursor < 0;
}

quint32 Table::VisibleCount() const {
    return FViewAll ? FRows.RowCount() : static_cast<quint32>(FView.size());
}

quint32 Table::PhysicalRow(int AVisible) const {
    // In the all-rows view a visible index is already the physical row; otherwise the list maps
    // it.
    return FViewAll ? static_cast<quint32>(AVisible) : FView[AVisible];
}

void Table::ApplyFilter() {
    // A pending row is settled against the old view before the view is dropped.
    CompletePending();
    InvalidateView();
    // The old filter is discarded first, so a failed compile leaves no filter in force. The
    // failure turns filtering off and still tells the listeners before rethrowing.
    FCompiled = CompiledFilter();
    if (FFiltered) {
        try {
            FCompiled = CompiledFilter::Compile(FFilterText, FName, FieldDefs(), FLocale);
        } catch (...) {
            FFiltered = false;
            NotifyReset();
            throw;
        }
    }
    NotifyReset();
}

// ---------------------------------------------------------------------------------------------
// Navigation

void Table::First() {
    CheckActive();
    CompletePending();
    EnsureView();
    FCursor = VisibleCount() > 0 ? 0 : -1;
    FEof = FCursor < 0;
}

void Table::Next() {
    CheckActive();
    CompletePending();
    EnsureView();
    // At the last visible row the cursor stays where it is and only Eof becomes true.
    if (FCursor >= 0 && static_cast<quint32>(FCursor) + 1 < VisibleCount()) {
        ++FCursor;
        FEof = false;
    } else {
        FEof = true;
    }
}

bool Table::Eof() const {
    // While appending, the pending row has no place in the view, so Eof is true and RecNo is -1.
    if (!FActive || FAppending) return true;
    EnsureView();
    return FEof || VisibleCount() == 0;
}

int Table::RecNo() const {
    if (!FActive || FAppending) return -1;
    EnsureView();
    return FCursor;
}

void Table::MoveTo(int AIndex) {
    CheckActive();
    CompletePending();
    EnsureView();
    if (AIndex < 0 || static_cast<quint32>(AIndex) >= VisibleCount()) {
        throw StoreError(FName + QStringLiteral(": ") +
                         QString::fromLatin1(kRowOutOfRangeText).arg(AIndex));
    }
    FCursor = AIndex;
    FEof = false;
}

// ---------------------------------------------------------------------------------------------
// Appending

void Table::Append() {
    CheckActive();
    CompletePending();
    // Each pending value starts default-constructed, and fields never set are posted with those
    // defaults.
    FPending.assign(FieldDefs().size(), PendingValue());
    FAppending = true;
    // An Append with no SetField call is dropped by CompletePending instead of being posted.
    FPendingModified = false;
}

void Table::CompletePending() {
    if (!FAppending) return;
    if (FPendingModified) {
        Post();
    } else {
        DropPending();
    }
}

void Table::DropPending() {
    FAppending = false;
    FPendingModified = false;
    FPending.clear();
}

qint32 Table::TextToInteger(int AField, const QString& AText) const {
    // Blank or all-space text reads as 0. Otherwise the trimmed text must parse as a decimal
    // 32-bit integer, so " 12 " gives 12 and "12a" throws.
    if (AText.trimmed().isEmpty()) return 0;
    bool ok = false;
    const qint32 value = AText.trimmed().toInt(&ok);
    if (!ok) {
        throw StoreError(
            FName + QStringLiteral(": ") +
            QString::fromLatin1(kInvalidIntegerText).arg(AText, FieldDefs()[AField].Name));
    }
    return value;
}

void Table::SetField(int AField, qint32 AValue) {
    CheckActive();
    CheckField(AField);
    if (!FAppending) throw Error(kNotAppendingText);
    const FieldDef& field = FieldDefs()[AField];
    if (field.Type == FieldType::Integer) {
        FPending[AField].Integer = AValue;
    } else {
        // An integer set on a text field is stored as its decimal text, cut like any other text.
        FPending[AField].Text = NormalizeFieldText(field, QString::number(AValue));
    }
    FPendingModified = true;
}

void Table::SetField(int AField, const QString& AValue) {
    CheckActive();
    CheckField(AField);
    if (!FAppending) throw Error(kNotAppendingText);
    const FieldDef& field = FieldDefs()[AField];
    if (field.Type == FieldType::Integer) {
        FPending[AField].Integer = TextToInteger(AField, AValue);
    } else {
        FPending[AField].Text = NormalizeFieldText(field, AValue);
    }
    FPendingModified = true;
}

void Table::Post() {
    CheckActive();
    if (!FAppending) throw Error(kNotAppendingText);
    // The view is brought up to date first, so the new row lands in it the same way whenever
    // the filter last changed.
    EnsureView();
    const std::vector<FieldDef>& fields = FieldDefs();
    try {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].Type == FieldType::Integer) {
                FRows.PushInteger(static_cast<int>(i), FPending[i].Integer);
            } else {
                FRows.PushText(static_cast<int>(i), FPending[i].Text);
            }
        }
        // FDeleted stays empty until the first Delete. Once in use, it gains one false entry per
        // posted row so its length keeps matching the row count.
        if (!FDeleted.empty()) FDeleted.push_back(false);
    } catch (...) {
        // A failed push removes the values already pushed, so every column keeps one value per
        // completed row. The pending row stays for another try.
        FRows.DropPartialRow();
        throw;
    }
    FRows.EndRow();
    DropPending();

    const quint32 row = FRows.RowCount() - 1;
    bool visible = true;
    // In the all-rows view the new row is visible at once, because the visible count is the row
    // count.
    if (!FViewAll) {
        visible = !FFiltered || FCompiled.Matches(FRows, row);
        if (visible) FView.push_back(row);
    }
    const quint32 count = VisibleCount();
    // The cursor moves to the last visible row. A row the filter rejects leaves the cursor there
    // with Eof set.
    FCursor = count > 0 ? static_cast<int>(count) - 1 : -1;
    FEof = !visible;
    if (visible) {
        for (TableListener* listener : FListeners) listener->RowAppended();
    }
}

// ---------------------------------------------------------------------------------------------
// Removing rows

void Table::Delete() {
    CheckActive();
    if (FAppending) {
        DropPending();
        return;
    }
    EnsureView();
    if (FCursor < 0) throw Error(kNoCurrentRowText);
    const quint32 row = PhysicalRow(FCursor);
    // The deleted flags are created on the first deletion, one per physical row.
    if (FDeleted.empty()) FDeleted.assign(FRows.RowCount(), false);
    FDeleted[row] = true;
    ++FDeletedCount;
    // Deleting from the implicit all-rows view first writes it out as 0..n-1, so the row can be
    // erased from the list.
    if (FViewAll) {
        FView.resize(FRows.RowCount());
        std::iota(FView.begin(), FView.end(), quint32{0});
        FViewAll = false;
    }
    const int removed = FCursor;
    FView.erase(FView.begin() + FCursor);
    const int count = static_cast<int>(FView.size());
    // Deleting the last visible row moves the cursor up one. Deleting the only row leaves -1 with
    // Eof set.
    if (FCursor >= count) FCursor = count - 1;
    FEof = count == 0;
    // Listeners receive the visible index that was removed, not the physical row.
    for (TableListener* listener : FListeners) listener->RowRemoved(removed);
}

int Table::RecordCount() const {
    if (!FActive) return 0;
    EnsureView();
    return static_cast<int>(VisibleCount());
}

// Counts the rows not deleted, whatever the filter, and works on a closed table too.
int Table::TotalRowCount() const { return static_cast<int>(FRows.RowCount() - FDeletedCount); }

void Table::EmptyDataSet() {
    DropPending();
    FRows.Clear();
    // The store no longer matches any file, so the next AppendNewRows saves the whole table.
    FFileRowsKnown = false;
    FDeleted.clear();
    FDeleted.shrink_to_fit();
    FDeletedCount = 0;
    InvalidateView();
    NotifyReset();
}

// ---------------------------------------------------------------------------------------------
// Filter

void Table::SetFilter(const QString& AText) {
    if (AText == FFilterText) return;
    FFilterText = AText;
    // While filtering is off, the new text is only recorded.
    if (!FFiltered) return;
    if (FActive) {
        ApplyFilter();
    } else {
        // A closed table compiles the filter the next time it is opened.
        FFilterPending = true;
        InvalidateView();
    }
}

void Table::SetFiltered(bool AFiltered) {
    if (AFiltered == FFiltered) return;
    FFiltered = AFiltered;
    if (FActive) {
        ApplyFilter();
    } else {
        FFilterPending = true;
        InvalidateView();
    }
}

void Table::SetFilterLocale(FilterLocale ALocale) {
    FLocale = std::move(ALocale);
    if (!FFiltered) return;
    if (FActive) {
        ApplyFilter();
    } else {
        FFilterPending = true;
        InvalidateView();
    }
}

// ---------------------------------------------------------------------------------------------
// Files

void Table::SaveToFile(const QString& AFileName) {
    if (!FActive) return;
    CompletePending();
    SaveTableFile(AFileName, FName, FRows, FDeleted);
    FFileName = AFileName;
    // Recording the row count lets AppendNewRows later write only the rows added after this save.
    FFileRows = FRows.RowCount();
    FFileRowsKnown = true;
}

void Table::AppendNewRows(const QString& AFileName) {
    if (!FActive) return;
    CompletePending();
    // A whole save is needed when the file's row count is unknown, the file is another one, or the
    // store holds fewer rows than were written. For example, with 100 rows saved and 103 now,
    // AppendTableFile gets the 100 already in the file.
    if (!FFileRowsKnown || FFileName != AFileName || FFileRows > FRows.RowCount()) {
        SaveToFile(AFileName);
        return;
    }
    // No rows were added since the file was written, so there is nothing to write.
    if (FFileRows == FRows.RowCount()) return;
    try {
        AppendTableFile(AFileName, FName, FRows, FDeleted, FFileRows);
    } catch (...) {
        // The file is not what this table wrote (removed, replaced): the next time it is written
        // whole.
        FFileRowsKnown = false;
        throw;
    }
    FFileRows = FRows.RowCount();
}

void Table::ResetToOwnFields() {
    EmptyDataSet();
    // When the store already has the table's own fields, emptying it is enough.
    if (FRows.Fields() == FOwnFields) return;
    // A loaded file may have brought other fields. The store is rebuilt with the table's own, and
    // the revision change makes every Field look its index up again.
    FRows = RowStore(FOwnFields);
    ++FFieldsRevision;
    FCompiled = CompiledFilter();
    InvalidateView();
    if (FActive) {
        // The filter is read again for the fields restored; one that does not fit them is cleared
        // as on any opening.
        ApplyFilter();
    } else {
        FFilterPending = true;
    }
}

void Table::LoadFromFile(const QString& AFileName) {
    QString tableName;
    RowStore rows = LoadTableFile(AFileName, &tableName);
    // A file of another table is refused before any state changes, so the table keeps its rows.
    if (tableName != FName) {
        throw StoreError(
            QString::fromLatin1(kOtherTableFileText).arg(AFileName, tableName, FName));
    }
    DropPending();
    FRows = std::move(rows);
    // The loaded file may define its own fields, so bumping the revision makes every Field resolve
    // its index again by name.
    ++FFieldsRevision;
    FFileName = AFileName;
    FFileRows = FRows.RowCount();
    FFileRowsKnown = true;
    FDeleted.clear();
    FDeleted.shrink_to_fit();
    FDeletedCount = 0;
    // Loading opens the table. A filter that does not compile for the loaded fields turns
    // filtering off and throws from ApplyFilter, with the loaded rows already in place.
    FActive = true;
    FFilterPending = false;
    FCompiled = CompiledFilter();
    InvalidateView();
    ApplyFilter();
}

// ---------------------------------------------------------------------------------------------
// Readers

qint32 Table::AsInteger(int AField) const {
    CheckField(AField);
    if (FieldDefs()[AField].Type != FieldType::Integer) {
        // A text field read as an integer parses its text, so blank text gives 0 and non-numeric
        // text throws.
        return TextToInteger(AField, AsString(AField));
    }
    // With the table closed or no current row, integer fields read as 0 and text fields as empty.
    if (!FActive) return 0;
    // During Append, the readers return the pending values rather than the cursor row.
    if (FAppending) return FPending[AField].Integer;
    EnsureView();
    if (FCursor < 0) return 0;
    return FRows.Integer(AField, PhysicalRow(FCursor));
}

QString Table::AsString(int AField) const {
    CheckField(AField);
    if (!FActive) return {};
    if (FAppending) {
        if (FieldDefs()[AField].Type == FieldType::Integer) {
            return QString::number(FPending[AField].Integer);
        }
        return FPending[AField].Text;
    }
    EnsureView();
    if (FCursor < 0) return {};
    return FRows.String(AField, PhysicalRow(FCursor));
}

qint32 Table::IntegerAt(int ARow, int AField) const {
    CheckField(AField);
    if (FieldDefs()[AField].Type != FieldType::Integer) {
        return TextToInteger(AField, StringAt(ARow, AField));
    }
    CheckActive();
    EnsureView();
    // Row indexes here are visible positions in the view, from 0 to the visible count minus one.
    if (ARow < 0 || static_cast<quint32>(ARow) >= VisibleCount()) {
        throw StoreError(FName + QStringLiteral(": ") +
                         QString::fromLatin1(kRowOutOfRangeText).arg(ARow));
    }
    return FRows.Integer(AField, PhysicalRow(ARow));
}

QString Table::StringAt(int ARow, int AField) const {
    CheckField(AField);
    CheckActive();
    EnsureView();
    if (ARow < 0 || static_cast<quint32>(ARow) >= VisibleCount()) {
        throw StoreError(FName + QStringLiteral(": ") +
                         QString::fromLatin1(kRowOutOfRangeText).arg(ARow));
    }
    return FRows.String(AField, PhysicalRow(ARow));
}

std::size_t Table::MemoryUsage() const {
    // The deleted flags are counted at one bit each, as vector<bool> packs them.
    return FRows.MemoryUsage() + FView.capacity() * sizeof(quint32) + FDeleted.capacity() / 8;
}

// ---------------------------------------------------------------------------------------------

Field::Field(Table& ATable, QString AFieldName)
    : FTable(ATable), FFieldName(std::move(AFieldName)) {}

int Field::Index() const {
    // The index is cached and looked up again by name whenever a load or a field reset changes the
    // revision. A name the table lacks throws from FieldIndex.
    if (FIndex < 0 || FRevision != FTable.FieldsRevision()) {
        FIndex = FTable.FieldIndex(FFieldName);
        FRevision = FTable.FieldsRevision();
    }
    return FIndex;
}

}  // namespace korvane::store
