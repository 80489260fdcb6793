/*
 * Runs the main window: menus, a toolbar, a grid over the message table, and status panels for the
 * clock, lock keys and import progress. An import runs on this thread. Open1Click disables the
 * other commands through SetImporting and hands control to FImport, which holds the window itself
 * for its dialogs, status texts and event pumping. While the import runs, the commands that change
 * the tables return early. From FormCreate until the destructor, the window filters every
 * application event to drive the key indicators, grid double-clicks and column fitting. On the
 * first show, FormShow runs the data module's start-up.
 */
#include "app/UFmain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>
#include <algorithm>

#include "app/DateKeyReader.h"
#include "app/UFAbout.h"
#include "app/UFHelp.h"
#include "search/UPesquisar.h"
#include "viewer/FMessage.h"
#include "widgets/Dialogs.h"

namespace korvane::app {

using widgets::CurrentDialogs;
using widgets::RunShowingErrors;

namespace {

// Sizes in pixels; the buttons stay taller than the 50-pixel icons so the caption fits below them.
constexpr int kToolBarHeight = 81;
constexpr QSize kToolButtonSize(65, 70);
constexpr QSize kToolImageSize(50, 50);
// Designed widths of the grid's columns (the ID, size and attachment columns have no designed
// width: these fit their titles).
constexpr int kColumnWidths[kColumnCount] = {70, 400, 800, 400, 150, 90, 57};

// "description|pattern|description|pattern" as Qt's name filters ("description (pattern)").
QString QtNameFilter(const QString& AFilter) {
    const QStringList parts = AFilter.split(u'|');
    QStringList filters;
    // Entries are taken in pairs. "Mbox|*.mbox|All|*.*" becomes "Mbox (*.mbox);;All (*.*)", and an
    // odd trailing part is dropped because it has no pattern.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        filters << parts[i] + QStringLiteral(" (") + parts[i + 1] + u')';
    }
    return filters.join(QStringLiteral(";;"));
}

QString WithoutLeadingDot(const QString& AExt) {
    // For example, ".mbox" becomes "mbox" and "mbox" is returned unchanged.
    return AExt.startsWith(u'.') ? AExt.mid(1) : AExt;
}

}  // namespace

TFmain::TFmain(store::TDM& ADM, const importer::DisplayFormat& AFormat, const WallClock& AClock,
               std::unique_ptr<KeyStateSource> AKeys, QLocale ALocale, QWidget* AParent)
    : QMainWindow(AParent),
      FDM(ADM),
      FFormat(AFormat),
      FClock(AClock),
      FKeys(std::move(AKeys)),
      FLocale(std::move(ALocale)),
      FImport(ADM.cds_mens, ADM.cds_anexos, ADM.Folder(), *this, AFormat) {
    setObjectName(QStringLiteral("Fmain"));
    setWindowTitle(QString::fromUtf16(kMainCaption));
    setWindowIcon(QIcon(QStringLiteral(":/korvane/korvane.png")));
    resize(1385, 684);
    BuildMenus();
    BuildToolBar();
    BuildGrid();
    // The panels are created after the toolbar and grid, so the SetImporting call at the end finds
    // every action and the progress bar in place.
    FPanels = new StatusPanels(this);
    FPanels->setObjectName(QStringLiteral("StatusBar1"));
    statusBar()->setObjectName(QStringLiteral("StatusBarFrame"));
    statusBar()->setSizeGripEnabled(false);
    statusBar()->addWidget(FPanels, 1);
    FTimer1 = new QTimer(this);
    FTimer1->setObjectName(QStringLiteral("Timer1"));
    // The clock panels change once a second. Until the first tick, they show their initial texts.
    FTimer1->setInterval(1000);
    connect(FTimer1, &QTimer::timeout, this, &TFmain::Timer1Timer);
    FormCreate();
    // Starts in the idle state: Stop is disabled and the progress bar is hidden.
    SetImporting(false);
}

