/*
 * Builds and drives the modal message window: a caption bar with navigation, save and print
 * buttons, a field table, and tabs for the rendered body, the attachment grid with its preview
 * control, and the raw header lines. Its content comes from a MessageView. FormShow creates a new
 * one for the current row when the window is first shown and after each StepRow. ClearContent
 * resets every widget first, FillFromMessage then fills them, and UpdateActions enables the
 * buttons according to what loaded. The grid reads the shared attachment table through
 * AttachmentTableModel, and both browser controls use one shared profile, so the window registers
 * a Content-ID lookup on the profile and filters the profile's download requests by page.
 */
#include "viewer/FMessage.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPageLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <algorithm>

#include "common/Exception.h"
#include "mime/IdMessageClient.h"
#include "viewer/BrowserControl.h"
#include "viewer/DesktopServices.h"
#include "common/NewFile.h"
#include "widgets/Dialogs.h"

namespace korvane::viewer {

// Texts the window shows.
inline constexpr char16_t kCaption[] = u"Message";
// %1 receives the name shown to the user: the attachment's arquivo value, or the local file name.
inline constexpr char16_t kOpenWithDesktopText[] =
    u"\"%1\" cannot be shown here. Open it with the default application?";
inline constexpr char16_t kNoApplicationText[] = u"No application is set up to open \"%1\"";
inline constexpr char16_t kPdfFailedText[] = u"The message could not be turned into a PDF file";

// The attachment grid's view of the attachment table: the visible rows, columns ID and arquivo.
// Shows no rows until the window has filtered the table for the message it shows.
class AttachmentTableModel : public QAbstractTableModel, public store::TableListener {
public:
    // The model registers as a listener so that every append, removal or reset of the table also
    // resets the grid. The destructor unregisters, so the table must outlive the model.
    explicit AttachmentTableModel(store::CdsAnexos& ATable, QObject* AParent)
        : QAbstractTableModel(AParent), FTable(ATable) {
        FTable.AddListener(this);
    }
    ~AttachmentTableModel() override { FTable.RemoveListener(this); }

    // This runs inside a model reset because the toggle changes rowCount between zero and the
    // table's record count, and views must then query every row again.
    void SetShowing(bool AShowing) {
        beginResetModel();
        FShowing = AShowing;
        endResetModel();
    }

    int rowCount(const QModelIndex& AParent) const override {
        // The count is zero for child indexes, while hidden, or when the table is closed.
        // Otherwise there is one row per record the table exposes, so with the ID filter on, only
        // this message's attachments are counted.
        return AParent.isValid() || !FShowing || !FTable.Active() ? 0 : FTable.RecordCount();
    }
    int columnCount(const QModelIndex& AParent) const override { return AParent.isValid() ? 0 : 2; }

    // Display and tool tip return the same value, so a cut-off arquivo can be read by hovering.
    // Column 0 reads the ID field by index, and any other column reads arquivo.
    QVariant data(const QModelIndex& AIndex, int ARole) const override {
        if (ARole != Qt::DisplayRole && ARole != Qt::ToolTipRole) return {};
        if (AIndex.column() == 0) {
            return FTable.IntegerAt(AIndex.row(), FTable.cds_anexosID.Index());
        }
        return FTable.StringAt(AIndex.row(), FTable.cds_anexosarquivo.Index());
    }

    QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole) const override {
        if (AOrientation != Qt::Horizontal || ARole != Qt::DisplayRole) return {};
        return ASection == 0 ? QStringLiteral("ID") : QStringLiteral("arquivo");
    }

    // Each table change becomes a full reset. The model keeps no per-row state, so there is
    // nothing to remap.
    void RowAppended() override { Reset(); }
    void RowRemoved(int) override { Reset(); }
    void RowsReset() override { Reset(); }

private:
    void Reset() {
        beginResetModel();
        endResetModel();
    }

    store::CdsAnexos& FTable;
    bool FShowing = false;
};

