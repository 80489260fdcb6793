// The About window `TFAbout`: a picture, the version and who makes the program, and "Ok".
#pragma once

#include <QDialog>

namespace korvane::app {

inline constexpr char16_t kVersionText[] = u"Version: 2.0.0";

class TFAbout : public QDialog {
    Q_OBJECT
public:
    explicit TFAbout(QWidget* AParent = nullptr);
};

}  // namespace korvane::app
