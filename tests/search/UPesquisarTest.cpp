// The search window: its widgets as named, "Search" on the message table with what it shows the
// user, Return in a value box, "Clear filter", and its look at its size.
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "search/SearchScreenshot.h"
#include "search/UPesquisar.h"
#include "tests/search/SearchTestSupport.h"
#include "widgets/Dialogs.h"

using namespace Qt::StringLiterals;

namespace korvane::search {
namespace {

using namespace test;

// Object names of one window row's widgets, plus its label text. Tests find widgets by these
// names, so renaming a widget in the window means changing this table.
struct RowNames {
    const char16_t* Label;
    const char16_t* Operation;
    const char16_t* Value;
    const char16_t* Condition;  // nullptr: the row has none
};

// The rows of the window, top to bottom; the first five in the order of SearchRow.
const RowNames kRowNames[] = {
    {u"From:", u"CBFrom", u"Efrom", u"CBCFrom"},
    {u"Subject:", u"CBSubject", u"Esubject", u"CBCSubject"},
    {u"To:", u"CBTo", u"Eto", u"CBCTo"},
    {u"Date:", u"CBDate", u"Edate", u"CBCdate"},
    {u"Size:", u"CBSize", u"Esize", u"CBCsize"},
    {u"Attach:", u"CBAttach", u"Eattach", nullptr},
};

// Stands in for the application's dialogs. Messages and errors are recorded for the tests to
// check. A yes/no question or a file prompt is recorded as unexpected and answered no or
// cancelled; cleanup fails if anything lands in Unexpected.
class RecordingDialogs : public widgets::Dialogs {
public:
    bool AskYesNo(QWidget*, const QString& AText) override {
        Unexpected.append(AText);
        return false;
    }
    void ShowMessage(QWidget*, const QString& AText) override { Messages.append(AText); }
    void ShowError(QWidget*, const QString& AText) override { Errors.append(AText); }
    std::optional<QString> OpenFile(QWidget*, const widgets::OpenFileSettings& ASettings) override {
        Unexpected.append(ASettings.Title);
        return std::nullopt;
    }

    QStringList Messages;
    QStringList Errors;
    QStringList Unexpected;
};

// A missing name stops the whole run with qFatal instead of handing the test a null pointer to
// dereference.
template <typename T>
T* Child(QWidget& AWindow, const char16_t* AName) {
    T* child = AWindow.findChild<T*>(QString::fromUtf16(AName));
    if (child == nullptr) qFatal("no widget named %s", qPrintable(QString::fromUtf16(AName)));
    return child;
}

// Puts ACriteria into the widgets, as a user would leave them.
void Enter(QWidget& AWindow, const SearchCriteria& ACriteria) {
    // Walks only the first kSearchRowCount rows, all of which have a condition list. The attach
    // row has none, so its value is set separately below and its operation list is left untouched.
    for (int i = 0; i < kSearchRowCount; ++i) {
        const CriterionRow& row = ACriteria.Rows[i];
        Child<QLineEdit>(AWindow, kRowNames[i].Value)->setText(row.Value);
        // Sets the list index directly, so a kNone entry leaves the list with nothing chosen, as
        // if the user never opened it.
        Child<QComboBox>(AWindow, kRowNames[i].Operation)->setCurrentIndex(row.Operation);
        Child<QComboBox>(AWindow, kRowNames[i].Condition)->setCurrentIndex(row.Condition);
    }
    Child<QLineEdit>(AWindow, u"Eattach")->setText(ACriteria.Attach);
}

// Every operation and condition list in row order: two per criterion row and one for the attach
// row, eleven in all.
QList<QComboBox*> Lists(QWidget& AWindow) {
    QList<QComboBox*> lists;
    for (const RowNames& names : kRowNames) {
        lists.append(Child<QComboBox>(AWindow, names.Operation));
        if (names.Condition != nullptr) lists.append(Child<QComboBox>(AWindow, names.Condition));
    }
    return lists;
}

QList<QLineEdit*> ValueBoxes(QWidget& AWindow) {
    QList<QLineEdit*> boxes;
    for (const RowNames& names : kRowNames) boxes.append(Child<QLineEdit>(AWindow, names.Value));
    return boxes;
}

QStringList Entries(const QComboBox& AList) {
    QStringList entries;
    for (int i = 0; i < AList.count(); ++i) entries.append(AList.itemText(i));
    return entries;
}

// Labels are found by their text; the first match is returned, or nullptr if none matches.
QLabel* LabelWithText(QWidget& AWindow, const QString& AText) {
    for (QLabel* label : AWindow.findChildren<QLabel*>())
        if (label->text() == AText) return label;
    return nullptr;
}

class UPesquisarTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void showsTheCriteriaAndTheirLists();
    void laysOutTheRowsAtItsSize();
    void searchFiltersTheTable_data();
    void searchFiltersTheTable();
    void rejectedFilterGoesToTheErrorDisplay_data();
    void rejectedFilterGoesToTheErrorDisplay();
    void noValueShowsFilterNotDefined();
    void returnInAValueBoxPressesSearch_data();
    void returnInAValueBoxPressesSearch();
    void clearFilterEmptiesTheCriteriaNotTheTable();
    void deleteOrBackspaceTakesAListsSelectionAway();
    void savesAPicture();

private:
    void ShowWindow();
    void ClickSearch();