// Ends the application-wide filtering before the window's members are destroyed.
TFmain::~TFmain() { qApp->removeEventFilter(this); }

void TFmain::FormCreate() {
    // The key indicators follow key and activation events of the whole application.
    qApp->installEventFilter(this);
    FTimer1->start();
}

void TFmain::BuildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
    FOpen1 = file->addAction(QStringLiteral("Open Mbox"), this, &TFmain::Open1Click);
    FOpen1->setObjectName(QStringLiteral("Open1"));
    FOpen1->setToolTip(QStringLiteral("Open Mbox File"));
    QMenu* help = menuBar()->addMenu(QStringLiteral("Help"));
    FHelp2 = help->addAction(QStringLiteral("Help"), this, &TFmain::Help2Click);
    FHelp2->setObjectName(QStringLiteral("Help2"));
    FAbout1 = help->addAction(QStringLiteral("About"), this, &TFmain::About1Click);
    FAbout1->setObjectName(QStringLiteral("About1"));
    // A top-level item that acts when clicked.
    FParar1 = menuBar()->addAction(QStringLiteral("Stop"), this, &TFmain::Parar1Click);
    FParar1->setObjectName(QStringLiteral("Parar1"));
}

void TFmain::BuildToolBar() {
    QToolBar* bar = addToolBar(QStringLiteral("Tools"));
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->setIconSize(kToolImageSize);
    bar->setFixedHeight(kToolBarHeight);
    // With the toggle disabled and the window's context menu turned off, the toolbar cannot be
    // hidden by the user.
    bar->toggleViewAction()->setEnabled(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    auto add = [&](const char* AName, const QString& ACaption, const char* AImage,
                   void (TFmain::*ASlot)()) {
        QAction* action =
            bar->addAction(QIcon(QStringLiteral(":/korvane/") + QString::fromLatin1(AImage)),
                           ACaption, this, ASlot);
        action->setObjectName(QString::fromLatin1(AName) + QStringLiteral("Action"));
        // The toolbar created a button for the action. The button takes the plain name, while the
        // action carries the "Action" suffix.
        QWidget* button = bar->widgetForAction(action);
        button->setObjectName(QString::fromLatin1(AName));
        // At least the designed size; wider where the desktop's font needs it for the caption.
        button->setMinimumSize(kToolButtonSize);
        button->setFixedHeight(kToolButtonSize.height());
        button->setCursor(Qt::PointingHandCursor);
        return action;
    };
    FToolButton1 = add("ToolButton1", QStringLiteral("Read .Mbox"), "read-mbox.png",
                       &TFmain::ToolButton1Click);
    FToolButton3 =
        add("ToolButton3", QStringLiteral("Open DB"), "open-db.png", &TFmain::ToolButton3Click);
    FToolButton2 =
        add("ToolButton2", QStringLiteral("Search"), "search.png", &TFmain::ToolButton2Click);
    // Hidden until StartUp finds a stored message or the import calls ShowOpenDB.
    FToolButton3->setVisible(false);
}

void TFmain::BuildGrid() {
    FGrid = new QTableView(this);
    FGrid->setObjectName(QStringLiteral("DBGrid1"));
    QCollator collator(FLocale);
    // Digits compare as characters, so a text "10" sorts before "9".
    collator.setNumericMode(false);
    FModel = new MessageTableModel(FDM.cds_mens, MakeDateReader(FFormat, FLocale), collator, this);
    FGrid->setModel(FModel);
    FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGrid->setTabKeyNavigation(true);
    FGrid->setShowGrid(true);
    FGrid->setWordWrap(false);
    FGrid->setAlternatingRowColors(true);
    FGrid->setIconSize(QSize(16, 16));
    FGrid->viewport()->setCursor(Qt::PointingHandCursor);
    QHeaderView* rows = FGrid->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    // Rows are the font's height plus 6 pixels and cannot be dragged.
    rows->setDefaultSectionSize(FGrid->fontMetrics().height() + 6);
    rows->hide();
    QHeaderView* titles = FGrid->horizontalHeader();
    titles->setSectionsClickable(true);
    titles->setHighlightSections(false);
    titles->setSectionsMovable(false);
    titles->setStretchLastSection(false);
    titles->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int column = 0; column < kColumnCount; ++column) {
        // Columns whose entry is 0 keep the header's default width.
        if (kColumnWidths[column] > 0) titles->resizeSection(column, kColumnWidths[column]);
    }
    connect(titles, &QHeaderView::sectionClicked, this, &TFmain::SortClicked);
    connect(titles, &QHeaderView::sectionResized, this, [this] {
        // Resizes made by FitColumns raise FFittingColumns. Any other resize is the user's, and
        // after it the viewport no longer refits the columns.
        if (!FFittingColumns) FUserSizedColumns = true;
    });

    auto* popup = new QMenu(FGrid);
    popup->setObjectName(QStringLiteral("PopupMenu1"));
    FPopupMenu11 = popup->addAction(QStringLiteral("Show Message"), this, &TFmain::PopupMenu11Click);
    FPopupMenu11->setObjectName(QStringLiteral("PopupMenu11"));
    FGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FGrid, &QWidget::customContextMenuRequested, popup, [this, popup](const QPoint& APos) {
        // The request position is in viewport coordinates, so it is mapped from the viewport.
        popup->popup(FGrid->viewport()->mapToGlobal(APos));
    });

    FDelete = new QAction(QStringLiteral("Delete"), FGrid);
    FDelete->setObjectName(QStringLiteral("DeleteRow"));
    FDelete->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    // Ctrl+Delete acts only while the grid or one of its children has focus.
    FDelete->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(FDelete, &QAction::triggered, this, &TFmain::DeleteCurrentRow);
    FGrid->addAction(FDelete);
    setCentralWidget(FGrid);
}

