// An in-memory table: typed fields, rows in the order they were appended, a current row, and a
// filter text that hides the rows it does not hold for.
//
// The table is created open and empty. The operations the program relies on:
//   Open/Close/SetActive  closing keeps the rows; opening makes the first visible row current
//   First, Next, Eof      the classic walk: First(); while (!Eof()) { ...; Next(); }
//   Append, SetField, Post  a new row is started at the end, filled and stored
//   Delete                removes the current row; the next visible row becomes current
//   RecordCount           rows that pass the filter; TotalRowCount: every row
//   EmptyDataSet          removes every row, hidden ones too; the filter text and flag stay
//   SetFilter/SetFiltered while the flag is set, only rows for which the filter text holds are
//                         visible (language: store/Filter.h)
//   SaveToFile/LoadFromFile  the whole table, in the format of store/TableFile.h
// A pending appended row is completed (posted when a field was set, dropped otherwise) before the
// current row moves, the filter changes, the table closes or is saved. Text is cut to the field's
// size and converted as store/RowStore.h says, without an error.
//
// Views (a grid's model) follow the visible rows through a TableListener: told after each change,
// they never poll and never touch the current row, which belongs to whoever walks the table.
//
// Not for concurrent use. A table is neither copied nor moved: field accessors refer to it.
#pragma once

#include <QString>
#include <QStringView>
#include <vector>

#include "store/FieldDef.h"
#include "store/Filter.h"
#include "store/RowStore.h"
#include "store/StoreError.h"

namespace korvane::store {

// Texts of StoreError, each after the table's name and ": ".
inline constexpr char kTableClosedText[] = "Table is not open";
inline constexpr char kNotAppendingText[] = "No row is being appended";
inline constexpr char kNoCurrentRowText[] = "No current row";
inline constexpr char kRowOutOfRangeText[] = "Row %1 does not exist";
inline constexpr char kFieldIndexOutOfRangeText[] = "Field index %1 does not exist";
inline constexpr char kInvalidIntegerText[] = "'%1' is not a valid integer for field '%2'";

// Told after the visible rows of a table changed. A listener must not change the table from inside
// a call.
class TableListener {
public:
    virtual ~TableListener() = default;
    // One posted row became the last visible row.
    virtual void RowAppended() = 0;
    // Visible row AIndex was deleted; the rows after it moved up by one.
    virtual void RowRemoved(int AIndex) = 0;
    // Anything else: the table was emptied, loaded, filtered, opened or closed.
    virtual void RowsReset() = 0;
};

class Table {
public:
    // An open, empty table. `AName` comes first in error texts. Raises StoreError when the field
    // definitions are not valid (CheckFieldDefs).
    Table(QString AName, std::vector<FieldDef> AFields);
    virtual ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    const QString& Name() const { return FName; }
    const std::vector<FieldDef>& FieldDefs() const { return FRows.Fields(); }
    int FieldCount() const { return static_cast<int>(FRows.Fields().size()); }
    // Index of a field, its name matched without regard to letter case: -1 when there is none
    // (FindField), or a StoreError "<table>: Field 'x' not found" (FieldIndex).
    int FindField(QStringView AName) const;
    int FieldIndex(QStringView AName) const;
    // Grows each time the field definitions are replaced (by a load).
    quint64 FieldsRevision() const { return FFieldsRevision; }

    bool Active() const { return FActive; }
    void SetActive(bool AActive);
    // Opening applies the current filter and makes the first visible row current. When the
    // filtered flag is set and the filter text no longer parses (a load changed the fields, say),
    // the table opens unfiltered, the flag is cleared and the error is raised.
    void Open();
    void Close();

    // Navigation; raise when the table is closed.
    void First();
    void Next();
    // True on an empty view, while a row is being appended, on a closed table, and after Next
    // found no visible row after the current one.
    bool Eof() const;
    // Position of the current row among the visible rows (0 = first), or -1 when there is none.
    int RecNo() const;
    // Makes visible row `AIndex` current (a grid's selection).
    void MoveTo(int AIndex);

    // Starts a new row at the end, with 0 in integer fields and empty text; it is current until
    // posted.
    void Append();
    bool Appending() const { return FAppending; }
    // Sets a field of the row being appended. An integer stored in a text field is written in
    // decimal; a text stored in an integer field must read as an integer (blanks around it
    // allowed), or StoreError.
    void SetField(int AField, qint32 AValue);
    void SetField(int AField, const QString& AValue);
    void SetField(QStringView AName, qint32 AValue) { SetField(FieldIndex(AName), AValue); }
    void SetField(QStringView AName, const QString& AValue) { SetField(FieldIndex(AName), AValue); }
    // Stores the appended row; it stays current when the filter lets it through.
    void Post();

    // Removes the current row, or drops the row being appended.
    void Delete();

    // Rows that pass the filter (0 when closed); posted rows only.
    int RecordCount() const;
    // Every row, whatever the filter and whether open or not.
    int TotalRowCount() const;
    void EmptyDataSet();