namespace {

// A file name made from a subject: characters a file name cannot hold become "_".
QString FileNameFromSubject(const QString& ASubject, const QString& AFallback,
                            const QString& ASuffix) {
    // simplified collapses inner whitespace and strips the ends before the scan. For example, "
    // Re:  a/b " becomes "Re: a/b" and then "Re_ a_b".
    QString name = ASubject.simplified();
    for (QChar& ch : name) {
        if (ch == u'/' || ch == u'\\' || ch == u':' || ch.category() == QChar::Other_Control) {
            ch = u'_';
        }
    }
    while (name.startsWith(u'.')) name.remove(0, 1);
    // The 100-character cut comes before trimming, so a cut that lands after a space leaves no
    // trailing space. An empty result takes AFallback; for example, an empty subject for ID 42
    // gives "message_42" plus the suffix.
    name = name.left(100).trimmed();
    return (name.isEmpty() ? AFallback : name) + ASuffix;
}

// Uses Letter paper when the system locale measures in US imperial units and A4 otherwise,
// portrait, with 15 mm margins on every side.
QPageLayout PdfPageLayout() {
    const QPageSize size(QLocale::system().measurementSystem() == QLocale::ImperialUSSystem
                             ? QPageSize::Letter
                             : QPageSize::A4);
    return QPageLayout(size, QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                       QPageLayout::Millimeter);
}

}  // namespace

// FView is also created here, not only in FormShow, so that View() and the Content-ID lookup have
// an object before the first show.
TFMessage::TFMessage(const store::ProgramFolder& AFolder, store::CdsAnexos& AAnexos,
                     MessageRow ARow, RowNavigator* ANavigator, QWidget* AParent)
    : QDialog(AParent),
      FFolder(AFolder),
      FAnexos(AAnexos),
      FRow(std::move(ARow)),
      FNavigator(ANavigator),
      FView(std::make_unique<MessageView>(FFolder, FRow)),
      FProfile(&SharedViewerProfile()),
      FAttachmentModel(new AttachmentTableModel(AAnexos, this)) {
    setObjectName(QStringLiteral("TFMessage"));
    setWindowTitle(QString::fromUtf16(kCaption));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    // The lookup lets the shared profile answer Content-ID references from whichever MessageView
    // this window holds at that moment. It is keyed by this and removed in the destructor, because
    // the profile is shared and does not go away with the window.
    FProfile->CidHandler().AddLookup(
        this, [this](const QString& AContentId) { return FView->FindInlinePart(AContentId); });
    // Every window on the shared profile receives every download request, so DownloadRequested
    // first checks which page asked.
    connect(FProfile, &QWebEngineProfile::downloadRequested, this, &TFMessage::DownloadRequested);
    BuildWindow();
    resize(1290, 650);
}

TFMessage::~TFMessage() { FProfile->CidHandler().RemoveLookup(this); }

QWidget* TFMessage::BuildPanel() {
    Message = new QFrame(this);
    Message->setObjectName(QStringLiteral("Message"));
    Message->setFixedHeight(41);
    auto* layout = new QHBoxLayout(Message);
    layout->setContentsMargins(10, 4, 8, 4);
    FCaption = new QLabel(QString::fromUtf16(kCaption), Message);
    QFont bold = FCaption->font();
    bold.setBold(true);
    FCaption->setFont(bold);
    layout->addWidget(FCaption);
    layout->addStretch(1);

    // The buttons are not auto-default and take focus only by Tab. Enter in the dialog therefore
    // never presses one, and a click leaves the keyboard focus where it was.
    auto button = [this, layout](const char* AName, const QString& AText, const QString& ATip) {
        auto* result = new QPushButton(AText, Message);
        result->setObjectName(QString::fromLatin1(AName));
        result->setToolTip(ATip);
        result->setAutoDefault(false);
        result->setFocusPolicy(Qt::TabFocus);
        layout->addWidget(result);
        return result;
    };
    FPrevious = button("Previous", tr("Previous"), tr("Previous message (Alt+Left)"));
    FPrevious->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    FNext = button("Next", tr("Next"), tr("Next message (Alt+Right)"));
    FNext->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
    // Right-to-left places Next's arrow after its text, mirroring Previous.
    FNext->setLayoutDirection(Qt::RightToLeft);
    layout->addSpacing(12);
    FSaveEml = button("SaveEml", tr("Save as .eml"), tr("Save the message file as it is"));
    FPrint = button("Print", tr("Print…"), tr("Print the message"));
    FSavePdf = button("SavePdf", tr("Save as PDF"), tr("Save the message as a PDF file"));

    connect(FPrevious, &QPushButton::clicked, this, [this] { StepRow(-1); });
    connect(FNext, &QPushButton::clicked, this, [this] { StepRow(1); });
    connect(FSaveEml, &QPushButton::clicked, this, &TFMessage::SaveAsEml);
    connect(FPrint, &QPushButton::clicked, this, &TFMessage::PrintBody);
    connect(FSavePdf, &QPushButton::clicked, this, &TFMessage::SaveAsPdf);
    // The shortcuts call the same StepRow as the buttons, so they obey the same navigator checks,
    // even while the buttons are hidden.
    auto* previousKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), this);
    connect(previousKey, &QShortcut::activated, this, [this] { StepRow(-1); });
    auto* nextKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Right), this);
    connect(nextKey, &QShortcut::activated, this, [this] { StepRow(1); });
    // Escape closes the window also while a browser control has the keyboard.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QDialog::reject);
    return Message;
}