// ---------------------------------------------------------------------------------------------
// Start-up

void TFmain::showEvent(QShowEvent* AEvent) {
    QMainWindow::showEvent(AEvent);
    if (FShown) return;
    FShown = true;
    FormShow();
    // Queued so the mailbox opens after the window has appeared and the event loop runs.
    if (!FStartupMailbox.isEmpty()) QTimer::singleShot(0, this, &TFmain::Open1Click);
}

void TFmain::FormShow() {
    // If StartUp throws, the error is shown and the button keeps its hidden state.
    RunShowingErrors(this, [&] { FToolButton3->setVisible(FDM.StartUp()); });
    if (FModel->rowCount() > 0) FGrid->selectRow(0);
}

// ---------------------------------------------------------------------------------------------
// The import

void TFmain::SetImporting(bool AImporting) {
    for (QAction* action : {FOpen1, FToolButton1, FToolButton2, FToolButton3, FHelp2, FAbout1,
                            FDelete}) {
        // Every command but Stop follows the inverse of the import state.
        action->setEnabled(!AImporting);
    }
    FParar1->setEnabled(AImporting);
    // Header clicks are also refused by SortClicked during an import.
    FGrid->horizontalHeader()->setSectionsClickable(!AImporting);
    QProgressBar* bar = FPanels != nullptr ? FPanels->ProgressBar() : nullptr;
    if (bar != nullptr) {
        // The bar starts at 0 both when an import begins and after it ends.
        bar->setValue(0);
        bar->setVisible(AImporting);
    }
}

