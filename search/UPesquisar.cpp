/*
 * Builds the search dialog as a grid: a heading row, one row per SearchRow, then the Attach row, a
 * hint, a spacer row and the command row. Each SearchRow row has a label, an operation list, a
 * value box and a condition list. The row widgets are kept in FRows in SearchRow order, so
 * ReadCriteria can copy them into a SearchCriteria by index. Button1Click hands that criteria to
 * ApplySearch on the table, and CBClearClick resets the same widgets. Every list comes from
 * NewList, which starts it with no selection and routes its key presses through eventFilter, so
 * Delete and Backspace can clear it.
 */
#include "search/UPesquisar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

#include "widgets/Dialogs.h"

namespace korvane::search {

using namespace Qt::StringLiterals;

namespace {

// A row's label text and the object names of its three widgets.
struct RowDescription {
    const char16_t* Label;
    const char16_t* OperationName;
    const char16_t* ValueName;
    const char16_t* ConditionName;
};

// In the order of SearchRow.
constexpr std::array<RowDescription, kSearchRowCount> kRowDescriptions = {{
    {u"From:", u"CBFrom", u"Efrom", u"CBCFrom"},
    {u"Subject:", u"CBSubject", u"Esubject", u"CBCSubject"},
    {u"To:", u"CBTo", u"Eto", u"CBCTo"},
    {u"Date:", u"CBDate", u"Edate", u"CBCdate"},
    {u"Size:", u"CBSize", u"Esize", u"CBCsize"},
}};

// Starting size of the dialog, applied with resize at the end of the constructor.
constexpr QSize kClientSize(579, 243);

// kColumnCount is last, so it equals the number of columns and sizes the headings array.
enum Column { kFieldColumn, kOperationColumn, kValueColumn, kConditionColumn, kColumnCount };

QLabel* NewHeading(const QString& AText, QWidget* AParent) {
    auto* heading = new QLabel(AText, AParent);
    QFont font = heading->font();
    font.setBold(true);
    heading->setFont(font);
    return heading;
}

}  // namespace

TFpesquisar::TFpesquisar(store::CdsMens& ATable, QWidget* AParent)
    : QDialog(AParent), FTable(ATable) {
    setObjectName(u"Fpesquisar"_s);
    setWindowTitle(u"Search"_s);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(12, 10, 12, 10);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);

    const std::array<const char16_t*, kColumnCount> headings = {u"Fields", u"Operation", u"Value",
                                                                u"Condition"};
    for (int column = 0; column < kColumnCount; ++column)
        grid->addWidget(NewHeading(QString::fromUtf16(headings[column]), this), 0, column);

    int line = 1;
    // i and line advance together, so row i sits on grid line i + 1.
    for (int i = 0; i < kSearchRowCount; ++i, ++line) {
        const RowDescription& description = kRowDescriptions[i];
        RowWidgets& row = FRows[i];
        grid->addWidget(new QLabel(QString::fromUtf16(description.Label), this), line,
                        kFieldColumn);
        row.Operation = NewList(QString::fromUtf16(description.OperationName), OperationEntries());
        row.Value = NewValueBox(QString::fromUtf16(description.ValueName));
        row.Condition = NewList(QString::fromUtf16(description.ConditionName), ConditionEntries());
        grid->addWidget(row.Operation, line, kOperationColumn);
        grid->addWidget(row.Value, line, kValueColumn);
        grid->addWidget(row.Condition, line, kConditionColumn);
    }
    // After the loop line is 6; the Attach row has no condition list.
    grid->addWidget(new QLabel(u"Attach:"_s, this), line, kFieldColumn);
    CBAttach = NewList(u"CBAttach"_s, AttachOperationEntries());
    Eattach = NewValueBox(u"Eattach"_s);
    grid->addWidget(CBAttach, line, kOperationColumn);
    grid->addWidget(Eattach, line, kValueColumn);
    ++line;

    auto* hint = new QLabel(u"Attach: 1 with attach. Zero without attach."_s, this);
    grid->addWidget(hint, line, kValueColumn, 1, 2);
    ++line;

    // A little air between the criteria and the commands.
    grid->setRowMinimumHeight(line, 4);
    ++line;

