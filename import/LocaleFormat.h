// How numbers and dates are shown to the user, and what the tables' filters take from the locale.
//
// The cores never ask the locale themselves: they get a `DisplayFormat` from their caller. The
// program and the command-line tool pass a `LocaleFormat` on the system locale; tests fix one.
#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>
#include <memory>
#include <optional>

#include "store/Filter.h"

namespace korvane::importer {

class DisplayFormat {
public:
    virtual ~DisplayFormat() = default;

    // AValue in decimal with no decimals, its digits grouped by threes from the right with the
    // thousands separator between the groups; a minus sign is kept.
    virtual QString FormatThousands(qint64 AValue) const = 0;
    // A date-time (days since 1899-12-30 00:00) as the short date, then, unless the time of day is
    // exactly 00:00:00.000, one blank and the long time.
    virtual QString FormatDateTime(double AValue) const = 0;
    // What the tables' filters read numbers and dates with; its date reader accepts what
    // FormatDateTime writes.
    virtual store::FilterLocale TableLocale() const = 0;
};

// AValue in decimal with ASeparator between groups of three digits.
QString GroupThousands(qint64 AValue, const QString& ASeparator);

// The two halves of a date-time in days since 1899-12-30 00:00: the whole days give the date (a
// negative value counts back from 1899-12-30), the fraction's absolute value the time of day, to
// the millisecond. A fraction that rounds to a whole day gives the next day at 00:00.
struct DateTimeParts {
    QDate Date;
    QTime Time;
};
DateTimeParts SplitDateTime(double AValue);
// The inverse: days since 1899-12-30 00:00.
double JoinDateTime(const QDate& ADate, const QTime& ATime);

// Reads date-times written in one date format and one time format, with everything the reading
// needs (the formats taken apart, the locale's month names and AM/PM texts) worked out once, so
// that reading a date costs no look at the locale or the time zone.
class DateTimeReader;

class LocaleFormat : public DisplayFormat {
public:
    explicit LocaleFormat(QLocale ALocale = QLocale::system());
    ~LocaleFormat() override;
    LocaleFormat(const LocaleFormat&);
    LocaleFormat& operator=(const LocaleFormat&);

    QString FormatThousands(qint64 AValue) const override;
    QString FormatDateTime(double AValue) const override;
    store::FilterLocale TableLocale() const override;

    // The locale's short date format with a two-digit year widened to four ("M/d/yy" becomes
    // "M/d/yyyy", so a stored date is never ambiguous: an undated message reads 1899, not 99),
    // and its long time format without the time-zone name (a message date is a local time, and
    // the zone in force at the message's instant is not known here).
    const QString& ShortDateFormat() const { return FShortDate; }
    const QString& LongTimeFormat() const { return FLongTime; }
    // Reads a text written by FormatDateTime (a date alone, or a date and a time) back, or a date
    // in ISO form ("2019-05-01", optionally with "14:07" or "14:07:09" after a blank or a "T"),
    // or nothing. A two-digit year (typed by hand) reads as 1930 to 2029.
    std::optional<double> ReadDateTime(const QString& AText) const;

private:
    QLocale FLocale;
    QString FShortDate;
    QString FLongTime;
    std::shared_ptr<const DateTimeReader> FReader;
};

// AFormat (a QLocale date format) with a two-digit year field ("yy" outside quotes) widened to
// four ("yyyy").
QString WithFourDigitYear(const QString& AFormat);

}  // namespace korvane::importer
