// The main window: start-up, the clock and key indicators, "Open DB", Ctrl+Delete, sorting by a
// column title, and an import of the sample mailbox through the window with the dialogs answered
// by the test.
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>

#include "app/Launch.h"
#include "app/UFHelp.h"
#include "app/UFmain.h"
#include "import/LocaleFormat.h"
#include "tests/app/AppTestSupport.h"
#include "viewer/BrowserControl.h"
#include "viewer/FMessage.h"

using namespace korvane;
using app::TFmain;
using app::testing::AppendRow;

namespace {

// The sample mailbox from the source tree; the import tests below expect it to give 13 messages, 4
// attachments and 12 grid rows.
const QString kSample = QStringLiteral(KORVANE_SOURCE_DIR "/samples/sample.mbox");

// A window on a scratch program folder, with a fixed clock, lock states and dialogs the test
// controls.
struct Fixture {
    // Members are built in declaration order, so the scratch folder and the format exist before dm
    // is given the folder's path and the table locale; window is declared last, so it is destroyed
    // first, while dm, clock, locks and dialogs, which it uses, are still alive.
    Fixture() : dm(folder.path(), format.TableLocale()) {
        // 4 March 2024 is a Monday, which the clock test reads back as "Monday, 4 March 2024" and
        // "08:15:09".
        clock.Time = QDateTime(QDate(2024, 3, 4), QTime(8, 15, 9));
        // The key state source reads locks through a pointer, so a test changes the lock states
        // just by assigning to locks before a key press.
        window = std::make_unique<TFmain>(dm, format, clock,
                                          std::make_unique<app::testing::SetKeyStates>(&locks),
                                          QLocale::c());
    }
    // Finds an action by object name; a misspelt name gives null, and dereferencing it would crash
    // the test rather than fail it.
    QAction* Action(const char* AName) const {
        return window->findChild<QAction*>(QString::fromLatin1(AName));
    }
    int GridRows() const { return window->Grid().model()->rowCount(); }
    // Reads the ID column through the view's model, so it gives the ID in the order shown
    // (sorted), not in table order.
    int ShownId(int ARow) const {
        return window->Grid().model()->index(ARow, app::kColumnId).data().toInt();
    }

    QTemporaryDir folder;
    importer::LocaleFormat format{QLocale::c()};
    store::TDM dm;
    app::testing::FixedClock clock;
    app::LockStates locks;
    // FakeDialogs installs itself in its constructor and removes itself in its destructor;
    // declared before window, it is in place for the whole life of the window.
    app::testing::FakeDialogs dialogs;
    std::unique_ptr<TFmain> window;
};

// Runs AThen on the next modal window once it is open (checked once per pass of the event loop).
void WhenModalOpens(QObject* AContext, std::function<void(QWidget*)> AThen) {
    // Parented to AContext, the timer is deleted with the window even if no modal ever opens.
    auto* timer = new QTimer(AContext);
    // An interval of 0 fires on every pass of the event loop, including the nested loop a modal
    // window runs, so the check keeps running while the code under test is blocked in that loop.
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, AContext, [timer, AThen] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            // Stopped before AThen and deleted later, since this lambda runs inside the timer's
            // own timeout; closing the modal inside AThen therefore cannot start a second call.
            timer->deleteLater();
            AThen(modal);
        }
    });
    timer->start();
}

