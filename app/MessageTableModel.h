// The grid's view of the message table: the visible rows of `cds_mens`, read where they are
// (StringAt/IntegerAt), never copied and never through the table's current row, which belongs to
// whoever walks the table (the import, a deletion).
//
// The model follows the table through its change seam. Rows appended during an import reach the
// view in batches (at most one insertion per flush interval), so the window never redraws or
// relayouts per row; a deletion is passed on at once; anything else resets the model.
//
// Sorting (a click on a column title) orders a permutation of row indices held here; the table and
// its files keep their order. Each column's sort keys are computed the first time it is sorted and
// kept until the table resets: ID and size as numbers, the date as a date-time, text by the
// locale's collation. A stable sort keeps equal rows in table order. Rows appended while sorted
// are merged into place.
#pragma once

#include <QAbstractTableModel>
#include <QCollator>
#include <QCollatorSortKey>
#include <QIcon>
#include <QTimer>
#include <functional>
#include <optional>
#include <vector>

#include "store/MessageTables.h"

namespace korvane::app {

// Columns of the grid, in order.
enum GridColumn : int {
    kColumnId,
    kColumnFrom,
    kColumnAssunto,
    kColumnPara,
    kColumnDataenvio,
    kColumnTamanho,
    kColumnAnexo,
    kColumnCount,
};

// Reads a date as `dataenvio` holds it: days since 1899-12-30, or nothing when it cannot be read.
using DateReader = std::function<std::optional<double>(const QString&)>;

// Appended rows wait at most this long before the view is told.
inline constexpr int kAppendFlushMs = 100;

class MessageTableModel : public QAbstractTableModel, private store::TableListener {
    Q_OBJECT
public:
    // ATable outlives the model. ADates reads dates for sorting; ACollator orders text.
    MessageTableModel(store::CdsMens& ATable, DateReader ADates, QCollator ACollator,
                      QObject* AParent = nullptr);
    ~MessageTableModel() override;

    int rowCount(const QModelIndex& AParent = {}) const override;
    int columnCount(const QModelIndex& AParent = {}) const override;
    QVariant data(const QModelIndex& AIndex, int ARole) const override;
    QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole) const override;
    Qt::ItemFlags flags(const QModelIndex& AIndex) const override;
    // AColumn -1 restores the table's order.
    void sort(int AColumn, Qt::SortOrder AOrder = Qt::AscendingOrder) override;

    int SortColumn() const { return FSortColumn; }
    Qt::SortOrder SortOrder() const { return FSortOrder; }
    // The table's visible row shown at grid row AGridRow (they differ while sorted); -1 for none.
    int TableRow(int AGridRow) const;
    // The grid row showing the table's visible row ATableRow; -1 for none.
    int GridRow(int ATableRow) const;
    // The table's field behind grid column AColumn.
    int FieldOf(int AColumn) const;

    // Tells the view of every appended row now rather than at the next flush.
    void FlushAppended();
    // Rows appended to the table that the view has not been told of yet.
    int PendingAppended() const { return FPending; }

    // The 16 x 16 picture of a message with attachments.
    static QIcon AttachmentIcon();

private:
    // One column's sort keys, indexed by the table's visible row.
    struct SortKeys {
        std::vector<double> Numbers;            // ID, size, date
        std::vector<QCollatorSortKey> Texts;    // the text columns
        int Count() const;
    };

    void RowAppended() override;
    void RowRemoved(int AIndex) override;
    void RowsReset() override;

    void ResetFromTable();
    void EnsureKeys(int AColumn, int ARows);
    bool Less(int AColumn, int ALeft, int ARight) const;
    // Orders FOrder by the sort column (all of it, or merges its tail from AFirstNew on).
    void SortOrderFrom(int AFirstNew);
    void MovePersistent(const std::vector<int>& AOldOrder);
    QString Text(int ATableRow, int AColumn) const;

    store::CdsMens& FTable;
    DateReader FDates;
    QCollator FCollator;
    QTimer FFlushTimer;
    int FRowCount = 0;  // rows the view knows of
    int FPending = 0;   // rows appended since the last flush
    int FSortColumn = -1;
    Qt::SortOrder FSortOrder = Qt::AscendingOrder;
    std::vector<int> FOrder;  // grid row -> table row, while sorted
    std::vector<SortKeys> FKeys;
    mutable std::vector<int> FGridOf;  // table row -> grid row, rebuilt on demand
    mutable bool FGridOfValid = false;
};

// A number as the size column writes it ("1,205"): its digits, whatever separates them.
double SizeKey(const QString& AText);

}  // namespace korvane::app