    RecordingDialogs FDialogs;
    std::unique_ptr<store::CdsMens> FTable;
    std::unique_ptr<TFpesquisar> FWindow;
};

// Resets the recorded dialogs and routes the window's dialogs to them before the window exists.
// The table is filled first because the window is built on it.
void UPesquisarTest::init() {
    FDialogs = {};
    widgets::SetDialogs(&FDialogs);
    FTable = std::make_unique<store::CdsMens>();
    Fill(*FTable);
    FWindow = std::make_unique<TFpesquisar>(*FTable);
}

// The window is destroyed before the table it refers to. The dialogs hook is cleared before the
// check, so a failed comparison, which returns at once, leaves no pointer to FDialogs behind.
void UPesquisarTest::cleanup() {
    FWindow.reset();
    FTable.reset();
    widgets::SetDialogs(nullptr);
    QCOMPARE(FDialogs.Unexpected, QStringList());
}

// Waits until the window is exposed so key and mouse events reach real widgets. A failing QVERIFY
// here ends only this helper, not the caller.
void UPesquisarTest::ShowWindow() {
    FWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
}

// Button1 is the Search button.
void UPesquisarTest::ClickSearch() {
    QTest::mouseClick(Child<QPushButton>(*FWindow, u"Button1"), Qt::LeftButton);
}

void UPesquisarTest::showsTheCriteriaAndTheirLists() {
    TFpesquisar& window = *FWindow;
    QCOMPARE(window.windowTitle(), u"Search"_s);
    for (const char16_t* text : {u"Fields", u"Operation", u"Value", u"Condition",
                                 u"Attach: 1 with attach. Zero without attach."})
        QVERIFY2(LabelWithText(window, QString::fromUtf16(text)) != nullptr,
                 qPrintable(QString::fromUtf16(text)));

    // The eight operation entries in index order, the last with empty text; kEqual through
    // kEmptyEntry index this list.
    const QStringList operations = {u"equal"_s, u"contains"_s, u"not contains"_s, u">"_s,
                                    u"<"_s,     u">="_s,       u"<="_s,           u""_s};
    const QStringList conditions = {u"or"_s, u"and"_s};
    for (const RowNames& names : kRowNames) {
        const QString label = QString::fromUtf16(names.Label);
        QVERIFY2(LabelWithText(window, label) != nullptr, qPrintable(label));
        QCOMPARE(Child<QLineEdit>(window, names.Value)->text(), QString());
        // The attach row is the one without a condition list, and its operation list holds only
        // equal.
        const bool attach = names.Condition == nullptr;
        QCOMPARE(Entries(*Child<QComboBox>(window, names.Operation)),
                 attach ? QStringList{u"equal"_s} : operations);
        if (!attach) QCOMPARE(Entries(*Child<QComboBox>(window, names.Condition)), conditions);
    }
    // A fresh window has nothing chosen in any list, and none of the lists accepts typed text.
    for (QComboBox* list : Lists(window)) {
        QCOMPARE(list->currentIndex(), -1);
        QVERIFY2(!list->isEditable(), qPrintable(list->objectName()));
    }
    // Counting all combo boxes and line edits makes sure the window holds no lists or boxes beyond
    // the named rows.
    QCOMPARE(window.findChildren<QComboBox*>().size(), 11);
    QCOMPARE(window.findChildren<QLineEdit*>().size(), 6);

    auto* search = Child<QPushButton>(window, u"Button1");
    QCOMPARE(search->text(), u"Search"_s);
    // Being the default button is what lets Return in a value box press Search.
    QVERIFY(search->isDefault());
    auto* clear = Child<QCheckBox>(window, u"CBClear");
    QCOMPARE(clear->text(), u"Clear filter"_s);
    QVERIFY(!clear->isChecked());
}

void UPesquisarTest::laysOutTheRowsAtItsSize() {
    ShowWindow();
    TFpesquisar& window = *FWindow;
    // The window keeps a fixed size, and savesAPicture checks the same size.
    QCOMPARE(window.size(), QSize(579, 243));
    // Centred on the screen (to the pixel that odd sizes leave).
    const QPoint offCentre =
        window.frameGeometry().center() - window.screen()->availableGeometry().center();
    QVERIFY2(qAbs(offCentre.x()) <= 1 && qAbs(offCentre.y()) <= 1,
             qPrintable(u"%1, %2"_s.arg(offCentre.x()).arg(offCentre.y())));

    // Each row's widgets sit on one line, below the line before.
    int previousBottom = LabelWithText(window, u"Fields"_s)->geometry().bottom();
    // Each row is compared with the bottom of the row label above it, starting from the Fields
    // header. Only the label's bottom is carried forward, not that of the row's tallest widget.
    for (const RowNames& names : kRowNames) {
        QList<QWidget*> row = {LabelWithText(window, QString::fromUtf16(names.Label)),
                               Child<QComboBox>(window, names.Operation),
                               Child<QLineEdit>(window, names.Value)};
        if (names.Condition != nullptr) row.append(Child<QComboBox>(window, names.Condition));
        // The label's vertical centre is the reference; every widget in the row must lie within
        // two pixels of it.
        const int centre = row.first()->geometry().center().y();
        for (QWidget* widget : row) {
            QVERIFY2(qAbs(widget->geometry().center().y() - centre) <= 2,
                     qPrintable(widget->objectName()));
            QVERIFY2(widget->geometry().top() > previousBottom, qPrintable(widget->objectName()));
        }
        previousBottom = row.first()->geometry().bottom();
    }

    // Nothing overlaps, nothing is cut off, nothing is squeezed below its minimum.
    const QList<QWidget*> widgets = window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* widget : widgets) {
        if (!widget->isVisible()) continue;
        auto* label = qobject_cast<QLabel*>(widget);
        // Labels are named by their text in failure messages, since they carry no object name.
        const QString name = label != nullptr ? label->text() : widget->objectName();
        QVERIFY2(window.rect().contains(widget->geometry()), qPrintable(name));
        QVERIFY2(widget->width() >= widget->minimumSizeHint().width(), qPrintable(name));
        QVERIFY2(widget->height() >= widget->minimumSizeHint().height(), qPrintable(name));
        for (QWidget* other : widgets) {
            if (other != widget && other->isVisible())
                QVERIFY2(!widget->geometry().intersects(other->geometry()),
                         qPrintable(name + u" overlaps "_s + other->objectName()));
        }
    }
}