void TFmain::Open1Click() {
    // The import pumps events, so this slot can be reached again while it runs.
    if (FImport.Running()) {
        ShowMessage(QString::fromUtf16(kImportRunningText));
        return;
    }
    SetImporting(true);
    emit ImportStarted();
    RunShowingErrors(this, [&] { FImport.Open1Click(); });
    // The start-up mailbox is used at most once, even when the import failed before asking for it.
    FStartupMailbox.clear();
    // Rows appended during the import are handed to the grid before the commands come back.
    FModel->FlushAppended();
    SetImporting(false);
    emit ImportEnded();
    // Completes a close that closeEvent postponed while the import ran.
    if (FCloseAfterImport) QTimer::singleShot(0, this, &QWidget::close);
}

void TFmain::Parar1Click() {
    QCoreApplication::processEvents();
    FImport.RequestStop();
}

bool TFmain::Confirm(const QString& AText) { return CurrentDialogs().AskYesNo(this, AText); }

std::optional<QString> TFmain::ChooseMailbox(const importer::OpenDialogSettings& ASettings) {
    // A mailbox given at start-up replaces the open dialog once.
    if (!FStartupMailbox.isEmpty()) {
        QString name = FStartupMailbox;
        FStartupMailbox.clear();
        return name;
    }
    widgets::OpenFileSettings settings;
    settings.Title = ASettings.Title;
    settings.InitialDir = ASettings.InitialDir;
    settings.NameFilter = QtNameFilter(ASettings.Filter);
    // For example, ".mbox" is passed on as "mbox".
    settings.DefaultSuffix = WithoutLeadingDot(ASettings.DefaultExt);
    return CurrentDialogs().OpenFile(this, settings);
}

void TFmain::ShowMessage(const QString& AText) { CurrentDialogs().ShowMessage(this, AText); }

void TFmain::SetStatusPanel(int APanel, const QString& AText) {
    FPanels->SetPanelText(APanel, AText);
    if (APanel == importer::kPanelPercent) UpdateProgress();
}

void TFmain::UpdateProgress() {
    // The share of the mailbox registered so far, as panel 11 counts it.
    const qint64 total = FImport.LastTotals().MailboxBytes;
    if (!FImport.Running() || total <= 0) return;
    const qint64 done = std::min(FImport.ProcessedBytes(), total);
    // With 2,000,000 mailbox bytes and 500,000 processed, the value is 500,000 * 100 / 2,000,000 =
    // 25. The min keeps the value at most 100, and qint64 keeps the product from overflowing on
    // large mailboxes.
    FPanels->ProgressBar()->setValue(static_cast<int>(done * 100 / total));
}

