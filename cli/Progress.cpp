/*
 * Formats import progress for a terminal. FormatElapsed turns milliseconds into clock text, and
 * ProgressBarLine builds the one-line bar from a ProgressSnapshot, using FormatElapsed for the
 * estimated time left.
 */
#include "cli/Progress.h"

#include <algorithm>

namespace korvane::cli {

// Negative times count as zero, and minutes are zero-padded only when hours are shown: 65000 ms
// gives "1:05" and 43207000 ms gives "12:00:07".
QString FormatElapsed(qint64 AMs) {
    const qint64 seconds = std::max<qint64>(AMs, 0) / 1000;
    const qint64 hours = seconds / 3600;
    const QString minutesSeconds =
        QStringLiteral("%1:%2")
            .arg(hours > 0 ? (seconds / 60) % 60 : seconds / 60, hours > 0 ? 2 : 1, 10, QChar(u'0'))
            .arg(seconds % 60, 2, 10, QChar(u'0'));
    return hours > 0 ? QStringLiteral("%1:%2").arg(hours).arg(minutesSeconds) : minutesSeconds;
}

QString ProgressBarLine(const ProgressSnapshot& AProgress, int AWidth) {
    constexpr double kMB = 1024.0 * 1024.0;
    const double done = static_cast<double>(AProgress.BytesDone) / kMB;
    const double total = static_cast<double>(AProgress.BytesTotal) / kMB;
    const double seconds = static_cast<double>(AProgress.ElapsedMs) / 1000.0;
    const double rate = seconds > 0 ? done / seconds : 0.0;
    // A zero total counts as complete, so the bar then shows 100%.
    double fraction = AProgress.BytesTotal > 0 ? static_cast<double>(AProgress.BytesDone) /
                                                     static_cast<double>(AProgress.BytesTotal)
                                               : 1.0;
    fraction = std::clamp(fraction, 0.0, 1.0);
    QString eta = QStringLiteral("--:--");
    if (rate > 0) {
        // The time left is the remaining MB divided by the current rate: at 2 MB/s with 30 MB left
        // it shows "0:15".
        eta = FormatElapsed(static_cast<qint64>(std::max(total - done, 0.0) / rate * 1000.0));
    }
    const QString text = QStringLiteral("%1 messages  %2/%3 MB  %4 MB/s  ETA %5")
                             .arg(AProgress.Messages)
                             .arg(done, 0, 'f', 1)
                             .arg(total, 0, 'f', 1)
                             .arg(rate, 0, 'f', 1)
                             .arg(eta);
    const QString percent = QStringLiteral(" %1%").arg(static_cast<int>(fraction * 100.0), 3);
    // The bar takes what the counters leave, between 10 and 40 characters; no bar when it
    // does not fit.
    const int room = AWidth - 1 - static_cast<int>(text.size() + percent.size()) - 3;
    if (room < 10) return text.left(std::max(AWidth - 1, 0));
    const int barWidth = std::min(room, 40);
    const int filled = static_cast<int>(fraction * barWidth);
    return QStringLiteral("[%1%2]%3 %4")
        .arg(QString(filled, u'#'), QString(barWidth - filled, u'.'), percent, text);
}

}  // namespace korvane::cli