    CBClear = new QCheckBox(u"Clear filter"_s, this);
    CBClear->setObjectName(u"CBClear"_s);
    // clicked fires only on user clicks, not on setChecked from code.
    connect(CBClear, &QCheckBox::clicked, this, &TFpesquisar::CBClearClick);
    grid->addWidget(CBClear, line, kFieldColumn, 1, 2);

    Button1 = new QPushButton(u"Search"_s, this);
    Button1->setObjectName(u"Button1"_s);
    Button1->setDefault(true);
    Button1->setCursor(Qt::PointingHandCursor);
    connect(Button1, &QPushButton::clicked, this, &TFpesquisar::Button1Click);
    grid->addWidget(Button1, line, kConditionColumn);

    grid->setColumnStretch(kValueColumn, 1);
    // line - 1 is the spacer row, so extra height opens the gap above the commands instead of
    // spreading the criteria.
    grid->setRowStretch(line - 1, 1);  // extra height goes between the criteria and the commands

    resize(kClientSize);
    // The From value box takes the first key press.
    FRows[static_cast<int>(SearchRow::From)].Value->setFocus();
}

QComboBox* TFpesquisar::NewList(const QString& AName, const QStringList& AEntries) {
    auto* list = new QComboBox(this);
    list->setObjectName(AName);
    list->setEditable(false);
    list->addItems(AEntries);
    // Index -1 shows an empty list and matches kNoSelection in ReadCriteria.
    list->setCurrentIndex(kNoSelection);
    list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The dialog sees each list's key presses before the list does.
    list->installEventFilter(this);
    return list;
}

QLineEdit* TFpesquisar::NewValueBox(const QString& AName) {
    auto* box = new QLineEdit(this);
    box->setObjectName(AName);
    return box;
}

void TFpesquisar::showEvent(QShowEvent* AEvent) {
    QDialog::showEvent(AEvent);
    // Only the first show centres the window; later shows keep wherever it was moved.
    if (FCentred) return;
    FCentred = true;
    // Centred on the desktop rather than over the parent; the frame is known by now where the
    // platform tells it.
    QRect frame = frameGeometry();
    // The whole frame, title bar included, is centred on the screen's available area.
    frame.moveCenter(screen()->availableGeometry().center());
    move(frame.topLeft());
}

bool TFpesquisar::eventFilter(QObject* AWatched, QEvent* AEvent) {
    if (AEvent->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(AEvent)->key();
        auto* list = qobject_cast<QComboBox*>(AWatched);
        // Only lists are watched for these keys; key presses for other objects pass on.
        if (list != nullptr && (key == Qt::Key_Delete || key == Qt::Key_Backspace)) {
            list->setCurrentIndex(kNoSelection);
            // Returning true consumes the key, so the list does not handle it too.
            return true;
        }
    }
    return QDialog::eventFilter(AWatched, AEvent);
}

SearchCriteria TFpesquisar::ReadCriteria() const {
    SearchCriteria criteria;
    for (int i = 0; i < kSearchRowCount; ++i) {
        CriterionRow& criterion = criteria.Rows[i];
        criterion.Value = FRows[i].Value->text();
        // currentIndex is -1 when nothing is selected, which is kNoSelection.
        criterion.Operation = FRows[i].Operation->currentIndex();
        criterion.Condition = FRows[i].Condition->currentIndex();
    }
    // The attach row's list selection is not read; only its value box is.
    criteria.Attach = Eattach->text();
    return criteria;
}

void TFpesquisar::Button1Click() {
    // Errors raised while applying, such as a filter the table rejects, are shown by
    // RunShowingErrors instead of leaving the slot.
    widgets::RunShowingErrors(this, [this] {
        if (ApplySearch(FTable, ReadCriteria()) == SearchOutcome::NotDefined)
            widgets::CurrentDialogs().ShowMessage(this, QString::fromLatin1(kFilterNotDefinedText));
    });
}

void TFpesquisar::CBClearClick() {
    // Unchecking does nothing, and the box stays checked after a clear.
    if (!CBClear->isChecked()) return;
    for (const RowWidgets& row : FRows) {
        row.Value->clear();
        row.Operation->setCurrentIndex(kNoSelection);
        row.Condition->setCurrentIndex(kNoSelection);
    }
    Eattach->clear();
    CBAttach->setCurrentIndex(kNoSelection);
}

}  // namespace korvane::search
