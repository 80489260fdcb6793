// Reads the dates of the message table's `dataenvio` column for sorting, fast.
//
// The column holds what the display format wrote: the locale's short date, then maybe a blank and
// its long time. Reading that text back through the locale's own parser costs microseconds per row,
// which is seconds for a million rows; this reader compiles the two formats once into a list of
// fields (numbers, month and day names, literal text) and matches each text against it. A text
// that does not match exactly is handed to the locale's reader, so the result is the same.
#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "app/MessageTableModel.h"
#include "import/LocaleFormat.h"

namespace korvane::app {

class DateKeyReader {
public:
    // AShortDate and ALongTime: the formats the texts were written with (Qt's format letters);
    // AFallback reads what they cannot.
    DateKeyReader(const QLocale& ALocale, const QString& AShortDate, const QString& ALongTime,
                  DateReader AFallback);

    // Days since 1899-12-30 00:00, or nothing when neither this reader nor the fallback can read
    // AText.
    std::optional<double> operator()(const QString& AText) const;

private:
    enum class Kind { Literal, Day, DayName, Month, MonthName, Year2, Year4, Hour12, Hour24,
                      Minute, Second, Millisecond, AmPm };
    struct Field {
        Kind Type;
        QString Text;  // Literal: the text to match
    };
    using Pattern = std::vector<Field>;

    static Pattern Compile(const QString& AFormat, bool& AUsable);
    std::optional<double> Match(const Pattern& APattern, QStringView AText) const;
    // Index (0-based) of the name in ANames that AText starts with, longest first; its length.
    static int MatchName(const QStringList& ANames, QStringView AText, qsizetype& ALength);

    Pattern FDateOnly;
    Pattern FDateTime;
    bool FUsable = true;
    bool FTwoDigitYear = false;
    QStringList FMonthNames[2];  // short, long
    QStringList FDayNames[2];
    QString FAm;
    QString FPm;
    DateReader FFallback;
};

// The reader the grid sorts dates with: the fast one for a LocaleFormat (whose texts are written
// with ALocale), else AFormat's own.
DateReader MakeDateReader(const importer::DisplayFormat& AFormat, const QLocale& ALocale);

}  // namespace korvane::app
