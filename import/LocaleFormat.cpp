#include "import/LocaleFormat.h"

#include <cmath>

namespace korvane::importer {

namespace {

constexpr qint64 kMsPerDay = 86400000;
const QDate kDayZero(1899, 12, 30);

// AFormat without its time-zone fields ("t" outside quotes) and the blanks that led up to them.
QString WithoutZone(const QString& AFormat) {
    QString result;
    bool quoted = false;
    for (qsizetype i = 0; i < AFormat.size(); ++i) {
        const QChar ch = AFormat[i];
        if (ch == u'\'') quoted = !quoted;
        if (!quoted && ch == u't') {
            while (!result.isEmpty() && result.back().isSpace()) result.chop(1);
            continue;
        }
        result += ch;
    }
    return result.trimmed();
}

}  // namespace

QString GroupThousands(qint64 AValue, const QString& ASeparator) {
    // Built from the unsigned magnitude so that the smallest 64-bit value keeps all its digits.
    const quint64 magnitude =
        AValue < 0 ? quint64(0) - static_cast<quint64>(AValue) : static_cast<quint64>(AValue);
    const QString digits = QString::number(magnitude);
    QString result;
    result.reserve(digits.size() + digits.size() / 3 * ASeparator.size() + 1);
    if (AValue < 0) result += u'-';
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) result += ASeparator;
        result += digits[i];
    }
    return result;
}

DateTimeParts SplitDateTime(double AValue) {
    double whole = 0;
    const double fraction = std::modf(AValue, &whole);
    qint64 days = static_cast<qint64>(whole);
    qint64 ms = std::llround(std::fabs(fraction) * kMsPerDay);
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        days += AValue < 0 ? -1 : 1;
    }
    return {kDayZero.addDays(days), QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms))};
}

double JoinDateTime(const QDate& ADate, const QTime& ATime) {
    const double days = static_cast<double>(kDayZero.daysTo(ADate));
    const double fraction = static_cast<double>(ATime.msecsSinceStartOfDay()) / kMsPerDay;
    return days < 0 ? days - fraction : days + fraction;
}

LocaleFormat::LocaleFormat(QLocale ALocale)
    : FLocale(std::move(ALocale)),
      FShortDate(FLocale.dateFormat(QLocale::ShortFormat)),
      FLongTime(WithoutZone(FLocale.timeFormat(QLocale::LongFormat))) {}

QString LocaleFormat::FormatThousands(qint64 AValue) const {
    return GroupThousands(AValue, FLocale.groupSeparator());
}

QString LocaleFormat::FormatDateTime(double AValue) const {
    const DateTimeParts parts = SplitDateTime(AValue);
    QString text = FLocale.toString(parts.Date, FShortDate);
    if (parts.Time.msecsSinceStartOfDay() != 0) {
        text += u' ';
        text += FLocale.toString(parts.Time, FLongTime);
    }
    return text;
}

std::optional<double> LocaleFormat::ReadDateTime(const QString& AText) const {
    const QString text = AText.trimmed();
    if (text.isEmpty()) return std::nullopt;
    QDate date = FLocale.toDate(text, FShortDate);
    QTime time(0, 0);
    if (!date.isValid()) {
        const QDateTime both = FLocale.toDateTime(text, FShortDate + u' ' + FLongTime);
        if (!both.isValid()) return std::nullopt;
        date = both.date();
        time = both.time();
    }
    // A two-digit year reads as 19yy; the years up to 29 belong to this century.
    if (!FShortDate.contains(QStringLiteral("yyyy")) && FShortDate.contains(QStringLiteral("yy")) &&
        date.year() < 1930) {
        date = date.addYears(100);
    }
    return JoinDateTime(date, time);
}

store::FilterLocale LocaleFormat::TableLocale() const {
    store::FilterLocale locale;
    const QString group = FLocale.groupSeparator();
    const QString decimal = FLocale.decimalPoint();
    if (group.size() == 1) locale.ThousandsSeparator = group[0];
    if (decimal.size() == 1) locale.DecimalSeparator = decimal[0];
    const LocaleFormat copy = *this;
    locale.ReadDateTime = [copy](const QString& AText) { return copy.ReadDateTime(AText); };
    return locale;
}

}  // namespace korvane::importer
