#include "app/StatusPanels.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>
#include <cmath>

namespace korvane::app {

namespace {

constexpr int kHeight = 20;
constexpr std::array<int, kPanelCount> kWidths = {400, 250, 100, 50,  50,  50, 100,
                                                  100, 200, 200, 200, 150, 500};
constexpr std::array<const char16_t*, kPanelCount> kInitialTexts = {
    u"",         u"Data:",          u"Hora:",          u"Num",
    u"CAPS",     u"INS",            u"Messages: ",     u"Attachs: ",
    u"Full Size Kb:", u"processed size", u"remaining size:", u"Percent",
    u"PB"};
// Narrowest the two flexible panels get before the others shrink too.
constexpr int kMinSubject = 120;
constexpr int kMinProgress = 100;
// The longest text each panel usually shows: a panel shrinks no further than it needs for that
// before every panel shrinks in proportion.
constexpr std::array<const char16_t*, kPanelCount> kSampleTexts = {
    u"",  u"Hoje é Wednesday, 30 September 2026", u"Hora: 00:00:00", u"Caps", u"Caps", u"Ins",
    u"Messages: 000000", u"Attachs: 00,000", u"Full size 0,000,000 Kb",
    u"Processed size 0,000,000 Kb", u"Remaining size 0,000,000 Kb", u"100% Processed", u""};
constexpr int kTextPadding = 10;
// Panel 6 is drawn without a bevel; panel 12 is the progress bar's.
constexpr int kFlatPanel = 6;

}  // namespace

StatusPanels::StatusPanels(QWidget* AParent) : QWidget(AParent), FProgress(new QProgressBar(this)) {
    for (int i = 0; i < kPanelCount; ++i) FTexts[i] = QString::fromUtf16(kInitialTexts[i]);
    FProgress->setObjectName(QStringLiteral("ProgressBar1"));
    FProgress->setRange(0, 100);
    FProgress->setTextVisible(true);
    FProgress->hide();
    // The designed status bar writes 11-pixel characters.
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);
    FProgress->setFont(small);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

int StatusPanels::DesignedWidth(int APanel) const { return kWidths.at(APanel); }

QRect StatusPanels::PanelRect(int APanel) const {
    Layout();
    return QRect(FLefts.at(APanel), 0, FWidths.at(APanel), height());
}

QSize StatusPanels::sizeHint() const { return {800, kHeight}; }
QSize StatusPanels::minimumSizeHint() const { return {0, kHeight}; }

void StatusPanels::SetPanelText(int APanel, const QString& AText) {
    if (APanel < 0 || APanel >= kPanelCount || FTexts[APanel] == AText) return;
    FTexts[APanel] = AText;
    update(PanelRect(APanel));
}

void StatusPanels::Layout() const {
    if (FLaidOutWidth == width()) return;
    FLaidOutWidth = width();
    std::array<int, kPanelCount> widths = kWidths;
    int total = 0;
    for (int w : widths) total += w;
    int excess = total - width();
    // The subject and the progress bar give up width first, down to their minimums.
    for (int panel : {0, kPanelProgress}) {
        const int minimum = panel == 0 ? kMinSubject : kMinProgress;
        const int give = std::clamp(excess, 0, widths[panel] - minimum);
        widths[panel] -= give;
        excess -= give;
    }
    if (excess > 0) {
        // Then every panel down to what its usual text needs, each in proportion to its slack.
        std::array<int, kPanelCount> slack{};
        int totalSlack = 0;
        for (int i = 0; i < kPanelCount; ++i) {
            const QString sample = QString::fromUtf16(kSampleTexts[i]);
            const int needed = sample.isEmpty() ? widths[i]
                                                : fontMetrics().horizontalAdvance(sample) +
                                                      kTextPadding;
            slack[i] = std::max(0, widths[i] - needed);
            totalSlack += slack[i];
        }
        const double share = totalSlack > 0 ? std::min(1.0, static_cast<double>(excess) / totalSlack)
                                            : 0.0;
        for (int i = 0; i < kPanelCount; ++i) {
            const int give = static_cast<int>(std::ceil(slack[i] * share));
            widths[i] -= give;
            excess -= give;
        }
    }
    if (excess > 0) {
        const double scale = static_cast<double>(width()) / (width() + excess);
        for (int& w : widths) w = static_cast<int>(w * scale);
    }
    int left = 0;
    for (int i = 0; i < kPanelCount; ++i) {
        FLefts[i] = left;
        FWidths[i] = widths[i];
        left += widths[i];
    }
}

void StatusPanels::resizeEvent(QResizeEvent*) {
    FProgress->setGeometry(PanelRect(kPanelProgress).adjusted(2, 2, -2, -2));
}

void StatusPanels::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor line = palette().color(QPalette::Mid);
    for (int i = 0; i < kPanelCount; ++i) {
        const QRect rect = PanelRect(i);
        if (rect.width() <= 0) continue;
        if (i != kFlatPanel) {
            painter.setPen(line);
            painter.drawLine(rect.topRight() + QPoint(-1, 3), rect.bottomRight() + QPoint(-1, -3));
        }
        // The progress panel is owner-drawn: blank but for the bar of a running import.
        if (i == kPanelProgress) continue;
        const QRect textRect = rect.adjusted(4, 0, -4, 0);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(FTexts[i], Qt::ElideRight, textRect.width()));
    }
}

}  // namespace korvane::app