// Each case gives the criteria as entered, the exact filter text the window must set on the table
// (double spaces included), and the IDs from kMessageRows left visible.
void UPesquisarTest::searchFiltersTheTable_data() {
    QTest::addColumn<SearchCriteria>("criteria");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QList<int>>("ids");

    QTest::newRow("ExampleFromEqualAndSubjectContains")
        << Criteria(
               {{SearchRow::From, u"ana", kEqual, kAnd}, {SearchRow::Subject, u"x", kContains}})
        << u" From  = 'ana' and assunto  Like '%x%' "_s << QList<int>{};
    QTest::newRow("ExampleToEqualOrSizeGreater")
        << Criteria({{SearchRow::To, u"bo", kEqual, kOr}, {SearchRow::Size, u"10", kGreater}})
        << u" para  = 'bo'  or tamanho  > '10' "_s << QList<int>{3, 4};
    // The attach value goes into the filter unquoted, as a number.
    QTest::newRow("ExampleAttachAlone")
        << Criteria({}, u"1") << u" anexo  = 1 "_s << QList<int>{1, 4};
    QTest::newRow("SenderAndSubject")
        << Criteria({{SearchRow::From, u"ana@example.com", kEqual, kAnd},
                     {SearchRow::Subject, u"report", kContains}})
        << u" From  = 'ana@example.com' and assunto  Like '%report%' "_s << QList<int>{1};
    // An apostrophe in a value is doubled inside the quoted literal.
    QTest::newRow("ApostropheDoubled") << Criteria({{SearchRow::Subject, u"d'Á", kContains}})
                                       << u" assunto  Like '%d''Á%' "_s << QList<int>{3};
    // Records 2 and 4 are both dropped, so Like matches foo regardless of case.
    QTest::newRow("NotContains") << Criteria({{SearchRow::Subject, u"foo", kNotContains}})
                                 << u" assunto  Not Like '%foo%' "_s << QList<int>{1, 3, 5};
    // A date row with no operation takes the Like of the subject row before it. Subject contains o
    // keeps records 1, 2 and 4, and all three dates fall in 2020.
    QTest::newRow("DateReusesLikeOfSubject")
        << Criteria(
               {{SearchRow::Subject, u"o", kContains, kAnd}, {SearchRow::Date, u"2020", kNone}})
        << u" assunto  Like '%o%' and Dataenvio  Like '%2020%' "_s << QList<int>{1, 2, 4};
    // All rows are joined with and. anexo 0 leaves records 2, 3 and 5, the 2020 date leaves 2, and
    // its size 9 is at most 10. The To clause is followed by two spaces, as in every filter that
    // holds it.
    QTest::newRow("EveryRowFilled")
        << Criteria({{SearchRow::From, u"a", kGreater, kAnd},
                     {SearchRow::Subject, u"z", kLess, kAnd},
                     {SearchRow::To, u"a", kGreaterOrEqual, kAnd},
                     {SearchRow::Date, u"2020", kContains, kAnd},
                     {SearchRow::Size, u"10", kLessOrEqual, kAnd}},
                    u"0")
        << u" From  > 'a' and assunto  < 'z' and para  >= 'a'  and Dataenvio  Like '%2020%' and "
           u"tamanho  <= '10' and anexo  = 0 "_s
        << QList<int>{2};
}