// Appends rows with IDs 1 to ACount, subject "Subject N", size N, no date and no attachment; for
// ACount 3 the IDs are 1, 2, 3.
void AddRows(store::CdsMens& ATable, int ACount) {
    for (int id = 1; id <= ACount; ++id) {
        AppendRow(ATable, {id, QStringLiteral("a@example.com"), QStringLiteral("Subject %1").arg(id),
                           QString(), QString::number(id), 0});
    }
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void StartsWithTheDesignedLayout() {
        Fixture f;
        f.window->show();
        QCOMPARE(f.window->windowTitle(), u"Korvane"_qs);
        // One expected text per status panel, index 0 to 12; the loop bound 13 matches the list's
        // length.
        const QStringList initial = {u""_qs,           u"Data:"_qs,          u"Hora:"_qs,
                                     u"Num"_qs,        u"CAPS"_qs,           u"INS"_qs,
                                     u"Messages: "_qs, u"Attachs: "_qs,      u"Full Size Kb:"_qs,
                                     u"processed size"_qs, u"remaining size:"_qs, u"Percent"_qs,
                                     u"PB"_qs};
        for (int panel = 0; panel < 13; ++panel) {
            QCOMPARE(f.window->PanelText(panel), initial[panel]);
        }
        // First run in an empty folder: working folders made, "Open DB" hidden.
        for (const char* name : {"WorkMessage", "Attachments", "Messages"}) {
            QVERIFY(QFileInfo(f.folder.filePath(QString::fromLatin1(name))).isDir());
        }
        QVERIFY(!f.Action("ToolButton3Action")->isVisible());
        QVERIFY(f.Action("ToolButton1Action")->isVisible());
        QVERIFY(f.Action("ToolButton2Action")->isVisible());
        auto* read = f.window->findChild<QToolButton*>(u"ToolButton1"_qs);
        QCOMPARE(read->text(), u"Read .Mbox"_qs);
        QCOMPARE(read->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(read->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        QCOMPARE(f.window->findChild<QToolButton*>(u"ToolButton3"_qs)->text(), u"Open DB"_qs);
        QCOMPARE(f.window->findChild<QToolButton*>(u"ToolButton2"_qs)->text(), u"Search"_qs);
        // Stop is enabled only while an import runs, as the import test checks.
        QVERIFY(!f.Action("Parar1")->isEnabled());
        QCOMPARE(f.Action("Parar1")->text(), u"Stop"_qs);
        QCOMPARE(f.Action("Open1")->text(), u"Open Mbox"_qs);
        QCOMPARE(f.Action("PopupMenu11")->text(), u"Show Message"_qs);
        QCOMPARE(f.window->Grid().selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(f.window->Grid().editTriggers(), QAbstractItemView::NoEditTriggers);
    }

    // The table file is written by a first data module that is gone before the window's module
    // loads it, so the rows can come only from the file.
    void ShowsOpenDbWhenTheTableFileHoldsRows() {
        QTemporaryDir folder;
        {
            // Built with the default filter locale; only the rows it saves matter here.
            store::TDM earlier(folder.path());
            earlier.StartUp();
            AddRows(earlier.cds_mens, 2);
            earlier.SaveTables();
        }
        importer::LocaleFormat format{QLocale::c()};
        store::TDM dm(folder.path(), format.TableLocale());
        app::testing::FixedClock clock;
        app::LockStates locks;
        TFmain window(dm, format, clock, std::make_unique<app::testing::SetKeyStates>(&locks));
        window.show();
        // A table file holding rows makes start-up show "Open DB" and fill the grid with both
        // rows.
        QVERIFY(window.findChild<QAction*>(u"ToolButton3Action"_qs)->isVisible());
        QCOMPARE(window.Grid().model()->rowCount(), 2);
    }

    // The broken file is written after the Fixture is built but before show(), and the error still
    // appears, so the tables are loaded when the window is shown.
    void TableFileThatCannotBeLoadedIsShownAndTheWindowOpens() {
        Fixture f;
        QFile broken(f.folder.filePath(u"cds_mens.cds"_qs));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("this is no table file");
        broken.close();
        f.window->show();
        // Exactly one error, naming the file and ending in a full stop; the window still opens,
        // with "Open DB" hidden.
        QCOMPARE(f.dialogs.Errors.size(), 1);
        QVERIFY2(f.dialogs.Errors.first().contains(u"cds_mens.cds"_qs),
                 qPrintable(f.dialogs.Errors.first()));
        QVERIFY(f.dialogs.Errors.first().endsWith(u'.'));
        QVERIFY(f.window->isVisible());
        QVERIFY(!f.Action("ToolButton3Action")->isVisible());
    }

    void ClockPanelsChangeOnTheTick() {
        Fixture f;
        f.window->show();
        auto* timer = f.window->findChild<QTimer*>(u"Timer1"_qs);
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 1000);
        QCOMPARE(f.window->PanelText(1), u"Data:"_qs);
        QCOMPARE(f.window->PanelText(2), u"Hora:"_qs);
        // Calling the timer slot directly updates both panels at once, without waiting a second.
        f.window->Timer1Timer();
        QCOMPARE(f.window->PanelText(1), u"Hoje é Monday, 4 March 2024"_qs);
        QCOMPARE(f.window->PanelText(2), u"Hora: 08:15:09"_qs);
        // The clock moves before the spy exists; the window connected to the timer earlier, so its
        // slot has already run when the spy's wait returns.
        f.clock.Time = QDateTime(QDate(2024, 12, 25), QTime(23, 5, 0));
        QSignalSpy ticked(timer, &QTimer::timeout);
        // The 3,000 ms limit leaves room for the 1,000 ms interval.
        QVERIFY(ticked.wait(3000));
        QCOMPARE(f.window->PanelText(2), u"Hora: 23:05:00"_qs);
    }

    void KeyIndicatorsFollowTheLockStatesAndInsert() {
        Fixture f;
        f.window->show();
        // Key clicks go to the window handle, which must be exposed to receive them.
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        QWindow* handle = f.window->windowHandle();
        // The first field drives the "Num" panel and the second the "Caps" panel, as the checks
        // below show.
        f.locks = {true, false};
        // Any key press rereads the lock states; Key_A leaves the insert panel empty.
        QTest::keyClick(handle, Qt::Key_A);
        QCOMPARE(f.window->PanelText(3), u"Num"_qs);
        QCOMPARE(f.window->PanelText(4), QString());
        QCOMPARE(f.window->PanelText(5), QString());
        f.locks = {false, true};
        // Insert toggles the "Ins" panel: on after the first press, off after the second.
        QTest::keyClick(handle, Qt::Key_Insert);
        QCOMPARE(f.window->PanelText(3), QString());
        QCOMPARE(f.window->PanelText(4), u"Caps"_qs);
        QCOMPARE(f.window->PanelText(5), u"Ins"_qs);
        QTest::keyClick(handle, Qt::Key_Insert);
        QCOMPARE(f.window->PanelText(5), QString());
    }

    void OpenDbAfterASearchShowsEveryRow() {
        Fixture f;
        f.window->show();
        AddRows(f.dm.cds_mens, 3);
        // The search window opens modally; the test fills one criterion and searches.
        QTimer::singleShot(0, f.window.get(), [&] {
            QWidget* modal = QApplication::activeModalWidget();
            QVERIFY(modal != nullptr);
            modal->findChild<QComboBox*>(u"CBSubject"_qs)->setCurrentIndex(0);  // "equal"
            modal->findChild<QLineEdit*>(u"Esubject"_qs)->setText(u"Subject 2"_qs);
            modal->findChild<QPushButton*>(u"Button1"_qs)->click();
            modal->close();
        });
        f.Action("ToolButton2Action")->trigger();
        QCOMPARE(f.dialogs.Errors, QStringList());
        // Only the row whose subject equals "Subject 2" is left, and its ID is 2.
        QCOMPARE(f.GridRows(), 1);
        QCOMPARE(f.ShownId(0), 2);
        // "Open DB" drops the filter: all three rows return and the table reports no filter.
        f.Action("ToolButton3Action")->trigger();
        QCOMPARE(f.GridRows(), 3);
        QVERIFY(!f.dm.cds_mens.Filtered());
    }

    void CtrlDeleteRemovesTheCurrentRowAfterTheQuestion() {
        Fixture f;
        f.window->show();
        AddRows(f.dm.cds_mens, 3);
        // Brings the rows appended straight to the table into the grid's model, so that row 1 can
        // be selected.
        f.window->Model().FlushAppended();
        // Key clicks reach the grid only once the window is active and the grid has focus.
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        QTableView& grid = f.window->Grid();
        grid.setFocus();
        grid.selectRow(1);
        // A No answer keeps the row: the question is asked once and all three rows remain.
        f.dialogs.Answers = {false};
        QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(f.dialogs.Questions, QStringList{u"Delete record?"_qs});
        QCOMPARE(f.GridRows(), 3);

        f.dialogs.Answers = {true};
        QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(f.dialogs.Questions.size(), 2);
        // Yes removes grid row 1, ID 2, leaving IDs 1 and 3.
        QCOMPARE(f.GridRows(), 2);
        QCOMPARE(f.ShownId(0), 1);
        QCOMPARE(f.ShownId(1), 3);
        // The table file changes only at the next save.
        QVERIFY(!QFileInfo::exists(f.folder.filePath(u"cds_mens.cds"_qs)));
    }

    void CtrlDeleteOnASortedGridRemovesTheRowShown() {
        Fixture f;
        f.window->show();
        AddRows(f.dm.cds_mens, 3);
        f.window->Model().FlushAppended();
        QTableView& grid = f.window->Grid();
        QHeaderView* titles = grid.horizontalHeader();
        // A point 5 pixels inside the ID column's title, in the header viewport's coordinates.
        const QPoint idTitle(titles->sectionViewportPosition(app::kColumnId) + 5, 5);
        // The first click sorts ascending, the second switches to descending, and the header's
        // indicator follows the model.
        QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, idTitle);
        QCOMPARE(f.window->Model().SortOrder(), Qt::AscendingOrder);
        QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, idTitle);
        QCOMPARE(f.window->Model().SortColumn(), int(app::kColumnId));
        QCOMPARE(f.window->Model().SortOrder(), Qt::DescendingOrder);
        QCOMPARE(titles->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(f.ShownId(0), 3);
        grid.selectRow(0);
        f.dialogs.Answers = {true};
        // Row 0 of the descending grid is ID 3; the checks that follow confirm that ID 3 left the
        // table, whose remaining rows in table order are IDs 1 and 2, rather than table row 0.
        f.window->DeleteCurrentRow();
        QCOMPARE(f.GridRows(), 2);
        QCOMPARE(f.ShownId(0), 2);
        QCOMPARE(f.dm.cds_mens.TotalRowCount(), 2);
        QCOMPARE(f.dm.cds_mens.IntegerAt(0, 0), 1);
        QCOMPARE(f.dm.cds_mens.IntegerAt(1, 0), 2);
    }

    void ImportsTheSampleThroughTheWindow() {
        Fixture f;
        f.window->show();
        f.dialogs.FileToOpen = kSample;
        // While the file is chosen the import runs: only "Stop" (and viewing) is available.
        QMap<QString, bool> enabledWhileRunning;
        bool progressShown = false;
        int finishedProgress = -1;
        // Runs inside the open-file call, during the import run, so it records which actions are
        // enabled and whether the progress bar shows mid-run.
        f.dialogs.OnOpenFile = [&] {
            for (const char* name : {"Open1", "ToolButton1Action", "ToolButton2Action",
                                     "ToolButton3Action", "Help2", "About1", "DeleteRow",
                                     "Parar1"}) {
                enabledWhileRunning[QString::fromLatin1(name)] = f.Action(name)->isEnabled();
            }
            progressShown = f.window->Panels().ProgressBar()->isVisible();
            // A second start while this one runs is refused.
            f.window->Open1Click();
        };
        // Captures the progress bar's value at the moment "Finished..." is shown; it is expected
        // at 100.
        f.dialogs.OnMessage = [&](const QString& AText) {
            if (AText == u"Finished..."_qs) {
                finishedProgress = f.window->Panels().ProgressBar()->value();
            }
        };
        QSignalSpy ended(f.window.get(), &TFmain::ImportEnded);
        f.Action("ToolButton1Action")->trigger();
        // trigger returns only after the import has ended, so ImportEnded has fired exactly once
        // by now.
        QCOMPARE(ended.count(), 1);

        QCOMPARE(f.dialogs.Questions, QStringList());  // nothing to replace yet
        QCOMPARE(f.dialogs.Opened.size(), std::size_t{1});
        QCOMPARE(f.dialogs.Opened[0].Title, u"Open File Mbox"_qs);
        QCOMPARE(f.dialogs.Opened[0].NameFilter, u"Mbox(*.Mbox) (*.mbox)"_qs);
        QCOMPARE(f.dialogs.Opened[0].DefaultSuffix, u"mbox"_qs);
        for (auto it = enabledWhileRunning.cbegin(); it != enabledWhileRunning.cend(); ++it) {
            // Of the listed actions only Parar1 was enabled mid-run.
            QVERIFY2(it.value() == (it.key() == u"Parar1"_qs), qPrintable(it.key()));
        }
        QVERIFY(progressShown);
        QCOMPARE(finishedProgress, 100);
        QVERIFY(!f.window->Panels().ProgressBar()->isVisible());
        QVERIFY(f.Action("ToolButton1Action")->isEnabled());
        QVERIFY(!f.Action("Parar1")->isEnabled());

        QCOMPARE(f.dialogs.Messages,
                 (QStringList{u"An import is already running."_qs, u"Finished..."_qs}));
        QCOMPARE(f.dialogs.Opened.size(), std::size_t{1});
        QCOMPARE(f.dialogs.Errors, QStringList());
        // The grid holds 12 rows, IDs 2 to 13, while the counter panel reports 13 messages.
        QCOMPARE(f.GridRows(), 12);
        QCOMPARE(f.ShownId(0), 2);
        QCOMPARE(f.ShownId(11), 13);
        QVERIFY(f.Action("ToolButton3Action")->isVisible());
        // Integer division rounds down: a 5,000-byte file gives 4 Kb; processed equals full, and 0
        // remains.
        const qint64 kb = QFileInfo(kSample).size() / 1024;
        QCOMPARE(f.window->PanelText(6), u"Messages: 13"_qs);
        QCOMPARE(f.window->PanelText(7), u"Attachs: 4"_qs);
        QCOMPARE(f.window->PanelText(8), u"Full size %1 Kb"_qs.arg(kb));
        QCOMPARE(f.window->PanelText(9), u"Processed size %1 Kb"_qs.arg(kb));
        QCOMPARE(f.window->PanelText(10), u"Remaining size 0 Kb"_qs);
        QCOMPARE(f.window->PanelText(11), u"100% Processed"_qs);
        // Panel 0 keeps the last status text of the run.
        QCOMPARE(f.window->PanelText(0), u"Attachment without a name"_qs);

        // A second import asks first; Yes ends it with nothing changed.
        f.dialogs.Answers = {true};
        // Yes to the replace question ends this start before the file dialog: Opened stays at one
        // and the grid keeps its 12 rows.
        f.Action("Open1")->trigger();
        QCOMPARE(f.dialogs.Questions.size(), 1);
        QCOMPARE(f.dialogs.Questions.first(),
                 QString::fromUtf16(importer::kConfirmReplaceText));
        QCOMPARE(f.dialogs.Opened.size(), std::size_t{1});
        QCOMPARE(f.GridRows(), 12);
    }

    void StopEndsTheImportMidWay() {
        Fixture f;
        f.window->show();
        f.dialogs.FileToOpen = kSample;
        // "Stop" is clicked as soon as the import first lets events through.
        QTimer::singleShot(0, f.window.get(), [&] { f.Action("Parar1")->trigger(); });
        f.Action("Open1")->trigger();
        // Once trigger returns the import is over, with fewer than 12 rows imported and only
        // "Finished..." shown.
        QVERIFY(!f.window->Importing());
        QVERIFY2(f.GridRows() < 12, qPrintable(QString::number(f.GridRows())));
        QCOMPARE(f.dialogs.Messages, QStringList{u"Finished..."_qs});
        QVERIFY(f.Action("ToolButton3Action")->isVisible());
        // The stopped import saved what it had.
        QVERIFY(QFileInfo::exists(f.folder.filePath(u"cds_mens.cds"_qs)));
    }

    void ClosingDuringAnImportStopsItAndClosesAfterIt() {
        Fixture f;
        f.window->show();
        f.dialogs.FileToOpen = kSample;
        // close() is called from within the import's event processing; the window stays visible
        // until the import has finished.
        QTimer::singleShot(0, f.window.get(), [&] { f.window->close(); });
        f.Action("Open1")->trigger();
        // The close waited for the import, which stopped early and saved the tables.
        QVERIFY(f.GridRows() < 12);
        QCOMPARE(f.dialogs.Messages, QStringList{u"Finished..."_qs});
        QVERIFY(f.window->isVisible());
        // Delivers the posted events; the deferred close then hides the window.
        QCoreApplication::sendPostedEvents();
        QVERIFY(!f.window->isVisible());
    }

    void MailboxNamedAtStartUpIsImportedWithoutTheDialog() {
        Fixture f;
        f.window->SetStartupMailbox(kSample);
        QSignalSpy ended(f.window.get(), &TFmain::ImportEnded);
        // The named mailbox is imported after show() returns, not within it, and without the file
        // dialog; the wait only succeeds if ImportEnded fires after the spy starts waiting.
        f.window->show();
        QVERIFY(ended.wait());
        QCOMPARE(f.dialogs.Opened.size(), std::size_t{0});
        QCOMPARE(f.GridRows(), 12);
    }

    void DoubleClickShowsTheRowAndNextFollowsTheGridOrder() {
        Fixture f;
        f.window->show();
        f.dialogs.FileToOpen = kSample;
        f.Action("Open1")->trigger();
        QCOMPARE(f.GridRows(), 12);
        QTableView& grid = f.window->Grid();
        // Descending by ID, grid row 1 is ID 12 and row 2 is ID 11.
        f.window->Model().sort(app::kColumnId, Qt::DescendingOrder);  // 13, 12, 11, ...
        grid.selectRow(1);

        int shown = -1;
        int afterNext = -1;
        // The viewer opens modally on the double-click; the poll reads its row, steps once forward
        // and closes it.
        WhenModalOpens(f.window.get(), [&](QWidget* AModal) {
            auto* message = qobject_cast<viewer::TFMessage*>(AModal);
            QVERIFY(message != nullptr);
            shown = message->Row().ID;
            // StepRow(1) follows the grid's descending order, so 12 moves to 11, not 13.
            message->StepRow(1);
            afterNext = message->Row().ID;
            message->close();
        });
        QSignalSpy closed(f.window.get(), &TFmain::ViewerClosed);
        const QRect cell = grid.visualRect(grid.model()->index(1, app::kColumnAssunto));
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
        // The wait allows up to 60 seconds for the viewer to open, step and close.
        QVERIFY(closed.wait(60000));
        QCOMPARE(shown, 12);
        QCOMPARE(afterNext, 11);
        // The grid's current row followed the viewer.
        QCOMPARE(grid.currentIndex().row(), 2);
        QCOMPARE(f.ShownId(grid.currentIndex().row()), 11);
    }

    void ShowMessageOnAnEmptyGridOpensTheViewerForNoRow() {
        Fixture f;
        f.window->show();
        int shown = -1;
        WhenModalOpens(f.window.get(), [&](QWidget* AModal) {
            shown = qobject_cast<viewer::TFMessage*>(AModal)->Row().ID;
            AModal->close();
        });
        QSignalSpy closed(f.window.get(), &TFmain::ViewerClosed);
        // With no rows the viewer still opens, for a row with ID 0, and reports one error;
        // ViewerClosed has fired before trigger returns.
        f.Action("PopupMenu11")->trigger();
        QCOMPARE(closed.count(), 1);
        QCOMPARE(shown, 0);
        // The viewer reported that there was no message file to load.
        QCOMPARE(f.dialogs.Errors.size(), 1);
    }

    void StatusPanelsKeepTheirWidthsWhenTheyFitAndStayInViewOtherwise() {
        // A panel bar on its own, sized by hand, with no window around it.
        app::StatusPanels panels;
        // At 2,400 pixels the panels lie side by side at their designed widths, each starting
        // where the previous one ends.
        panels.resize(2400, 20);
        int left = 0;
        for (int panel = 0; panel < app::kPanelCount; ++panel) {
            QCOMPARE(panels.PanelRect(panel).left(), left);
            QCOMPARE(panels.PanelRect(panel).width(), panels.DesignedWidth(panel));
            left += panels.DesignedWidth(panel);
        }
        // On a common screen the designed 2,350 pixels do not fit: the subject and the progress
        // bar give way first, and the progress texts stay readable.
        panels.resize(1420, 20);  // a 1,440-pixel screen, less the status bar's margins
        // The progress panel stays inside the bar and at least 100 pixels wide.
        QVERIFY(panels.PanelRect(app::kPanelProgress).right() < 1420);
        QVERIFY(panels.PanelRect(app::kPanelProgress).width() >= 100);
        // A panel fits a text when its width is at least the text's advance in the bar's font.
        const auto fits = [&](int APanel, const QString& AText) {
            return panels.PanelRect(APanel).width() >= panels.fontMetrics().horizontalAdvance(AText);
        };
        QVERIFY(fits(1, u"Hoje é Wednesday, 30 September 2026"_qs));
        QVERIFY(fits(2, u"Hora: 00:00:00"_qs));
        QVERIFY(fits(9, u"Processed size 0,000,000 Kb"_qs));
        QVERIFY(fits(11, u"100% Processed"_qs));
        // Far too narrow: everything shrinks, nothing leaves the bar.
        panels.resize(600, 20);
        QVERIFY(panels.PanelRect(app::kPanelProgress).right() < 600);
    }

    void HelpSaysWhatHoldsHere() {
        const QString text = app::HelpLines().join(u'\n');
        // The help text has no vertical tab and neither of the two names checked, yet names the
        // built-in PDF viewer and the default application.
        QVERIFY(!text.contains(u'\v'));
        QVERIFY(!text.contains(u"Acrobat"_qs));
        QVERIFY(!text.contains(u"Edge"_qs));
        QVERIFY(text.contains(u"PDF attachments show in the program's built-in viewer."_qs));
        QVERIFY(text.contains(u"default application"_qs));
        QVERIFY(text.contains(u"This program reads files with the .MBOX extension generated by Gmail backup."_qs));
        QVERIFY(!text.contains(u"\nthem in two folders"_qs));

        Fixture f;
        f.window->show();
        QString shownTitle;
        // Runs in the help window's modal loop: records its title and closes it with Button1.
        QTimer::singleShot(0, f.window.get(), [&] {
            QWidget* modal = QApplication::activeModalWidget();
            QVERIFY(modal != nullptr);
            shownTitle = modal->windowTitle();
            modal->findChild<QPushButton*>(u"Button1"_qs)->click();
        });
        f.Action("Help2")->trigger();
        QCOMPARE(shownTitle, u"Help"_qs);
    }

    void CommandLine() {
        struct Case {
            const char* name;
            QStringList arguments;
            QString dir;
            QString mailbox;
            std::optional<int> show;
            bool error;
        };
        // Each case gives the arguments and, when no error is expected, the directory, mailbox and
        // show number parsed; "--" ends the options, so "--odd.mbox" after it is a mailbox.
        const Case cases[] = {
            {"Nothing", {}, {}, {}, {}, false},
            {"DirAndMailbox", {u"--dir"_qs, u"/tmp/k"_qs, u"box.mbox"_qs}, u"/tmp/k"_qs, u"box.mbox"_qs, {}, false},
            {"DirWithEquals", {u"--dir=/tmp/k"_qs}, u"/tmp/k"_qs, {}, {}, false},
            {"Show", {u"--show"_qs, u"7"_qs}, {}, {}, 7, false},
            {"ShowNeedsANumber", {u"--show"_qs, u"x"_qs}, {}, {}, {}, true},
            {"DirNeedsAValue", {u"--dir"_qs}, {}, {}, {}, true},
            {"TwoMailboxes", {u"a.mbox"_qs, u"b.mbox"_qs}, {}, u"a.mbox"_qs, {}, true},
            {"UnknownOption", {u"--fast"_qs}, {}, {}, {}, true},
            {"DashDashTakesANameThatLooksLikeAnOption", {u"--"_qs, u"--odd.mbox"_qs}, {}, u"--odd.mbox"_qs, {}, false},
        };
        for (const Case& c : cases) {
            const app::LaunchOptions options = app::ParseLaunch(c.arguments);
            // An error is expected exactly when Error is non-empty; error cases skip the field
            // checks, so the TwoMailboxes mailbox is never compared.
            QVERIFY2(options.Error.isEmpty() != c.error, c.name);
            if (c.error) continue;
            QVERIFY2(options.Dir == c.dir, c.name);
            QVERIFY2(options.Mailbox == c.mailbox, c.name);
            QVERIFY2(options.ShowId == c.show, c.name);
        }
    }
};

// A hand-written main instead of QTEST_MAIN lets the viewer's schemes be registered before the
// QApplication is created.
int main(int argc, char** argv) {
    viewer::RegisterViewerSchemes();
    QApplication application(argc, argv);
    MainWindowTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "MainWindowTest.moc"
