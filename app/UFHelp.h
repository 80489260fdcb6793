// The Help window `TFHelp`: the program's help text, read-only, and "Ok".
#pragma once

#include <QDialog>
#include <QStringList>

namespace korvane::app {

// The help text, one entry per line. The lines that asked for a particular browser and PDF
// reader say what holds here, and the sentence the text broke off is whole.
QStringList HelpLines();

class TFHelp : public QDialog {
    Q_OBJECT
public:
    explicit TFHelp(QWidget* AParent = nullptr);
};

}  // namespace korvane::app