void UPesquisarTest::searchFiltersTheTable() {
    QFETCH(SearchCriteria, criteria);
    QFETCH(QString, filter);
    QFETCH(QList<int>, ids);
    ShowWindow();
    Enter(*FWindow, criteria);
    // Checks that Enter left the widgets as the criteria describe before Search reads them.
    QCOMPARE(FWindow->ReadCriteria(), criteria);
    ClickSearch();

    QCOMPARE(FTable->Filter(), filter);
    QVERIFY(FTable->Filtered());
    QCOMPARE(VisibleIds(*FTable), ids);
    // A successful search shows no message or error.
    QCOMPARE(FDialogs.Messages, QStringList());
    QCOMPARE(FDialogs.Errors, QStringList());
    QVERIFY(FWindow->isVisible());  // the user closes it
}

// Each case gives criteria that the window turns into filter text the table refuses, together with
// the error text shown for it.
void UPesquisarTest::rejectedFilterGoesToTheErrorDisplay_data() {
    QTest::addColumn<SearchCriteria>("criteria");
    QTest::addColumn<QString>("shown");

    QTest::newRow("EndsWithAConditionWord")
        << Criteria({{SearchRow::Subject, u"x", kContains, kOr}})
        << u"Expression expected but nothing found."_s;
    QTest::newRow("TwoCriteriaWithoutConditionWord")
        << Criteria({{SearchRow::From, u"ana", kEqual}, {SearchRow::Subject, u"x", kContains}})
        << u"Filter expression incorrectly terminated."_s;
    // A value with no operation leaves a clause without an operator.
    QTest::newRow("FirstFilledRowWithoutOperation")
        << Criteria({{SearchRow::Size, u"10", kNone}})
        << u"Filter expression incorrectly terminated."_s;
    QTest::newRow("EmptyEntryOfTheOperationList") << Criteria({{SearchRow::To, u"bo", kEmptyEntry}})
                                                  << u"Filter expression incorrectly terminated."_s;
    // Unquoted, the attach word is read as a field name.
    QTest::newRow("AttachValueIsAWord")
        << Criteria({}, u"yes") << u"cds_mens: Field 'yes' not found."_s;
}