void TFMessage::BuildWindow() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(BuildPanel());

    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    layout->addWidget(Splitter1, 1);

    // The table starts with no rows. AddFieldRows appends one row per FieldRow on each fill, after
    // ClearContent has emptied it.
    ValEdit = new QTableWidget(0, 2, Splitter1);
    ValEdit->setObjectName(QStringLiteral("ValEdit"));
    ValEdit->setHorizontalHeaderLabels({QStringLiteral("Field"), QStringLiteral("Content")});
    ValEdit->verticalHeader()->hide();
    // Row height is the font height plus 6 pixels. FitFieldList reads this default section size to
    // work out the height the rows need.
    ValEdit->verticalHeader()->setDefaultSectionSize(ValEdit->fontMetrics().height() + 6);
    ValEdit->horizontalHeader()->setStretchLastSection(true);
    ValEdit->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ValEdit->setColumnWidth(0, 95);
    ValEdit->setColumnWidth(1, 1189);
    // The content column takes the width there is; a long value shows in full as a tool tip.
    ValEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ValEdit->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ValEdit->setWordWrap(false);
    ValEdit->setMinimumHeight(60);

    PageControl1 = new QTabWidget(Splitter1);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setDocumentMode(true);

    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    auto* messageLayout = new QVBoxLayout(TabSheet2);
    messageLayout->setContentsMargins(0, 0, 0, 0);
    messageLayout->setSpacing(0);
    // The bar stays hidden until the body page's interceptor reports a blocked remote request, and
    // ClearContent hides it again for each message.
    FRemoteBar = new QFrame(TabSheet2);
    FRemoteBar->setObjectName(QStringLiteral("RemoteBar"));
    FRemoteBar->setStyleSheet(
        QStringLiteral("#RemoteBar{background:#fff4ce;border-bottom:1px solid #e0c97a}"));
    auto* barLayout = new QHBoxLayout(FRemoteBar);
    barLayout->setContentsMargins(10, 4, 8, 4);
    auto* barText = new QLabel(
        tr("<b>Remote content blocked.</b> Pictures and styles from the internet were not "
           "loaded, so the sender cannot tell that you opened this message."),
        FRemoteBar);
    barText->setObjectName(QStringLiteral("RemoteText"));
    barText->setWordWrap(true);
    barLayout->addWidget(barText, 1);
    auto* showRemote = new QPushButton(tr("Show remote content"), FRemoteBar);
    showRemote->setObjectName(QStringLiteral("ShowRemote"));
    showRemote->setAutoDefault(false);
    barLayout->addWidget(showRemote);
    connect(showRemote, &QPushButton::clicked, this, &TFMessage::ShowRemoteContent);
    FRemoteBar->hide();
    messageLayout->addWidget(FRemoteBar);
    webhtml = new BrowserControl(FProfile, TabSheet2);
    webhtml->setObjectName(QStringLiteral("webhtml"));
    messageLayout->addWidget(webhtml, 1);
    connect(&webhtml->Page().Interceptor(), &RequestInterceptor::remoteContentBlocked, this,
            [this] {
                // The bar appears only while the policy still forbids remote content, so a report
                // that arrives after ShowRemoteContent does not bring it back.
                if (!webhtml->Policy().RemoteAllowed()) FRemoteBar->show();
            });
    PageControl1->addTab(TabSheet2, tr("Message"));

    TabSheet3 = new QWidget;
    TabSheet3->setObjectName(QStringLiteral("TabSheet3"));
    auto* attachmentsLayout = new QHBoxLayout(TabSheet3);
    attachmentsLayout->setContentsMargins(0, 0, 0, 0);
    auto* attachmentsSplitter = new QSplitter(Qt::Horizontal, TabSheet3);
    attachmentsSplitter->setChildrenCollapsible(false);
    attachmentsLayout->addWidget(attachmentsSplitter);
    DBGrid2 = new QTableView(attachmentsSplitter);
    DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
    DBGrid2->setModel(FAttachmentModel);
    DBGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid2->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid2->verticalHeader()->hide();
    DBGrid2->verticalHeader()->setDefaultSectionSize(DBGrid2->fontMetrics().height() + 8);
    DBGrid2->horizontalHeader()->setStretchLastSection(true);
    DBGrid2->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    DBGrid2->setColumnWidth(0, 60);
    DBGrid2->setWordWrap(false);
    DBGrid2->setContextMenuPolicy(Qt::CustomContextMenu);
    // A click and a current-row change, such as keyboard movement, both preview the row. One mouse
    // click can report both, and DBGrid2CellClick skips the second load of the same file.
    connect(DBGrid2, &QTableView::clicked, this, &TFMessage::DBGrid2CellClick);
    connect(DBGrid2->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& ACurrent) {
                if (ACurrent.isValid()) DBGrid2CellClick(ACurrent);
            });
    connect(DBGrid2, &QTableView::doubleClicked, this,
            [this](const QModelIndex& AIndex) { OpenAttachment(AIndex.row()); });
    connect(DBGrid2, &QWidget::customContextMenuRequested, this, &TFMessage::AttachmentMenu);
    // The preview control uses the same shared profile as the body, which is why DownloadRequested
    // accepts requests from either page.
    webAnexo = new BrowserControl(FProfile, attachmentsSplitter);
    webAnexo->setObjectName(QStringLiteral("webAnexo"));
    attachmentsSplitter->addWidget(DBGrid2);
    attachmentsSplitter->addWidget(webAnexo);
    attachmentsSplitter->setSizes({577, 713});
    attachmentsSplitter->setStretchFactor(1, 1);
    PageControl1->addTab(TabSheet3, tr("Attachments"));

    Header = new QWidget;
    Header->setObjectName(QStringLiteral("Header"));
    auto* headerLayout = new QVBoxLayout(Header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    MHeader = new QPlainTextEdit(Header);
    MHeader->setObjectName(QStringLiteral("MHeader"));
    MHeader->setReadOnly(true);
    MHeader->setLineWrapMode(QPlainTextEdit::NoWrap);
    MHeader->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    MHeader->setFrameShape(QFrame::NoFrame);
    headerLayout->addWidget(MHeader);
    PageControl1->addTab(Header, tr("Header"));

    Splitter1->addWidget(ValEdit);
    Splitter1->addWidget(PageControl1);
    // Stretch factor 1 gives extra height to the tabs when the window grows. FitFieldList may
    // later widen the 152/457 split if the field rows need more room.
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({152, 457});
}

