// The main window `TFmain`: the message grid, the tool bar, the menus, the status bar with its
// clock and key indicators, and the host of the mailbox import.
//
// The window runs the import on the GUI thread: while it runs, the import lets window events through
// (ProcessPendingEvents), and only "Stop", scrolling and the viewer on rows
// already listed stay available; "Read .Mbox", "Open Mbox", "Open DB", "Search", Help, About and
// Ctrl+Delete are disabled until it ends, since a filter or a deletion in the middle of an import
// would disturb the rows it appends.
//
// The data module, display format and clock must outlive the window.
#pragma once

#include <QAction>
#include <QLocale>
#include <QMainWindow>
#include <QTableView>
#include <QTimer>
#include <functional>
#include <memory>

#include "app/MessageTableModel.h"
#include "app/StatusPanels.h"
#include "app/WindowServices.h"
#include "import/ImportHost.h"
#include "import/LocaleFormat.h"
#include "import/MailboxImport.h"
#include "store/UDM.h"
#include "viewer/MessageView.h"

namespace korvane::app {

inline constexpr char16_t kMainCaption[] = u"Korvane";
// The grid's question before Ctrl+Delete removes a row.
inline constexpr char16_t kDeleteRecordText[] = u"Delete record?";
inline constexpr char16_t kImportRunningText[] = u"An import is already running.";

// Previous and Next of the viewer: the neighbouring rows of the grid, in the order it shows them
// (sorted or not). Each step makes that row the grid's current row, so the grid shows the last
// message viewed. The window outlives the navigator.
class GridRowNavigator : public viewer::RowNavigator {
public:
    GridRowNavigator(QTableView& AGrid, MessageTableModel& AModel, const store::CdsMens& AMens)
        : FGrid(AGrid), FModel(AModel), FMens(AMens) {}
    std::optional<viewer::MessageRow> Step(int ADelta) override;
    bool CanStep(int ADelta) const override;

private:
    int Target(int ADelta) const;

    QTableView& FGrid;
    MessageTableModel& FModel;
    const store::CdsMens& FMens;
};

class TFmain : public QMainWindow, public importer::ImportHost {
    Q_OBJECT
public:
    // The clock fills panels 1 and 2; AKeys panels 3 and 4; ALocale writes the clock's date and
    // orders text; it is the locale AFormat writes with.
    TFmain(store::TDM& ADM, const importer::DisplayFormat& AFormat, const WallClock& AClock,
           std::unique_ptr<KeyStateSource> AKeys, QLocale ALocale = QLocale::system(),
           QWidget* AParent = nullptr);
    ~TFmain() override;

    // A mailbox to import once the window has been shown, in place of the file dialog (the
    // confirmation is still asked).
    void SetStartupMailbox(const QString& AFileName) { FStartupMailbox = AFileName; }

    // ImportHost
    bool Confirm(const QString& AText) override;
    std::optional<QString> ChooseMailbox(const importer::OpenDialogSettings& ASettings) override;
    void ShowMessage(const QString& AText) override;
    void SetStatusPanel(int APanel, const QString& AText) override;
    void ProcessPendingEvents() override;
    void ShowOpenDB() override;

    // Handlers of the design.
    void Open1Click();
    void ToolButton1Click() { Open1Click(); }
    void Parar1Click();
    void ToolButton3Click();
    void ToolButton2Click();
    void DBGrid1DblClick();
    void PopupMenu11Click();
    void Help2Click();
    void About1Click();
    void Timer1Timer();
    void UpdateKeyIndicators();
    // Ctrl+Delete on the grid: removes the current row after the confirmation.
    void DeleteCurrentRow();

    bool Importing() const { return FImport.Running(); }
    importer::MailboxImport& Import() { return FImport; }
    MessageTableModel& Model() { return *FModel; }
    QTableView& Grid() { return *FGrid; }
    StatusPanels& Panels() { return *FPanels; }
    QString PanelText(int APanel) const { return FPanels->PanelText(APanel); }

signals:
    void ImportStarted();
    void ImportEnded();
    // The viewer opened from the grid has closed.
    void ViewerClosed();

protected:
    void showEvent(QShowEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void FormCreate();
    void FormShow();
    void BuildMenus();
    void BuildToolBar();
    void BuildGrid();
    void SetImporting(bool AImporting);
    void SortClicked(int ASection);
    // Fits the columns into a grid AWidth pixels wide.
    void FitColumns(int AWidth);
    void UpdateProgress();
    void OpenViewer();
    // The values of the grid's current row; an empty row (ID 0) when there is none.
    viewer::MessageRow CurrentMessageRow() const;

    store::TDM& FDM;
    const importer::DisplayFormat& FFormat;
    const WallClock& FClock;
    std::unique_ptr<KeyStateSource> FKeys;
    QLocale FLocale;
    importer::MailboxImport FImport;
    MessageTableModel* FModel = nullptr;
    QTableView* FGrid = nullptr;
    StatusPanels* FPanels = nullptr;
    QTimer* FTimer1 = nullptr;

    QAction* FOpen1 = nullptr;
    QAction* FParar1 = nullptr;
    QAction* FHelp2 = nullptr;
    QAction* FAbout1 = nullptr;
    QAction* FToolButton1 = nullptr;
    QAction* FToolButton2 = nullptr;
    QAction* FToolButton3 = nullptr;
    QAction* FPopupMenu11 = nullptr;
    QAction* FDelete = nullptr;

    bool FShown = false;
    bool FInsertOn = false;
    bool FCloseAfterImport = false;
    bool FFittingColumns = false;
    bool FUserSizedColumns = false;
    QString FStartupMailbox;
};

}  // namespace korvane::app
