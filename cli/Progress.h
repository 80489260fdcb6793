// What korvane-cli shows while an import runs.
#pragma once

#include <QString>

namespace korvane::cli {

struct ProgressSnapshot {
    int Messages = 0;
    qint64 BytesDone = 0;   // mailbox bytes read
    qint64 BytesTotal = 0;  // the mailbox's size
    qint64 ElapsedMs = 0;
};

// "1:05", "12:00:07": minutes and seconds, hours when there are any.
QString FormatElapsed(qint64 AMs);

// One line of at most AWidth characters for a terminal: messages, MB done of MB in all, MB/s,
// the estimated time left and a bar with the percentage.
QString ProgressBarLine(const ProgressSnapshot& AProgress, int AWidth);

}  // namespace korvane::cli