// FormShow runs on the first show only; a later show after hiding keeps the content. A window
// without a parent is centred on its screen's available area before it is filled.
void TFMessage::showEvent(QShowEvent* AEvent) {
    QDialog::showEvent(AEvent);
    if (FShown) return;
    FShown = true;
    if (parentWidget() == nullptr) {
        if (const QScreen* screen = this->screen()) {
            move(screen->availableGeometry().center() - rect().center());
        }
    }
    FormShow();
}

// Resets every per-message widget so a failed load shows nothing of the previous message. The body
// control is left alone here; FormShow clears it afterwards only when no new body was loaded.
void TFMessage::ClearContent() {
    ValEdit->setRowCount(0);
    MHeader->clear();
    FRemoteBar->hide();
    // Remote content is forbidden again for each message, so the permission given by
    // ShowRemoteContent never carries over to the next row.
    webhtml->Policy().SetRemoteAllowed(false);
    FBodyShown = false;
    // The preview is cleared only when it shows something, which avoids a needless page load.
    if (!webAnexo->url().isEmpty()) webAnexo->Clear();
    FAttachmentModel->SetShowing(false);
    FAttachments.clear();
    // The Attachments tab is made visible here so that only a successful FillFromMessage hides it.
    PageControl1->setTabVisible(PageControl1->indexOf(TabSheet3), true);
    PageControl1->setCurrentWidget(TabSheet2);
}