void UPesquisarTest::rejectedFilterGoesToTheErrorDisplay() {
    QFETCH(SearchCriteria, criteria);
    QFETCH(QString, shown);
    ShowWindow();
    // A working filter is applied first, so the test can see that a refused filter replaces it
    // rather than leaving it in force.
    Enter(*FWindow, Criteria({}, u"1"));
    ClickSearch();
    QCOMPARE(VisibleIds(*FTable), (QList<int>{1, 4}));

    Enter(*FWindow, criteria);
    ClickSearch();
    QCOMPARE(FDialogs.Errors, QStringList{shown});
    QCOMPARE(FDialogs.Messages, QStringList());
    // After the refusal the table holds the new filter text, as BuildFilterText gives it, but is
    // not filtered, so all records show.
    QVERIFY(!FTable->Filtered());
    QCOMPARE(FTable->Filter(), BuildFilterText(criteria));
    QCOMPARE(VisibleIds(*FTable), kAllIds);
    QVERIFY(FWindow->isVisible());
}

void UPesquisarTest::noValueShowsFilterNotDefined() {
    ShowWindow();
    // A working filter is applied first, so the test shows that an empty search removes it.
    Enter(*FWindow, Criteria({{SearchRow::Subject, u"foo", kContains}}));
    ClickSearch();
    QCOMPARE(VisibleIds(*FTable), (QList<int>{2, 4}));

    // Lists chosen without values count for nothing.
    Enter(*FWindow, Criteria({{SearchRow::From, u"", kEqual, kAnd}}));
    ClickSearch();
    // Criteria without any value give a message rather than an error, and clear the table's filter
    // text.
    QCOMPARE(FDialogs.Messages, QStringList{u"Search filter not defined"_s});
    QCOMPARE(FDialogs.Errors, QStringList());
    QVERIFY(!FTable->Filtered());
    QCOMPARE(FTable->Filter(), QString());
    QCOMPARE(VisibleIds(*FTable), kAllIds);
}

void UPesquisarTest::returnInAValueBoxPressesSearch_data() {
    QTest::addColumn<int>("row");  // index into kRowNames
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("filter");

    QTest::newRow("Efrom") << 0 << u"bob@x.org"_s << u" From  = 'bob@x.org' "_s;
    QTest::newRow("Esubject") << 1 << u"foo"_s << u" assunto  = 'foo' "_s;
    QTest::newRow("Eto") << 2 << u"z@x.org"_s << u" para  = 'z@x.org'  "_s;
    QTest::newRow("Edate") << 3 << u"x"_s << u" Dataenvio  = 'x' "_s;
    QTest::newRow("Esize") << 4 << u"9"_s << u" tamanho  = '9' "_s;
    QTest::newRow("Eattach") << 5 << u"1"_s << u" anexo  = 1 "_s;
    // Return with nothing typed still presses Search, which then reports that no filter is
    // defined.
    QTest::newRow("EmptyWindow") << 0 << QString() << QString();
}

void UPesquisarTest::returnInAValueBoxPressesSearch() {
    QFETCH(int, row);
    QFETCH(QString, typed);
    QFETCH(QString, filter);
    ShowWindow();
    const RowNames& names = kRowNames[row];
    auto* box = Child<QLineEdit>(*FWindow, names.Value);
    // Rows with a condition list need equal chosen to make a clause; the attach row's value is
    // used without its list being set.
    if (names.Condition != nullptr)
        Child<QComboBox>(*FWindow, names.Operation)->setCurrentIndex(kEqual);
    // Counts the clicked signals of Search, so exactly one press per Return is required.
    QSignalSpy pressed(Child<QPushButton>(*FWindow, u"Button1"), &QPushButton::clicked);
    box->setFocus();
    QTest::keyClicks(box, typed);
    QTest::keyClick(box, Qt::Key_Return);

    QCOMPARE(pressed.count(), 1);
    QCOMPARE(FTable->Filter(), filter);
    // The table is filtered only when a filter text was built.
    QCOMPARE(FTable->Filtered(), !filter.isEmpty());
    QCOMPARE(FDialogs.Messages,
             filter.isEmpty() ? QStringList{u"Search filter not defined"_s} : QStringList());
    QCOMPARE(FDialogs.Errors, QStringList());
    QVERIFY(FWindow->isVisible());
}

