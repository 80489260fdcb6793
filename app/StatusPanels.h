// The main window's status bar: 13 panels side by side, each with its text, and a progress bar in
// the last one.
//
// Panels keep their designed widths when the window is wide enough. When it is not, the subject
// (panel 0) and the progress panel (12) give up width first, then every panel shrinks in
// proportion, so that the progress panels stay on screen on a normal display rather than being cut
// off at the right edge. Texts too long for their panel are elided.
#pragma once

#include <QProgressBar>
#include <QString>
#include <QWidget>
#include <array>

namespace korvane::app {

inline constexpr int kPanelCount = 13;
inline constexpr int kPanelProgress = 12;

class StatusPanels : public QWidget {
    Q_OBJECT
public:
    explicit StatusPanels(QWidget* AParent = nullptr);

    QString PanelText(int APanel) const { return FTexts.at(APanel); }
    void SetPanelText(int APanel, const QString& AText);
    int DesignedWidth(int APanel) const;
    // Where panel APanel is drawn at the current width.
    QRect PanelRect(int APanel) const;
    QProgressBar* ProgressBar() const { return FProgress; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    // Lays the panels out for the current width, when it changed since the last time.
    void Layout() const;

    std::array<QString, kPanelCount> FTexts;
    mutable int FLaidOutWidth = -1;
    mutable std::array<int, kPanelCount> FLefts{};
    mutable std::array<int, kPanelCount> FWidths{};
    QProgressBar* FProgress;
};

}  // namespace korvane::app
