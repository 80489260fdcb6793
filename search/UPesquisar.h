// The search window: one criterion per listed column of the message table. "Search" builds the
// filter text from the filled-in criteria (search/SearchFilter.h) and sets it on the table, which
// then shows only the matching rows; the filter stays on the table after the window closes.
//
// Widgets carry their component names as objectName: the operation lists CBFrom, CBSubject,
// CBTo, CBDate, CBSize and CBAttach; the value boxes Efrom, Esubject, Eto, Edate, Esize and
// Eattach; the condition lists CBCFrom, CBCSubject, CBCTo, CBCdate and CBCsize; the button
// Button1 and the check box CBClear.
//
// The lists take no typed text: a list has either one of its entries selected or none. Delete or
// Backspace on a focused list takes its selection away. "Search" is the window's default button, so
// Return in a value box presses it.
#pragma once

#include <QDialog>
#include <array>

#include "search/SearchFilter.h"
#include "store/MessageTables.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace korvane::search {

class TFpesquisar : public QDialog {
    Q_OBJECT

public:
    // ATable must outlive the window.
    explicit TFpesquisar(store::CdsMens& ATable, QWidget* AParent = nullptr);

    // "Search": builds and applies the filter; "Search filter not defined" when every value box
    // is empty; a filter the table rejects goes to the default error display.
    void Button1Click();
    // "Clear filter" clicked: when now checked, empties the value boxes and takes the selection
    // of every list away. The table's filter is left as it is.
    void CBClearClick();

    // The criteria as the widgets hold them.
    SearchCriteria ReadCriteria() const;

protected:
    void showEvent(QShowEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    struct RowWidgets {
        QComboBox* Operation = nullptr;
        QLineEdit* Value = nullptr;
        QComboBox* Condition = nullptr;
    };

    QComboBox* NewList(const QString& AName, const QStringList& AEntries);
    QLineEdit* NewValueBox(const QString& AName);

    store::CdsMens& FTable;
    std::array<RowWidgets, kSearchRowCount> FRows;
    QComboBox* CBAttach = nullptr;
    QLineEdit* Eattach = nullptr;
    QPushButton* Button1 = nullptr;
    QCheckBox* CBClear = nullptr;
    bool FCentred = false;
};

}  // namespace korvane::search