void UPesquisarTest::clearFilterEmptiesTheCriteriaNotTheTable() {
    ShowWindow();
    // Every row is filled with a different operation and condition, plus attach 1, so clearing can
    // be seen on every box and list.
    const SearchCriteria everything = Criteria({{SearchRow::From, u"a", kGreater, kAnd},
                                                {SearchRow::Subject, u"b", kLess, kOr},
                                                {SearchRow::To, u"c", kContains, kAnd},
                                                {SearchRow::Date, u"d", kNotContains, kOr},
                                                {SearchRow::Size, u"1", kEqual, kAnd}},
                                               u"1");
    Enter(*FWindow, everything);
    // Enter does not touch the attach row's list, so it is chosen here to show that clearing
    // resets it too.
    Child<QComboBox>(*FWindow, u"CBAttach")->setCurrentIndex(0);
    ClickSearch();
    const QString filter = FTable->Filter();
    QVERIFY(FTable->Filtered());
    const QList<int> ids = VisibleIds(*FTable);

    auto* clear = Child<QCheckBox>(*FWindow, u"CBClear");
    // Space toggles the focused check box as a click would.
    QTest::keyClick(clear, Qt::Key_Space);
    QVERIFY(clear->isChecked());
    for (QLineEdit* box : ValueBoxes(*FWindow)) QCOMPARE(box->text(), QString());
    for (QComboBox* list : Lists(*FWindow)) QCOMPARE(list->currentIndex(), -1);
    // Clearing empties only the widgets; the filter already on the table and its visible records
    // stay.
    QCOMPARE(FTable->Filter(), filter);
    QVERIFY(FTable->Filtered());
    QCOMPARE(VisibleIds(*FTable), ids);

    // Unchecking it does nothing.
    Enter(*FWindow, everything);
    // Unchecking leaves the re-entered criteria as they are.
    QTest::keyClick(clear, Qt::Key_Space);
    QVERIFY(!clear->isChecked());
    QCOMPARE(FWindow->ReadCriteria(), everything);
    QCOMPARE(FTable->Filter(), filter);
    QVERIFY(FTable->Filtered());
    QCOMPARE(FDialogs.Messages, QStringList());
    QCOMPARE(FDialogs.Errors, QStringList());
}

void UPesquisarTest::deleteOrBackspaceTakesAListsSelectionAway() {
    ShowWindow();
    // Both keys are tried on every list. Each list starts with its first entry chosen, so the
    // change to no selection can be seen.
    for (const Qt::Key key : {Qt::Key_Delete, Qt::Key_Backspace}) {
        for (QComboBox* list : Lists(*FWindow)) {
            list->setCurrentIndex(0);
            list->setFocus();
            QTest::keyClick(list, key);
            QCOMPARE(list->currentIndex(), -1);
        }
    }
}

void UPesquisarTest::savesAPicture() {
    // The picture goes to a temporary folder that is removed when the test ends.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString file = folder.filePath(u"search.png"_s);
    // SaveScreenshot is given only the table; the test then checks the picture's size and that the
    // table was left unfiltered.
    SaveScreenshot(*FTable, file);
    const QImage picture(file);
    QVERIFY(!picture.isNull());
    // Dividing by the device pixel ratio compares the logical size, so high-density screens still
    // give 579 by 243.
    QCOMPARE(picture.size() / picture.devicePixelRatio(), QSize(579, 243));
    QVERIFY(!FTable->Filtered());

    // KORVANE_SCREENSHOT_DIR keeps a copy to look at.
    const QString keep = qEnvironmentVariable("KORVANE_SCREENSHOT_DIR");
    // The kept copy is written by a second call, and nothing is checked on it.
    if (!keep.isEmpty()) SaveScreenshot(*FTable, keep + u"/search.png"_s);
}

}  // namespace
}  // namespace korvane::search

// QTEST_MAIN creates the application object the widgets need and runs every private slot as a
// test.
QTEST_MAIN(korvane::search::UPesquisarTest)
#include "UPesquisarTest.moc"
