// The grid's model over the message table: columns, titles, alignments, the attachment icon,
// appends reaching the view in batches, and sorting that never touches the table.
#include <QIcon>
#include <QSignalSpy>
#include <QTest>

#include "app/MessageTableModel.h"
#include "import/LocaleFormat.h"
#include "tests/app/AppTestSupport.h"

using namespace korvane;
using app::MessageTableModel;
using app::testing::AppendRow;
using app::testing::Row;

namespace {

// Every date in these tests is written and read back through this one C-locale format, so the
// model's date parsing sees exactly the text that DateText produces.
const importer::LocaleFormat kFormat{QLocale::c()};

// Builds the stored date text the model must parse back to sort chronologically; hour and minute
// default to midnight.
QString DateText(int AYear, int AMonth, int ADay, int AHour = 0, int AMinute = 0) {
    return kFormat.FormatDateTime(
        importer::JoinDateTime(QDate(AYear, AMonth, ADay), QTime(AHour, AMinute)));
}

// Gives the model the table's own date reader and C-locale collation, the same inputs the sorting
// tests expect; the model goes on following later appends, deletions and resets of the table
// passed in.
MessageTableModel MakeModel(store::CdsMens& ATable) {
    return MessageTableModel(ATable, kFormat.TableLocale().ReadDateTime, QCollator(QLocale::c()));
}

// IDs in the order the model shows them.
QList<int> ShownIds(const MessageTableModel& AModel) {
    // Reads the ID column through the display role row by row, so the list follows the model's
    // sorted order rather than the table's order.
    QList<int> ids;
    for (int row = 0; row < AModel.rowCount(); ++row) {
        ids << AModel.data(AModel.index(row, app::kColumnId), Qt::DisplayRole).toInt();
    }
    return ids;
}

}  // namespace