void TFmain::ProcessPendingEvents() {
    UpdateProgress();
    // Lets Stop, window closing and the viewer be handled while the import holds this thread.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TFmain::ShowOpenDB() { FToolButton3->setVisible(true); }

void TFmain::closeEvent(QCloseEvent* AEvent) {
    if (FImport.Running()) {
        // The import ends at its next line and saves the tables; the window closes after it.
        FCloseAfterImport = true;
        FImport.RequestStop();
        // Ignoring the event keeps the window open. Open1Click closes it once the import returns.
        AEvent->ignore();
        return;
    }
    QMainWindow::closeEvent(AEvent);
}

// ---------------------------------------------------------------------------------------------
// Commands

void TFmain::ToolButton3Click() {
    if (FImport.Running()) return;
    RunShowingErrors(this, [&] {
        store::CdsMens& mens = FDM.cds_mens;
        if (mens.Active()) mens.Close();
        // Clearing the filter lists every message again, after a search may have narrowed the
        // table.
        mens.SetFiltered(false);
        mens.Open();
        mens.First();
        store::CdsAnexos& anexos = FDM.cds_anexos;
        if (anexos.Active()) anexos.Close();
        anexos.Open();
        anexos.First();
    });
    if (FModel->rowCount() > 0) FGrid->selectRow(0);
}

void TFmain::ToolButton2Click() {
    if (FImport.Running()) return;
    search::TFpesquisar pesquisar(FDM.cds_mens, this);
    pesquisar.exec();
}

viewer::MessageRow TFmain::CurrentMessageRow() const {
    // The grid's row, which may be in sorted order, is mapped to the table's row. With no current
    // row the result is negative, and an empty row is returned.
    const int tableRow = FModel->TableRow(FGrid->currentIndex().row());
    if (tableRow < 0) return {};
    try {
        return viewer::MessageRowAt(FDM.cds_mens, tableRow);
    } catch (const std::exception&) {
        // A row that cannot be read also gives an empty row, which the viewer treats as no
        // message.
        return {};
    }
}

void TFmain::OpenViewer() {
    // Rows already listed may be viewed during an import too: the import waits while the viewer is
    // open, as it runs on this thread.
    FModel->FlushAppended();
    // The navigator lives for the whole modal exec, and the viewer steps through grid rows with
    // it.
    GridRowNavigator navigator(*FGrid, *FModel, FDM.cds_mens);
    viewer::TFMessage message(FDM.Folder(), FDM.cds_anexos, CurrentMessageRow(), &navigator, this);
    message.exec();
    // Emitted only after the modal viewer has returned.
    emit ViewerClosed();
}

int GridRowNavigator::Target(int ADelta) const {
    const int current = FGrid.currentIndex().row();
    if (current < 0) return -1;
    const int target = current + ADelta;
    // From row 5, a delta of -1 gives 4. At row 0, or with no current row, the result is -1.
    return target >= 0 && target < FModel.rowCount() ? target : -1;
}

bool GridRowNavigator::CanStep(int ADelta) const { return Target(ADelta) >= 0; }

std::optional<viewer::MessageRow> GridRowNavigator::Step(int ADelta) {
    const int target = Target(ADelta);
    if (target < 0) return std::nullopt;
    const int tableRow = FModel.TableRow(target);
    try {
        viewer::MessageRow row = viewer::MessageRowAt(FMens, tableRow);
        // The grid moves only after the row was read, so the grid and the viewer stay on the same
        // message.
        FGrid.selectRow(target);
        FGrid.scrollTo(FModel.index(target, 0));
        return row;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void TFmain::DBGrid1DblClick() { OpenViewer(); }

void TFmain::PopupMenu11Click() { OpenViewer(); }

void TFmain::Help2Click() {
    TFHelp help(this);
    help.exec();
}

void TFmain::About1Click() {
    TFAbout about(this);
    about.exec();
}

void TFmain::DeleteCurrentRow() {
    if (FImport.Running()) return;
    const int tableRow = FModel->TableRow(FGrid->currentIndex().row());
    if (tableRow < 0) return;
    if (!CurrentDialogs().AskYesNo(this, QString::fromUtf16(kDeleteRecordText))) return;
    RunShowingErrors(this, [&] {
        // Appended rows are flushed to the model before the table changes under it.
        FModel->FlushAppended();
        FDM.cds_mens.MoveTo(tableRow);
        FDM.cds_mens.Delete();
    });
}

void TFmain::FitColumns(int AWidth) {
    // The designed widths need a window some 2,000 pixels wide. On a narrower one the three text
    // columns give up width (down to a minimum each), so that every column stays in view.
    constexpr int kMinTextWidth = 140;
    constexpr int kTextColumns[] = {kColumnFrom, kColumnAssunto, kColumnPara};
    int fixed = 0;
    int text = 0;
    for (int column = 0; column < kColumnCount; ++column) {
        const bool isText = column == kColumnFrom || column == kColumnAssunto || column == kColumnPara;
        (isText ? text : fixed) += kColumnWidths[column];
    }
    const int room = AWidth - fixed;
    // If the text columns total 1,600 and the others 367, a 1,200-pixel viewport gives a scale of
    // 833 / 1,600 ≈ 0.52, and a 400 column becomes 208. When room is negative, the scale is 0 and
    // each text column gets the 140 minimum.
    const double scale = room >= text ? 1.0 : std::max(0.0, static_cast<double>(room) / text);
    // Marks these resizes as the program's own, so the sectionResized handler does not count them
    // as the user's.
    FFittingColumns = true;
    for (int column : kTextColumns) {
        FGrid->horizontalHeader()->resizeSection(
            column, std::max(kMinTextWidth, static_cast<int>(kColumnWidths[column] * scale)));
    }
    FFittingColumns = false;
}

void TFmain::SortClicked(int ASection) {
    if (FImport.Running()) return;
    // A new column sorts ascending; the same column again turns the order around.
    const Qt::SortOrder order =
        FModel->SortColumn() == ASection && FModel->SortOrder() == Qt::AscendingOrder
            ? Qt::DescendingOrder
            : Qt::AscendingOrder;
    // Sorting a large table can take a while; the wait cursor covers it.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FModel->sort(ASection, order);
    QApplication::restoreOverrideCursor();
    QHeaderView* titles = FGrid->horizontalHeader();
    titles->setSortIndicatorShown(true);
    titles->setSortIndicator(ASection, order);
    // Keeps the selected message in view after the rows move.
    if (FGrid->currentIndex().isValid()) FGrid->scrollTo(FGrid->currentIndex());
}

// ---------------------------------------------------------------------------------------------
// Clock and key indicators

void TFmain::Timer1Timer() {
    const QDateTime now = FClock.Now();
    // Panel 1 shows the long date in the owner's locale; panel 2 shows the 24-hour time.
    FPanels->SetPanelText(1, QStringLiteral("Hoje é ") + FLocale.toString(now.date(), QLocale::LongFormat));
    FPanels->SetPanelText(2, QStringLiteral("Hora: ") + now.time().toString(QStringLiteral("hh:mm:ss")));
}

void TFmain::UpdateKeyIndicators() {
    const LockStates locks = FKeys->Read();
    // A key that is off leaves its panel empty.
    FPanels->SetPanelText(3, locks.NumLock ? QStringLiteral("Num") : QString());
    FPanels->SetPanelText(4, locks.CapsLock ? QStringLiteral("Caps") : QString());
    FPanels->SetPanelText(5, FInsertOn ? QStringLiteral("Ins") : QString());
}

bool TFmain::eventFilter(QObject* AWatched, QEvent* AEvent) {
    switch (AEvent->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            // A key event reaches the window once and then its widgets (and their parents, when
            // ignored): it is counted at the window only.
            if (qobject_cast<QWindow*>(AWatched) == nullptr) break;
            if (AEvent->type() == QEvent::KeyPress) {
                const auto* key = static_cast<QKeyEvent*>(AEvent);
                // Insert is kept as the window's own toggle. Auto-repeat is ignored, so holding
                // the key toggles it once.
                if (key->key() == Qt::Key_Insert && !key->isAutoRepeat()) FInsertOn = !FInsertOn;
            }
            UpdateKeyIndicators();
            break;
        case QEvent::MouseButtonDblClick:
            // Anywhere in the grid, an empty one too (the viewer then reports that there is no
            // message to load).
            if (AWatched == FGrid->viewport() &&
                static_cast<QMouseEvent*>(AEvent)->button() == Qt::LeftButton) {
                // Queued so the double-click finishes before the modal viewer opens.
                QTimer::singleShot(0, this, &TFmain::DBGrid1DblClick);
            }
            break;
        case QEvent::Resize:
            // Each viewport resize refits the text columns until the user has sized a column.
            if (AWatched == FGrid->viewport() && !FUserSizedColumns) {
                FitColumns(static_cast<QResizeEvent*>(AEvent)->size().width());
            }
            break;
        case QEvent::ApplicationStateChange:
        case QEvent::WindowActivate:
            UpdateKeyIndicators();
            break;
        default:
            break;
    }
    // Events are never consumed here; every event reaches its target as usual.
    return QMainWindow::eventFilter(AWatched, AEvent);
}

}  // namespace korvane::app