    const QString& Filter() const { return FFilterText; }
    // While the flag is set on an open table, a new text is parsed at once: a text that does not
    // parse raises FilterError, clears the flag and stays set. While the flag is clear, the text
    // is not looked at.
    void SetFilter(const QString& AText);
    bool Filtered() const { return FFiltered; }
    // Setting the flag on an open table parses the text: FilterError leaves the flag cleared. On
    // a closed table the text is parsed when the table opens.
    void SetFiltered(bool AFiltered);
    const FilterLocale& Locale() const { return FLocale; }
    void SetFilterLocale(FilterLocale ALocale);

    // Completes a pending appended row, then writes every row (hidden ones too) to `AFileName`,
    // replacing it only once the new file is complete. Does nothing when the table is closed.
    // Raises StoreError naming the file.
    void SaveToFile(const QString& AFileName);
    // Appends to `AFileName` the rows posted since this table last wrote or read that file
    // (SaveToFile, LoadFromFile, AppendNewRows), in one transaction; a file the table does not
    // know to be its own up to those rows (another name, or the table was emptied since) is
    // written whole instead. Cheap on a large table: only the new rows are written. Rows deleted
    // after they reached the file stay in it until the next SaveToFile. Does nothing when the
    // table is closed. Raises StoreError naming the file.
    void AppendNewRows(const QString& AFileName);
    // Replaces the field definitions and rows by those of `AFileName` and opens the table,
    // positioned on the first visible row; a row being appended is dropped. The filter text and
    // flag stay. When the file cannot be read, or holds another table than this one (another
    // name), StoreError names it and the table is unchanged.
    void LoadFromFile(const QString& AFileName);
    // Empties the table and gives it back the field definitions it was made with (a load may have
    // replaced them).
    void ResetToOwnFields();

    // The current row's values (the row being appended, while there is one). With no current row
    // or on a closed table: 0 and empty text. An integer field reads as text in decimal; a text
    // field reads as an integer when its text is one (empty text reads 0), or StoreError.
    qint32 AsInteger(int AField) const;
    QString AsString(int AField) const;
    qint32 AsInteger(QStringView AName) const { return AsInteger(FieldIndex(AName)); }
    QString AsString(QStringView AName) const { return AsString(FieldIndex(AName)); }

    // Values of visible row `ARow` (0 = first), as a grid reads them; StoreError when there is no
    // such row or the table is closed.
    qint32 IntegerAt(int ARow, int AField) const;
    QString StringAt(int ARow, int AField) const;

    // Bytes held by the rows and the view.
    std::size_t MemoryUsage() const;

    // AListener is told of every later change until it is removed; it must be removed before it
    // is destroyed.
    void AddListener(TableListener* AListener);
    void RemoveListener(TableListener* AListener);

private:
    struct PendingValue {
        qint32 Integer = 0;
        QString Text;
    };

    StoreError Error(const char* AText) const;
    void CheckActive() const;
    void CheckField(int AField) const;
    qint32 TextToInteger(int AField, const QString& AText) const;
    void CompletePending();
    void DropPending();
    // Parses the filter when the flag is set and rebuilds the view; on a parse error clears the
    // flag and raises.
    void ApplyFilter();
    void InvalidateView();
    void EnsureView() const;
    quint32 VisibleCount() const;
    quint32 PhysicalRow(int AVisible) const;
    bool IsDeleted(quint32 ARow) const { return FDeletedCount != 0 && FDeleted[ARow]; }

    void NotifyReset();

    QString FName;
    std::vector<FieldDef> FOwnFields;
    std::vector<TableListener*> FListeners;
    // The file last written or read whole or appended to, and how many of the rows (physical,
    // deleted ones counted) it is known to hold; FFileRowsKnown is false once the rows changed in
    // another way than being appended.
    QString FFileName;
    quint32 FFileRows = 0;
    bool FFileRowsKnown = false;
    RowStore FRows;
    quint64 FFieldsRevision = 0;
    std::vector<bool> FDeleted;  // empty until the first delete
    quint32 FDeletedCount = 0;
    bool FActive = true;

    QString FFilterText;
    bool FFiltered = false;
    bool FFilterPending = false;  // flag or text changed while closed
    FilterLocale FLocale;
    CompiledFilter FCompiled;

    bool FAppending = false;
    bool FPendingModified = false;
    std::vector<PendingValue> FPending;

    // Visible rows: all rows in order (FViewAll, no filter and nothing deleted) or the physical
    // indices in FView. Rebuilt on demand after the rows or the filter changed.
    mutable bool FViewValid = false;
    mutable bool FViewAll = true;
    mutable std::vector<quint32> FView;
    mutable int FCursor = -1;
    mutable bool FEof = true;
};

// Accessor of one field of a table, found by name (again after a load changed the fields). Must
// not outlive its table.
class Field {
public:
    Field(Table& ATable, QString AFieldName);

    const QString& FieldName() const { return FFieldName; }
    // Raises StoreError "<table>: Field 'x' not found" when the table has no such field.
    int Index() const;

    qint32 AsInteger() const { return FTable.AsInteger(Index()); }
    QString AsString() const { return FTable.AsString(Index()); }
    void SetAsInteger(qint32 AValue) { FTable.SetField(Index(), AValue); }
    void SetAsString(const QString& AValue) { FTable.SetField(Index(), AValue); }

private:
    Table& FTable;
    QString FFieldName;
    mutable int FIndex = -1;
    mutable quint64 FRevision = 0;
};

}  // namespace korvane::store