void TFMessage::FormShow() {
    ClearContent();
    // Creates a new view for the current FRow and releases the old one, which is why View() is
    // valid only until the next FormShow.
    FView = std::make_unique<MessageView>(FFolder, FRow);
    // RunShowingErrors shows a failure to the user and returns, so the body check and
    // UpdateActions still run. What did not load then leaves its buttons disabled.
    widgets::RunShowingErrors(this, [this] { FillFromMessage(); });
    // The body control keeps the previous page until it is given the next one, so it loads once;
    // a message without a body (or one that failed) leaves it empty.
    if (!FBodyShown && !webhtml->url().isEmpty()) webhtml->Clear();
    UpdateActions();
}

void TFMessage::FillFromMessage() {
    // The fixed fields come first because they need no file. The Load on the next line can throw
    // and stop everything after it.
    AddFieldRows(FixedFieldRows(FRow));
    FView->Load();
    AddFieldRows(FView->AddressRows());
    // The body was chosen while loading; a message without parts is shown before its header
    // lines are filled in, the others after.
    const bool noParts =
        FView->Kind() == BodyKind::NoPartsHtml || FView->Kind() == BodyKind::NoPartsPlain;
    if (noParts) ShowBody();
    MHeader->setPlainText(FView->HeaderLines().join(u'\n'));
    if (FView->Kind() == BodyKind::Html || FView->Kind() == BodyKind::Plain) ShowBody();
    FitFieldList();
    // The shared table is filtered to this row's ID before the model is switched on, so the grid
    // never lists another message's attachments.
    FAttachments = FilterAttachments(FAnexos, FFolder, FRow.ID);
    FAttachmentModel->SetShowing(true);
    // RecordCount is the filtered count at this point, so the tab is hidden for a message without
    // attachments.
    PageControl1->setTabVisible(PageControl1->indexOf(TabSheet3), FAnexos.RecordCount() >= 1);
    PageControl1->setCurrentWidget(TabSheet2);
}

// Appends one row per FieldRow with a bold key. The value also goes into the tool tip, because the
// scroll bar is off and long values are cut.
void TFMessage::AddFieldRows(const std::vector<FieldRow>& ARows) {
    for (const FieldRow& row : ARows) {
        const int index = ValEdit->rowCount();
        ValEdit->insertRow(index);
        auto* key = new QTableWidgetItem(row.Key);
        QFont bold = key->font();
        bold.setBold(true);
        key->setFont(bold);
        ValEdit->setItem(index, 0, key);
        auto* value = new QTableWidgetItem(row.Value);
        value->setToolTip(row.Value);
        ValEdit->setItem(index, 1, value);
    }
}

void TFMessage::FitFieldList() {
    // Grows the list so the CC and BCC rows show without scrolling; never shrinks what the user
    // set, and leaves the tabs at least half the room.
    const int wanted = ValEdit->horizontalHeader()->sizeHint().height() +
                       ValEdit->rowCount() * ValEdit->verticalHeader()->defaultSectionSize() +
                       2 * ValEdit->frameWidth();
    const QList<int> sizes = Splitter1->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    // Worked example: a 25-pixel header, 8 rows of 22 pixels and a 1-pixel frame give wanted =
    // 203. A 609-pixel splitter allows at most 304, so top is 203, and the sizes become 203/406
    // only if the list is currently shorter than 203.
    const int top = std::min(wanted, total / 2);
    if (sizes.value(0) < top) Splitter1->setSizes({top, total - top});
}

void TFMessage::ShowBody() {
    // WriteBodyFile rewrites the work file for the current kind, and ShowFile loads it. FBodyShown
    // tells FormShow that the control now has the new page.
    const QString path = FView->WriteBodyFile();
    webhtml->ShowFile(path);
    FBodyShown = true;
}

