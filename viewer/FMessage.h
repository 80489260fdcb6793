// The message viewer window: the field list of one message row, its body rendered safely, its
// attachments (each shown in a second browser control on a click, opened or saved on request)
// and its raw header lines. Everything it shows comes from a MessageView (viewer/MessageView.h).
//
// The window is opened modally for one row and freed when it closes. It keeps references to the
// attachment table and the navigator: both must outlive it. It leaves the attachment table
// filtered to the message it showed last ("ID = <ID>").
#pragma once

#include <QDialog>
#include <memory>
#include <vector>

#include "store/MessageTables.h"
#include "store/ProgramFolder.h"
#include "viewer/MessageView.h"

class QFrame;
class QLabel;
class QModelIndex;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTableView;
class QTableWidget;
class QWebEngineDownloadRequest;

namespace korvane::viewer {

class AttachmentTableModel;
class BrowserControl;
class ViewerProfile;

class TFMessage : public QDialog {
    Q_OBJECT
public:
    // ARow: the values of the row to show. ANavigator, when given, serves Previous and Next.
    TFMessage(const store::ProgramFolder& AFolder, store::CdsAnexos& AAnexos, MessageRow ARow,
              RowNavigator* ANavigator = nullptr, QWidget* AParent = nullptr);
    ~TFMessage() override;

    // Fills the window for the current row; runs when the window is first shown and after each
    // step to another row. A failure is shown by the default error display and leaves what was
    // filled so far.
    void FormShow();
    // A click on a row of the attachment grid: shows that attachment in webAnexo.
    void DBGrid2CellClick(const QModelIndex& AIndex);

    // Previous (-1) and Next (+1): the neighbouring row of the list, without closing the window.
    void StepRow(int ADelta);
    // Reloads the body with remote pictures and styles allowed (never scripts), for this
    // opening of this message only.
    void ShowRemoteContent();
    // Opens the attachment of grid row ARow with the desktop's default application.
    void OpenAttachment(int ARow);
    // Asks for a file name and copies the attachment of grid row ARow there.
    void SaveAttachmentAs(int ARow);
    // Asks for a file name and copies the message file there as it is.
    void SaveAsEml();
    void PrintBody();
    // Asks for a file name and writes the rendered body there as PDF; pdfSaved when written.
    void SaveAsPdf();

    const MessageRow& Row() const { return FRow; }
    // The view of the message shown; valid until the next FormShow.
    const MessageView& View() const { return *FView; }

Q_SIGNALS:
    void pdfSaved(const QString& AFileName);

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    void BuildWindow();
    QWidget* BuildPanel();
    void ClearContent();
    void FillFromMessage();
    void AddFieldRows(const std::vector<FieldRow>& ARows);
    void FitFieldList();
    void ShowBody();
    void UpdateActions();
    void DownloadRequested(QWebEngineDownloadRequest* ADownload);
    void AttachmentMenu(const QPoint& APos);
    std::optional<AttachmentRow> AttachmentAt(int ARow) const;

    store::ProgramFolder FFolder;
    store::CdsAnexos& FAnexos;
    MessageRow FRow;
    RowNavigator* FNavigator;
    std::unique_ptr<MessageView> FView;
    // The attachment rows of the message shown, as the filter found them.
    std::vector<AttachmentRow> FAttachments;
    bool FShown = false;
    bool FBodyShown = false;
    std::unique_ptr<QPrinter> FPrinter;

    ViewerProfile* FProfile;  // the shared profile
    AttachmentTableModel* FAttachmentModel;

    QFrame* Message;
    QLabel* FCaption;
    QPushButton* FPrevious;
    QPushButton* FNext;
    QPushButton* FSaveEml;
    QPushButton* FPrint;
    QPushButton* FSavePdf;
    QTableWidget* ValEdit;
    QSplitter* Splitter1;
    QTabWidget* PageControl1;
    QWidget* TabSheet2;
    QFrame* FRemoteBar;
    BrowserControl* webhtml;
    QWidget* TabSheet3;
    QTableView* DBGrid2;
    BrowserControl* webAnexo;
    QWidget* Header;
    QPlainTextEdit* MHeader;
};

}  // namespace korvane::viewer