class MessageTableModelTest : public QObject {
    Q_OBJECT
private slots:
    void ColumnsTitlesAndAlignments() {
        store::CdsMens table;
        // Values are ID, FROM, subject, date, size text and attachment flag, in that order.
        AppendRow(table, {7, u"a@example.com"_qs, u"Hello"_qs, DateText(2024, 3, 4, 8, 15),
                          u"1,205"_qs, 0});
        auto model = MakeModel(table);
        // Seven columns, in the order of the titles checked next.
        QCOMPARE(model.columnCount(), 7);
        const QStringList titles = {u"ID"_qs, u"FROM"_qs, u"Subject"_qs, u"TO"_qs,
                                    u"Date"_qs, u"Length (Kb)"_qs, u"Attach"_qs};
        for (int column = 0; column < 7; ++column) {
            QCOMPARE(model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(),
                     titles[column]);
        }
        const auto alignment = [&](int AColumn, bool AHeader) {
            const QVariant value =
                AHeader ? model.headerData(AColumn, Qt::Horizontal, Qt::TextAlignmentRole)
                        : model.data(model.index(0, AColumn), Qt::TextAlignmentRole);
            // Keeps only the horizontal bits, so a value such as AlignRight | AlignVCenter still
            // compares equal to AlignRight.
            return Qt::Alignment(value.toInt()) & Qt::AlignHorizontal_Mask;
        };
        QCOMPARE(alignment(app::kColumnId, true), Qt::AlignRight);
        QCOMPARE(alignment(app::kColumnTamanho, true), Qt::AlignRight);
        QCOMPARE(alignment(app::kColumnTamanho, false), Qt::AlignRight);
        QCOMPARE(alignment(app::kColumnFrom, true), Qt::AlignLeft);
        QCOMPARE(alignment(app::kColumnAssunto, false), Qt::AlignLeft);
        // The size cell shows the stored text with its separator unchanged; only sorting turns it
        // into a number.
        QCOMPARE(model.data(model.index(0, app::kColumnTamanho), Qt::DisplayRole).toString(),
                 u"1,205"_qs);
        QCOMPARE(model.data(model.index(0, app::kColumnPara), Qt::DisplayRole).toString(),
                 u"Team <team@example.net>"_qs);
        // No cell is editable, so the grid can never write back into the table.
        QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));
    }

    // The attachment flag gives three outcomes: 1 shows an icon and no text, 0 shows nothing, and
    // any other value, here 5, shows as a plain number without an icon.
    void AttachmentColumnShowsIconForOneBlankForZeroNumberOtherwise() {
        store::CdsMens table;
        AppendRow(table, {1, u"a"_qs, u"with"_qs, QString(), u"0"_qs, 1});
        AppendRow(table, {2, u"b"_qs, u"without"_qs, QString(), u"0"_qs, 0});
        AppendRow(table, {3, u"c"_qs, u"odd"_qs, QString(), u"0"_qs, 5});
        auto model = MakeModel(table);
        const auto cell = [&](int ARow, int ARole) {
            return model.data(model.index(ARow, app::kColumnAnexo), ARole);
        };
        const QIcon icon = cell(0, Qt::DecorationRole).value<QIcon>();
        QVERIFY(!icon.isNull());
        // The icon is expected to offer a 16x16 size first.
        QCOMPARE(icon.availableSizes().value(0), QSize(16, 16));
        QCOMPARE(cell(0, Qt::DisplayRole).toString(), QString());
        QVERIFY(!cell(1, Qt::DecorationRole).isValid());
        QCOMPARE(cell(1, Qt::DisplayRole).toString(), QString());
        QVERIFY(!cell(2, Qt::DecorationRole).isValid());
        QCOMPARE(cell(2, Qt::DisplayRole).toString(), u"5"_qs);
    }

    void AppendedRowsReachTheViewInOneBatch() {
        store::CdsMens table;
        auto model = MakeModel(table);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        // Five hundred appends happen with no event loop running between them.
        for (int id = 1; id <= 500; ++id) AppendRow(table, {id, u"a"_qs, u"s"_qs, {}, u"0"_qs, 0});
        // Nothing reaches the view per row: the rows wait for the flush.
        QCOMPARE(inserted.count(), 0);
        // Rows still waiting for the flush are not counted either, so the row count never gets
        // ahead of what the view has been told.
        QCOMPARE(model.rowCount(), 0);
        // The flush is queued and not run inside AppendRow, so the rows only arrive once the event
        // loop runs.
        QVERIFY(inserted.wait());
        QCOMPARE(inserted.count(), 1);
        // One signal covers first row 0 through last row 499, all 500 appends.
        QCOMPARE(inserted.first().at(1).toInt(), 0);
        QCOMPARE(inserted.first().at(2).toInt(), 499);
        QCOMPARE(model.rowCount(), 500);
        // Appending never resets the model.
        QCOMPARE(reset.count(), 0);
        // Only the table's own changes reset the model.
        table.EmptyDataSet();
        // The reset is seen at once, without waiting for the event loop.
        QCOMPARE(reset.count(), 1);
        QCOMPARE(model.rowCount(), 0);
    }

    void DeletionRemovesTheRowShownForIt() {
        store::CdsMens table;
        // Size is 5 minus the ID, giving IDs 1 to 4 the sizes 4, 3, 2 and 1, so ascending size
        // shows the table reversed.
        for (int id = 1; id <= 4; ++id) AppendRow(table, {id, u"a"_qs, u"s"_qs, {}, QString::number(5 - id), 0});
        auto model = MakeModel(table);
        model.sort(app::kColumnTamanho, Qt::AscendingOrder);
        QCOMPARE(ShownIds(model), (QList<int>{4, 3, 2, 1}));
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        table.MoveTo(1);  // ID 2, shown third
        table.Delete();
        QCOMPARE(removed.count(), 1);
        // The signal names grid row 2, where ID 2 is shown after sorting, and not table row 1.
        QCOMPARE(removed.first().at(1).toInt(), 2);
        QCOMPARE(ShownIds(model), (QList<int>{4, 3, 1}));
    }

    void SortsByDateChronologicallyAndBySizeAsNumbers() {
        store::CdsMens table;
        // Text order would put "12 Jan 2023" first and "4 Mar 2024" after "30 Dec 1899".
        AppendRow(table, {1, u"a"_qs, u"s"_qs, DateText(2024, 3, 4, 8, 15), u"98"_qs, 0});
        // IDs 1 and 5 fall on the same day one minute apart, so time of day must count as well.
        AppendRow(table, {2, u"a"_qs, u"s"_qs, DateText(2023, 1, 12), u"1,205"_qs, 0});
        AppendRow(table, {3, u"a"_qs, u"s"_qs, DateText(1899, 12, 30), u"0"_qs, 0});
        AppendRow(table, {4, u"a"_qs, u"s"_qs, u"not a date"_qs, u"12"_qs, 0});
        AppendRow(table, {5, u"a"_qs, u"s"_qs, DateText(2024, 3, 4, 8, 14), u"12"_qs, 0});
        auto model = MakeModel(table);

        model.sort(app::kColumnDataenvio, Qt::AscendingOrder);
        // The unreadable date of ID 4 sorts before every real date; descending is the exact
        // reverse and puts it last.
        QCOMPARE(ShownIds(model), (QList<int>{4, 3, 2, 5, 1}));
        model.sort(app::kColumnDataenvio, Qt::DescendingOrder);
        QCOMPARE(ShownIds(model), (QList<int>{1, 5, 2, 3, 4}));

        // Equal sizes (IDs 4 and 5) keep the table's order both ways.
        model.sort(app::kColumnTamanho, Qt::AscendingOrder);
        // Keys here are 0, 12, 12, 98 and 1205 ("1,205"); as text "1,205" would come before "98".
        QCOMPARE(ShownIds(model), (QList<int>{3, 4, 5, 1, 2}));
        model.sort(app::kColumnTamanho, Qt::DescendingOrder);
        // The tie between IDs 4 and 5 stays in table order and is not reversed with the rest.
        QCOMPARE(ShownIds(model), (QList<int>{2, 1, 4, 5, 3}));

        model.sort(app::kColumnId, Qt::DescendingOrder);
        QCOMPARE(ShownIds(model), (QList<int>{5, 4, 3, 2, 1}));
        // A negative column drops the sort and shows table order again.
        model.sort(-1);
        QCOMPARE(ShownIds(model), (QList<int>{1, 2, 3, 4, 5}));

        // The table and its order are untouched.
        QCOMPARE(table.IntegerAt(0, table.cds_mensID.Index()), 1);
        // Table row 4 still holds ID 5 after all the sorts.
        QCOMPARE(table.IntegerAt(4, table.cds_mensID.Index()), 5);
    }

    void SortsTextByCollation() {
        store::CdsMens table;
        AppendRow(table, {1, u"b@example.com"_qs, u"beta"_qs, {}, u"0"_qs, 0});
        AppendRow(table, {2, u"a@example.com"_qs, u"Alpha"_qs, {}, u"0"_qs, 0});
        AppendRow(table, {3, u"c@example.com"_qs, u"gamma"_qs, {}, u"0"_qs, 0});
        // Text columns are compared by the collator given to the constructor.
        MessageTableModel model(table, kFormat.TableLocale().ReadDateTime,
                                QCollator(QLocale(QLocale::English)));
        model.sort(app::kColumnAssunto, Qt::AscendingOrder);
        QCOMPARE(ShownIds(model), (QList<int>{2, 1, 3}));
        model.sort(app::kColumnFrom, Qt::DescendingOrder);
        // FROM descending: the c, b and a addresses give IDs 3, 1, 2.
        QCOMPARE(ShownIds(model), (QList<int>{3, 1, 2}));
    }

    void RowsAppendedWhileSortedAreMergedIntoPlace() {
        store::CdsMens table;
        AppendRow(table, {1, u"a"_qs, u"s"_qs, {}, u"10"_qs, 0});
        AppendRow(table, {2, u"a"_qs, u"s"_qs, {}, u"30"_qs, 0});
        auto model = MakeModel(table);
        model.sort(app::kColumnTamanho, Qt::AscendingOrder);
        // A persistent index on ID 2, shown at row 1 with size 30.
        const QPersistentModelIndex kept = model.index(1, 0);  // ID 2
        AppendRow(table, {3, u"a"_qs, u"s"_qs, {}, u"20"_qs, 0});
        AppendRow(table, {4, u"a"_qs, u"s"_qs, {}, u"5"_qs, 0});
        // Runs the pending flush directly instead of waiting for the queued one.
        model.FlushAppended();
        // The new sizes 20 and 5 go into place: 5, 10, 20, 30 give IDs 4, 1, 3, 2.
        QCOMPARE(ShownIds(model), (QList<int>{4, 1, 3, 2}));
        // The persistent index follows ID 2 down to row 3 as rows are placed before it.
        QCOMPARE(kept.row(), 3);
        // Grid row 0 shows ID 4, which sits at table row 3; GridRow maps the other way.
        QCOMPARE(model.TableRow(0), 3);
        QCOMPARE(model.GridRow(3), 0);
    }

    void ResetKeepsTheSortOnTheNewRows() {
        store::CdsMens table;
        AppendRow(table, {1, u"a"_qs, u"s"_qs, {}, u"10"_qs, 0});
        auto model = MakeModel(table);
        // The descending size sort outlives the reset and the close below.
        model.sort(app::kColumnTamanho, Qt::DescendingOrder);
        table.EmptyDataSet();
        AppendRow(table, {2, u"a"_qs, u"s"_qs, {}, u"1"_qs, 0});
        AppendRow(table, {3, u"a"_qs, u"s"_qs, {}, u"2"_qs, 0});
        table.Close();
        // A closed table shows no rows.
        QCOMPARE(model.rowCount(), 0);
        table.Open();
        // On reopen, sizes 2 and 1 come out descending, as IDs 3 then 2.
        QCOMPARE(ShownIds(model), (QList<int>{3, 2}));
    }

    void SizeKeyReadsDigitsWhateverSeparatesThem() {
        // Every non-digit is dropped whatever the grouping mark, so "1,205" reads as 1205.
        QCOMPARE(app::SizeKey(u"1,205"_qs), 1205.0);
        QCOMPARE(app::SizeKey(u"1.234.567"_qs), 1234567.0);
        QCOMPARE(app::SizeKey(u"0"_qs), 0.0);
        // Empty text reads as zero.
        QCOMPARE(app::SizeKey(QString()), 0.0);
    }
};

QTEST_MAIN(MessageTableModelTest)
#include "MessageTableModelTest.moc"