// The navigation buttons exist only with a navigator, and CanStep enables each direction. Saving
// as .eml needs only a loaded message; printing and PDF also need a body kind other than None.
void TFMessage::UpdateActions() {
    FPrevious->setVisible(FNavigator != nullptr);
    FNext->setVisible(FNavigator != nullptr);
    FPrevious->setEnabled(FNavigator != nullptr && FNavigator->CanStep(-1));
    FNext->setEnabled(FNavigator != nullptr && FNavigator->CanStep(1));
    FSaveEml->setEnabled(FView->Loaded());
    const bool body = FView->Loaded() && FView->Kind() != BodyKind::None;
    FPrint->setEnabled(body);
    FSavePdf->setEnabled(body);
}

void TFMessage::StepRow(int ADelta) {
    // The navigator moves first. FRow changes and the window refills only when it returns a row,
    // so at either end of the list nothing happens.
    if (FNavigator == nullptr) return;
    widgets::RunShowingErrors(this, [this, ADelta] {
        std::optional<MessageRow> row = FNavigator->Step(ADelta);
        if (!row) return;
        FRow = std::move(*row);
        FormShow();
    });
}

void TFMessage::ShowRemoteContent() {
    // The permission lasts until ClearContent for the next message. reload fetches the same body
    // file again under the new policy.
    webhtml->Policy().SetRemoteAllowed(true);
    FRemoteBar->hide();
    webhtml->reload();
}

std::optional<AttachmentRow> TFMessage::AttachmentAt(int ARow) const {
    // Rows are checked against the model, which reports zero rows before filtering. The table
    // cursor then moves to ARow, and the fields are read from that current record. The file path
    // comes from the program folder, keyed by ID and arquivo.
    if (ARow < 0 || ARow >= FAttachmentModel->rowCount(QModelIndex())) return std::nullopt;
    FAnexos.MoveTo(ARow);
    AttachmentRow row;
    row.ID = FAnexos.cds_anexosID.AsInteger();
    row.arquivo = FAnexos.cds_anexosarquivo.AsString();
    row.FileName = FFolder.AttachmentFile(row.ID, row.arquivo);
    return row;
}

void TFMessage::DBGrid2CellClick(const QModelIndex& AIndex) {
    widgets::RunShowingErrors(this, [this, &AIndex] {
        const std::optional<AttachmentRow> row = AttachmentAt(AIndex.row());
        if (!row) return;
        // A click on the row already shown (or the row change a click also reports) loads once.
        if (webAnexo->url() == QUrl::fromLocalFile(row->FileName)) return;
        webAnexo->ShowFile(row->FileName);
    });
}

void TFMessage::OpenAttachment(int ARow) {
    widgets::RunShowingErrors(this, [this, ARow] {
        const std::optional<AttachmentRow> row = AttachmentAt(ARow);
        if (!row) return;
        // The file is opened for reading before it is handed on, so a failure of
        // mime::OpenFileForReading is reported here through RunShowingErrors.
        QFile file(row->FileName);
        mime::OpenFileForReading(file);
        file.close();
        // A false return means no desktop program is set up for the file. It is turned into an
        // exception so the usual error display names the attachment.
        if (!CurrentDesktop().OpenUrl(QUrl::fromLocalFile(row->FileName))) {
            throw korvane::Exception(QString::fromUtf16(kNoApplicationText).arg(row->arquivo));
        }
    });
}

void TFMessage::SaveAttachmentAs(int ARow) {
    widgets::RunShowingErrors(this, [this, ARow] {
        const std::optional<AttachmentRow> row = AttachmentAt(ARow);
        if (!row) return;
        // Suggests only the last path component of arquivo and gives no name filter. A cancelled
        // dialog copies nothing.
        const std::optional<QString> target = CurrentDesktop().ChooseSaveFile(
            this, {tr("Save Attachment As"), QFileInfo(row->arquivo).fileName(), QString()});
        if (target) CopyToNewFile(row->FileName, *target);
    });
}

void TFMessage::AttachmentMenu(const QPoint& APos) {
    const QModelIndex index = DBGrid2->indexAt(APos);
    // A right-click outside every row shows no menu. The row is captured by value, so the actions
    // use the row under the pointer even when the selection is elsewhere.
    if (!index.isValid()) return;
    const int row = index.row();
    QMenu menu(this);
    QAction* open = menu.addAction(tr("Open"), this, [this, row] { OpenAttachment(row); });
    // Open is the default action, the same one a double click runs.
    menu.setDefaultAction(open);
    menu.addAction(tr("Save As…"), this, [this, row] { SaveAttachmentAs(row); });
    menu.exec(DBGrid2->viewport()->mapToGlobal(APos));
}

