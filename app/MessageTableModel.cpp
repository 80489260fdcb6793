/*
 * Presents the visible rows of the message table to a Qt view, reading each cell from the table by
 * row and field. Table changes arrive through the listener callbacks: appends are counted and
 * reported in one insertion when the single-shot timer fires, a removal first flushes those
 * appends and is then passed on, and a reset rebuilds everything. Sorting keeps FOrder, a
 * permutation from grid rows to table rows, plus lazily filled per-column keys indexed by table
 * row. FGridOf, the inverse of FOrder, is rebuilt on demand. Every change to FOrder clears
 * FGridOfValid, and every layout change remaps persistent indices through the old order.
 */
#include "app/MessageTableModel.h"

#include <QPixmap>
#include <algorithm>
#include <limits>
#include <numeric>

namespace korvane::app {

namespace {

// Maps a grid column to the table field it reads and its header title.
struct ColumnSpec {
    const char* Field;
    const char* Title;
};

// Field names and titles, in column order.
constexpr ColumnSpec kColumns[kColumnCount] = {
    {"ID", "ID"},           {"From", "FROM"},         {"assunto", "Subject"}, {"para", "TO"},
    {"dataenvio", "Date"}, {"tamanho", "Length (Kb)"}, {"anexo", "Attach"},
};

// Dates that cannot be read sort before every date.
constexpr double kNoDate = -std::numeric_limits<double>::max();

// These columns compare by collator sort keys; every other column compares by a number.
bool IsTextColumn(int AColumn) {
    return AColumn == kColumnFrom || AColumn == kColumnAssunto || AColumn == kColumnPara;
}

}  // namespace

// Digits are accumulated and every other character is skipped, while a '-' anywhere makes the
// result negative; e.g. "1,205" gives 1205 and "-3" gives -3.
double SizeKey(const QString& AText) {
    double value = 0;
    bool negative = false;
    for (const QChar ch : AText) {
        if (ch.isDigit()) {
            value = value * 10 + ch.digitValue();
        } else if (ch == u'-') {
            negative = true;
        }
    }
    return negative ? -value : value;
}

// A column fills only one of the two vectors, so the non-empty one gives how many rows already
// have keys.
int MessageTableModel::SortKeys::Count() const {
    return static_cast<int>(Numbers.empty() ? Texts.size() : Numbers.size());
}

MessageTableModel::MessageTableModel(store::CdsMens& ATable, DateReader ADates,
                                     QCollator ACollator, QObject* AParent)
    : QAbstractTableModel(AParent),
      FTable(ATable),
      FDates(std::move(ADates)),
      FCollator(std::move(ACollator)),
      FKeys(kColumnCount) {
    // Single-shot and started only when idle, so the first append after a flush fixes when the
    // next flush happens.
    FFlushTimer.setSingleShot(true);
    FFlushTimer.setInterval(kAppendFlushMs);
    connect(&FFlushTimer, &QTimer::timeout, this, &MessageTableModel::FlushAppended);
    // The view starts out knowing every row present now; only later appends go through the pending
    // count.
    FRowCount = FTable.RecordCount();
    FTable.AddListener(this);
}

MessageTableModel::~MessageTableModel() { FTable.RemoveListener(this); }

QIcon MessageTableModel::AttachmentIcon() {
    static const QIcon icon(QStringLiteral(":/korvane/attachment.png"));
    return icon;
}

int MessageTableModel::rowCount(const QModelIndex& AParent) const {
    return AParent.isValid() ? 0 : FRowCount;
}

int MessageTableModel::columnCount(const QModelIndex& AParent) const {
    return AParent.isValid() ? 0 : kColumnCount;
}

int MessageTableModel::FieldOf(int AColumn) const {
    return FTable.FindField(QString::fromLatin1(kColumns[AColumn].Field));
}

int MessageTableModel::TableRow(int AGridRow) const {
    if (AGridRow < 0 || AGridRow >= FRowCount) return -1;
    // Unsorted, grid and table rows are the same.
    return FSortColumn < 0 ? AGridRow : FOrder[AGridRow];
}

int MessageTableModel::GridRow(int ATableRow) const {
    if (ATableRow < 0 || ATableRow >= FRowCount) return -1;
    if (FSortColumn < 0) return ATableRow;
    // Inverts FOrder only when first needed after a change; e.g. FOrder {2, 0, 1} gives FGridOf
    // {1, 2, 0}.
    if (!FGridOfValid) {
        FGridOf.assign(FOrder.size(), -1);
        for (std::size_t i = 0; i < FOrder.size(); ++i) FGridOf[FOrder[i]] = static_cast<int>(i);
        FGridOfValid = true;
    }
    return FGridOf[ATableRow];
}

QString MessageTableModel::Text(int ATableRow, int AColumn) const {
    const int field = FieldOf(AColumn);
    if (field < 0) return {};
    return FTable.StringAt(ATableRow, field);
}

QVariant MessageTableModel::data(const QModelIndex& AIndex, int ARole) const {
    if (!AIndex.isValid() || AIndex.row() >= FRowCount) return {};
    const int column = AIndex.column();
    if (ARole == Qt::TextAlignmentRole) {
        if (column == kColumnId || column == kColumnTamanho) {
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        }
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (ARole != Qt::DisplayRole && ARole != Qt::DecorationRole && ARole != Qt::ToolTipRole) {
        return {};
    }
    // A view may ask between a change of the table and the model's notice of it; a row that is
    // gone by then shows blank rather than raising inside the event loop.
    try {
        const int row = TableRow(AIndex.row());
        // The attachment field shows an icon and tooltip for 1, blank text for 0 or 1, and the
        // number itself for any other value.
        if (column == kColumnAnexo) {
            const int field = FieldOf(column);
            if (field < 0) return {};
            const qint32 value = FTable.IntegerAt(row, field);
            if (ARole == Qt::DecorationRole) return value == 1 ? AttachmentIcon() : QVariant();
            if (ARole == Qt::ToolTipRole) return value == 1 ? QStringLiteral("Attachments") : QVariant();
            return value == 0 || value == 1 ? QString() : QString::number(value);
        }
        if (ARole != Qt::DisplayRole) return {};
        return Text(row, column);
    } catch (const std::exception&) {
        return {};
    }
}

QVariant MessageTableModel::headerData(int ASection, Qt::Orientation AOrientation,
                                       int ARole) const {
    if (AOrientation != Qt::Horizontal || ASection < 0 || ASection >= kColumnCount) {
        return QAbstractTableModel::headerData(ASection, AOrientation, ARole);
    }
    if (ARole == Qt::DisplayRole) return QString::fromLatin1(kColumns[ASection].Title);
    if (ARole == Qt::TextAlignmentRole) {
        if (ASection == kColumnId || ASection == kColumnTamanho) {
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        }
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return {};
}

Qt::ItemFlags MessageTableModel::flags(const QModelIndex& AIndex) const {
    if (!AIndex.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

// ---------------------------------------------------------------------------------------------
// Following the table

void MessageTableModel::RowAppended() {
    // The row is counted but stays invisible to the view until FlushAppended reports it.
    ++FPending;
    if (!FFlushTimer.isActive()) FFlushTimer.start();
}

void MessageTableModel::FlushAppended() {
    FFlushTimer.stop();
    if (FPending == 0) return;
    const int first = FRowCount;
    const int last = FRowCount + FPending - 1;
    // New rows are first inserted at the end, where they sit at first..last in FOrder; a sorted
    // model then moves them into place with a layout change.
    beginInsertRows({}, first, last);
    if (FSortColumn >= 0) {
        for (int row = first; row <= last; ++row) FOrder.push_back(row);
        FGridOfValid = false;
    }
    FRowCount = last + 1;
    FPending = 0;
    endInsertRows();
    if (FSortColumn >= 0) {
        // Copied after the new rows were appended, so each persistent index still maps to its
        // table row through this order.
        const std::vector<int> oldOrder = FOrder;
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        // The older rows are already in order, so only the new tail is sorted and merged in.
        SortOrderFrom(first);
        MovePersistent(oldOrder);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }
}

void MessageTableModel::RowRemoved(int AIndex) {
    // Rows after AIndex move up by one, so earlier appends must reach the view first.
    FlushAppended();
    // An index the model does not know cannot be removed row by row, so the whole model resets.
    if (AIndex < 0 || AIndex >= FRowCount) {
        RowsReset();
        return;
    }
    // Taken before FOrder changes, as it reads the inverse of the old order.
    const int gridRow = GridRow(AIndex);
    beginRemoveRows({}, gridRow, gridRow);
    // Erasing at AIndex keeps the cached keys indexed by table row after the rows below move up.
    for (SortKeys& keys : FKeys) {
        if (AIndex < static_cast<int>(keys.Numbers.size())) {
            keys.Numbers.erase(keys.Numbers.begin() + AIndex);
        }
        if (AIndex < static_cast<int>(keys.Texts.size())) {
            keys.Texts.erase(keys.Texts.begin() + AIndex);
        }
    }
    if (FSortColumn >= 0) {
        FOrder.erase(FOrder.begin() + gridRow);
        // Table rows after the removed one move up by one, so their entries in FOrder drop by one.
        for (int& row : FOrder) {
            if (row > AIndex) --row;
        }
        FGridOfValid = false;
    }
    --FRowCount;
    endRemoveRows();
}

void MessageTableModel::RowsReset() {
    beginResetModel();
    ResetFromTable();
    endResetModel();
}

void MessageTableModel::ResetFromTable() {
    FFlushTimer.stop();
    FPending = 0;
    FRowCount = FTable.RecordCount();
    // Every cached key is dropped, but the sort column and order stay and the new rows are sorted
    // from scratch.
    FKeys.assign(kColumnCount, SortKeys());
    FOrder.clear();
    FGridOfValid = false;
    if (FSortColumn >= 0) {
        FOrder.resize(FRowCount);
        std::iota(FOrder.begin(), FOrder.end(), 0);
        SortOrderFrom(0);
    }
}

// ---------------------------------------------------------------------------------------------
// Sorting

void MessageTableModel::EnsureKeys(int AColumn, int ARows) {
    SortKeys& keys = FKeys[AColumn];
    const int field = FieldOf(AColumn);
    const int from = keys.Count();
    // Only rows beyond those already keyed are computed, so appended rows extend the cache without
    // redoing earlier ones.
    if (from >= ARows) return;
    if (IsTextColumn(AColumn)) {
        keys.Texts.reserve(ARows);
        for (int row = from; row < ARows; ++row) {
            // A missing field keys as the empty text.
            keys.Texts.push_back(FCollator.sortKey(field < 0 ? QString() : FTable.StringAt(row, field)));
        }
        return;
    }
    keys.Numbers.reserve(ARows);
    for (int row = from; row < ARows; ++row) {
        double key = 0;
        if (field >= 0) {
            if (AColumn == kColumnDataenvio) {
                const std::optional<double> date = FDates(FTable.StringAt(row, field));
                // E.g. an unreadable date keys as kNoDate, so it lands first ascending and last
                // descending.
                key = date ? *date : kNoDate;
            } else if (AColumn == kColumnTamanho) {
                key = SizeKey(FTable.StringAt(row, field));
            } else {
                // The ID column keys by its integer value.
                key = FTable.IntegerAt(row, field);
            }
        }
        keys.Numbers.push_back(key);
    }
}

bool MessageTableModel::Less(int AColumn, int ALeft, int ARight) const {
    const SortKeys& keys = FKeys[AColumn];
    if (!keys.Texts.empty()) return keys.Texts[ALeft].compare(keys.Texts[ARight]) < 0;
    return keys.Numbers[ALeft] < keys.Numbers[ARight];
}

void MessageTableModel::SortOrderFrom(int AFirstNew) {
    const int column = FSortColumn;
    EnsureKeys(column, FRowCount);
    const bool descending = FSortOrder == Qt::DescendingOrder;
    // Equal keys keep the table's order in both directions.
    auto before = [this, column, descending](int ALeft, int ARight) {
        return descending ? Less(column, ARight, ALeft) : Less(column, ALeft, ARight);
    };
    const SortKeys& keys = FKeys[column];
    // A full sort always starts from FOrder in table order, so stable sorting the pairs keeps
    // equal keys in table order.
    if (AFirstNew == 0) {
        if (!keys.Numbers.empty()) {
            // Numbers sort beside their rows in one array: no lookup per comparison, which keeps
            // the sort close to a sort of the keys alone.
            std::vector<std::pair<double, int>> pairs(FOrder.size());
            for (std::size_t i = 0; i < FOrder.size(); ++i) {
                pairs[i] = {keys.Numbers[FOrder[i]], FOrder[i]};
            }
            using Pair = std::pair<double, int>;
            if (descending) {
                std::stable_sort(pairs.begin(), pairs.end(),
                                 [](const Pair& ALeft, const Pair& ARight) {
                                     return ARight.first < ALeft.first;
                                 });
            } else {
                std::stable_sort(pairs.begin(), pairs.end(),
                                 [](const Pair& ALeft, const Pair& ARight) {
                                     return ALeft.first < ARight.first;
                                 });
            }
            for (std::size_t i = 0; i < pairs.size(); ++i) FOrder[i] = pairs[i].second;
        } else {
            std::stable_sort(FOrder.begin(), FOrder.end(), before);
        }
    } else {
        // inplace_merge keeps elements of the first range ahead on ties, and the new rows carry
        // higher table rows, so ties stay in table order here too.
        std::stable_sort(FOrder.begin() + AFirstNew, FOrder.end(), before);
        std::inplace_merge(FOrder.begin(), FOrder.begin() + AFirstNew, FOrder.end(), before);
    }
    FGridOfValid = false;
}

void MessageTableModel::MovePersistent(const std::vector<int>& AOldOrder) {
    const QModelIndexList from = persistentIndexList();
    if (from.isEmpty()) return;
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& index : from) {
        // An empty old order means the model was unsorted, where a grid row was the table row.
        const int tableRow = AOldOrder.empty() ? index.row() : AOldOrder[index.row()];
        to.append(this->index(GridRow(tableRow), index.column()));
    }
    changePersistentIndexList(from, to);
}

void MessageTableModel::sort(int AColumn, Qt::SortOrder AOrder) {
    FlushAppended();
    // A negative column is allowed and restores the table order below.
    if (AColumn >= kColumnCount) return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Taken before FOrder changes so MovePersistent can find each persistent index's table row.
    const std::vector<int> oldOrder = FOrder;
    FSortColumn = AColumn;
    FSortOrder = AOrder;
    if (AColumn < 0) {
        FOrder.clear();
        FGridOfValid = false;
    } else {
        // From the table's order, so that equal keys keep it in both directions.
        FOrder.resize(FRowCount);
        std::iota(FOrder.begin(), FOrder.end(), 0);
        SortOrderFrom(0);
    }
    MovePersistent(oldOrder);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

}  // namespace korvane::app