void TFMessage::DownloadRequested(QWebEngineDownloadRequest* ADownload) {
    // The profile is shared: a download of another window's control is that window's.
    if (ADownload->page() != webAnexo->page() && ADownload->page() != webhtml->page()) return;
    const QUrl url = ADownload->url();
    // The download is cancelled before any check, so the browser never writes a file itself. An
    // allowed URL is only passed on to the desktop.
    ADownload->cancel();
    // Only a file of this message is handed on; anything else the control tried to fetch is not.
    if (!webAnexo->Policy().IsAllowedFile(url) && !webhtml->Policy().IsAllowedFile(url)) return;
    // The shown name defaults to the local file name. A matching attachment file of this message
    // replaces it with its arquivo value.
    QString name = QFileInfo(url.toLocalFile()).fileName();
    for (const AttachmentRow& row : FAttachments) {
        if (QUrl::fromLocalFile(row.FileName) == url) name = row.arquivo;
    }
    // The user confirms each handover. Answering No simply returns, without an error.
    if (!widgets::CurrentDialogs().AskYesNo(this,
                                            QString::fromUtf16(kOpenWithDesktopText).arg(name))) {
        return;
    }
    widgets::RunShowingErrors(this, [&] {
        if (!CurrentDesktop().OpenUrl(url)) {
            throw korvane::Exception(QString::fromUtf16(kNoApplicationText).arg(name));
        }
    });
}

void TFMessage::SaveAsEml() {
    widgets::RunShowingErrors(this, [this] {
        // The suggested name comes from the subject; for example, subject "Invoice 3/2" gives
        // "Invoice 3_2.eml". On confirmation, the stored message file of this ID is copied to the
        // chosen path.
        const std::optional<QString> target = CurrentDesktop().ChooseSaveFile(
            this, {tr("Save as .eml"),
                   FileNameFromSubject(FRow.assunto,
                                       QStringLiteral("message_") + QString::number(FRow.ID),
                                       QStringLiteral(".eml")),
                   tr("Mail message (*.eml)")});
        if (target) CopyToNewFile(FFolder.MessageFile(FRow.ID), *target);
    });
}

void TFMessage::PrintBody() {
    if (FPrinter) return;  // one print job at a time
    // The printer lives in FPrinter, not on the stack, because the view prints asynchronously and
    // uses it until printFinished. A cancelled dialog drops it at once.
    FPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (!CurrentDesktop().ChoosePrinter(this, *FPrinter)) {
        FPrinter.reset();
        return;
    }
    // The connection is single-shot, so each job resets FPrinter once, which also lets PrintBody
    // start the next job.
    connect(
        webhtml, &QWebEngineView::printFinished, this, [this](bool) { FPrinter.reset(); },
        Qt::SingleShotConnection);
    webhtml->print(FPrinter.get());
}

void TFMessage::SaveAsPdf() {
    // The name suggested follows the same rule as for .eml, with a ".pdf" suffix, and the file is
    // written only after the page has been rendered.
    const std::optional<QString> target = CurrentDesktop().ChooseSaveFile(
        this,
        {tr("Save as PDF"),
         FileNameFromSubject(FRow.assunto, QStringLiteral("message_") + QString::number(FRow.ID),
                             QStringLiteral(".pdf")),
         tr("PDF file (*.pdf)")});
    if (!target) return;
    // printToPdf calls back later. The QPointer lets the callback see that the window was
    // destroyed in the meantime and do nothing.
    QPointer<TFMessage> self(this);
    // The target is copied into the callback because the optional is gone by the time the callback
    // runs.
    const QString name = *target;
    webhtml->page()->printToPdf(
        [self, name](const QByteArray& APdf) {
            if (self == nullptr) return;
            widgets::RunShowingErrors(self, [&] {
                // An empty result from printToPdf is reported as a failure. Otherwise the file is
                // written, and pdfSaved gives listeners its name.
                if (APdf.isEmpty()) throw korvane::Exception(QString::fromUtf16(kPdfFailedText));
                WriteNewFile(name, APdf);
                Q_EMIT self->pdfSaved(name);
            });
        },
        PdfPageLayout());
}

}  // namespace korvane::viewer
