/*
 * Shows numbers and date-times in a locale's forms and reads date-times back. A date-time is a
 * double counting days from 1899-12-30, taken apart and rebuilt by SplitDateTime and JoinDateTime.
 * LocaleFormat's constructor derives a short date format with a four-digit year and a long time
 * format without a zone, then builds one DateTimeReader that compiles both formats into tokens and
 * caches the month names, day names and AM/PM texts. ReadDateTime tries the ISO form first, then
 * the reader, and falls back to QLocale's own parsing only when the reader cannot handle the
 * formats. Copies of LocaleFormat share that const reader.
 */
#include "import/LocaleFormat.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace korvane::importer {

namespace {

constexpr qint64 kMsPerDay = 86400000;
// Value 0.0 is this day at 00:00; 1.5 is 1899-12-31 12:00.
const QDate kDayZero(1899, 12, 30);

// AFormat without its time-zone fields ("t" outside quotes) and the blanks that led up to them.
QString WithoutZone(const QString& AFormat) {
    QString result;
    bool quoted = false;
    for (qsizetype i = 0; i < AFormat.size(); ++i) {
        const QChar ch = AFormat[i];
        if (ch == u'\'') quoted = !quoted;
        // Each "t" outside quotes is dropped together with the blanks already written before it,
        // so "HH:mm:ss t" becomes "HH:mm:ss". Quote characters themselves are kept.
        if (!quoted && ch == u't') {
            while (!result.isEmpty() && result.back().isSpace()) result.chop(1);
            continue;
        }
        result += ch;
    }
    return result.trimmed();
}

QString WithFourDigitYearImpl(const QString& AFormat) {
    QString result;
    bool quoted = false;
    for (qsizetype i = 0; i < AFormat.size();) {
        const QChar ch = AFormat[i];
        if (ch == u'\'') quoted = !quoted;
        if (quoted || ch != u'y') {
            result += ch;
            ++i;
            continue;
        }
        qsizetype run = 0;
        while (i + run < AFormat.size() && AFormat[i + run] == u'y') ++run;
        // Only a run of exactly two widens: "dd.MM.yy" becomes "dd.MM.yyyy", while runs of one,
        // three or four letters are copied as they are.
        result += run == 2 ? QStringLiteral("yyyy") : QString(run, u'y');
        i += run;
    }
    return result;
}

// ISO form: "yyyy-MM-dd", then optionally a blank or "T" and "HH:mm" or "HH:mm:ss".
std::optional<DateTimeParts> ReadIsoDateTime(QStringView AText) {
    // Reads exactly ADigits ASCII digits starting at AFrom. It fails when the text ends first or
    // when any character is not a digit.
    const auto number = [&](qsizetype AFrom, qsizetype ADigits, int& AValue) {
        if (AFrom + ADigits > AText.size()) return false;
        AValue = 0;
        for (qsizetype i = AFrom; i < AFrom + ADigits; ++i) {
            const char16_t c = AText[i].unicode();
            if (c < u'0' || c > u'9') return false;
            AValue = AValue * 10 + (c - u'0');
        }
        return true;
    };
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The date sits at fixed positions: "2019-05-01" gives year 2019 from characters 0 to 3, month
    // 5 from 5 and 6, and day 1 from 8 and 9.
    if (AText.size() < 10 || !number(0, 4, year) || AText[4] != u'-' || !number(5, 2, month) ||
        AText[7] != u'-' || !number(8, 2, day)) {
        return std::nullopt;
    }
    // After the date the text must be exactly 16 characters long ("...T14:07") or 19
    // ("...T14:07:09"); any other length fails. The hour read checks its own bounds before the
    // length test guards position 13.
    if (AText.size() > 10) {
        if ((AText[10] != u' ' && AText[10] != u'T') || !number(11, 2, hour) ||
            AText.size() < 16 || AText[13] != u':' || !number(14, 2, minute)) {
            return std::nullopt;
        }
        if (AText.size() > 16 && (AText.size() != 19 || AText[16] != u':' || !number(17, 2, second))) {
            return std::nullopt;
        }
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    // Digits alone allow month 13 or hour 24; QDate and QTime reject these.
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    return DateTimeParts{date, time};
}

}  // namespace

// A format taken apart into fields and literal text. Numbers are read with 1 to 4 digits for a
// year and 1 or 2 for the rest, whatever the field's width, so dates typed by hand ("1/5/2019"
// for "dd/MM/yyyy") read too; names and AM/PM are matched without regard to letter case.
class DateTimeReader {
public:
    DateTimeReader(const QLocale& ALocale, const QString& ADate, const QString& ATime)
        : FDate(Compile(ADate)), FTime(Compile(ATime)) {
        // Digits other than 0-9, or a field not handled here: the locale's own reading.
        FUsable = ALocale.zeroDigit() == QStringLiteral("0") && FDate.Usable && FTime.Usable;
        // Four spellings per month are stored (long, short, standalone long, standalone short), so
        // any of them matches. A spelling that repeats costs only a second comparison.
        for (int month = 1; month <= 12; ++month) {
            FMonthNames.push_back({ALocale.monthName(month, QLocale::LongFormat).toCaseFolded(), month});
            FMonthNames.push_back({ALocale.monthName(month, QLocale::ShortFormat).toCaseFolded(), month});
            FMonthNames.push_back(
                {ALocale.standaloneMonthName(month, QLocale::LongFormat).toCaseFolded(), month});
            FMonthNames.push_back(
                {ALocale.standaloneMonthName(month, QLocale::ShortFormat).toCaseFolded(), month});
        }
        // Day names are only matched and skipped; the date comes from the day number.
        for (int day = 1; day <= 7; ++day) {
            FDayNames.push_back(ALocale.dayName(day, QLocale::LongFormat).toCaseFolded());
            FDayNames.push_back(ALocale.dayName(day, QLocale::ShortFormat).toCaseFolded());
        }
        // Longest first, so that "June" is not read as "Jun" followed by "e".
        std::sort(FMonthNames.begin(), FMonthNames.end(),
                  [](const auto& A, const auto& B) { return A.first.size() > B.first.size(); });
        std::sort(FDayNames.begin(), FDayNames.end(),
                  [](const QString& A, const QString& B) { return A.size() > B.size(); });
        FAm = ALocale.amText().toCaseFolded();
        FPm = ALocale.pmText().toCaseFolded();
    }

    bool Usable() const { return FUsable; }

    // The date alone, or the date, one blank and the time; nothing when AText is neither.
    std::optional<DateTimeParts> Read(QStringView AText) const {
        // The date format must match from the first character. Anything after it must be one blank
        // followed by the whole time format, so "1/5/2019 14:07:09" reads, but two blanks fail
        // because the hour then starts at a blank.
        Fields fields;
        qsizetype at = 0;
        if (!ReadFormat(FDate, AText, at, fields)) return std::nullopt;
        if (at < AText.size()) {
            if (AText[at] != u' ') return std::nullopt;
            ++at;
            if (!ReadFormat(FTime, AText, at, fields) || at != AText.size()) return std::nullopt;
        }
        return fields.Result();
    }

private:
    enum class Kind { Literal, Day, Month, MonthName, Year, DayName, Hour12, Hour24, Minute,
                      Second, Millisecond, AmPm };
    struct Token {
        Kind Type;
        QString Text;  // a literal, case folded
    };
    struct Format {
        std::vector<Token> Tokens;
        bool Usable = true;
    };
    struct Fields {
        // Month and day stay -1 when the format has no such field, and QDate rejects -1. Time
        // fields default to 0, so a date alone reads as midnight.
        int Year = -1, Month = -1, Day = -1;
        int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
        int Pm = -1;  // -1: no AM/PM field; 0: AM; 1: PM
        bool Hour12 = false;

        std::optional<DateTimeParts> Result() const {
            int year = Year;
            // Two-digit years pivot at 30: 29 becomes 2029 and 30 becomes 1930. Years of three or
            // four digits are kept.
            if (year >= 0 && year < 100) year += year < 30 ? 2000 : 1900;
            int hour = Hour;
            // Any AM/PM field forces the hour into 1 to 12, even beside "H". Then 12 AM gives 0,
            // 12 PM gives 12 and 1 PM gives 13.
            if (Hour12 || Pm >= 0) {
                if (hour < 1 || hour > 12) return std::nullopt;
                hour = hour % 12 + (Pm == 1 ? 12 : 0);
            }
            const QDate date(year, Month, Day);
            const QTime time(hour, Minute, Second, Millisecond);
            if (!date.isValid() || !time.isValid()) return std::nullopt;
            return DateTimeParts{date, time};
        }
    };

    // Splits the format into runs of one repeated letter. The width of a run only decides between
    // a number and a name for "d" and "M"; every other field reads its maximum number of digits
    // whatever its width.
    static Format Compile(const QString& AFormat) {
        Format format;
        bool hasAmPm = false;
        for (qsizetype i = 0; i < AFormat.size();) {
            const QChar ch = AFormat[i];
            if (ch == u'\'') {
                // Quoted text; two quotes stand for one.
                QString literal;
                ++i;
                while (i < AFormat.size()) {
                    if (AFormat[i] == u'\'') {
                        if (i + 1 < AFormat.size() && AFormat[i + 1] == u'\'') {
                            literal += u'\'';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    literal += AFormat[i++];
                }
                // A bare "''" ends with nothing collected and stands for one quote; inside quoted
                // text a doubled quote does too, so "'it''s'" gives the literal "it's".
                if (literal.isEmpty()) literal = QStringLiteral("'");
                format.Tokens.push_back({Kind::Literal, literal.toCaseFolded()});
                continue;
            }
            qsizetype run = 1;
            while (i + run < AFormat.size() && AFormat[i + run] == ch) ++run;
            const char16_t c = ch.unicode();
            if (c == u'd') {
                format.Tokens.push_back({run <= 2 ? Kind::Day : Kind::DayName, {}});
            } else if (c == u'M') {
                format.Tokens.push_back({run <= 2 ? Kind::Month : Kind::MonthName, {}});
            } else if (c == u'y') {
                format.Tokens.push_back({Kind::Year, {}});
            } else if (c == u'h') {
                format.Tokens.push_back({Kind::Hour12, {}});
            } else if (c == u'H') {
                format.Tokens.push_back({Kind::Hour24, {}});
            } else if (c == u'm') {
                format.Tokens.push_back({Kind::Minute, {}});
            } else if (c == u's') {
                format.Tokens.push_back({Kind::Second, {}});
            } else if (c == u'z') {
                format.Tokens.push_back({Kind::Millisecond, {}});
            } else if (c == u'a' || c == u'A') {
                // "AP", "ap", "A" or "a".
                hasAmPm = true;
                // The run length is set again here. Only a following "p" or "P" is consumed with
                // the "a" or "A", so "ap" and "AP" are single tokens.
                if (i + 1 < AFormat.size() && (AFormat[i + 1] == u'p' || AFormat[i + 1] == u'P')) run = 2;
                else run = 1;
                format.Tokens.push_back({Kind::AmPm, {}});
            } else if (ch.isLetter()) {
                // A field this reader does not know (a time zone, an era): not usable.
                format.Usable = false;
                // The unknown letters are still stored, so compiling goes on. Usable is false,
                // though, so ReadDateTime uses QLocale's parsing for this locale.
                format.Tokens.push_back({Kind::Literal, QString(run, ch).toCaseFolded()});
            } else {
                format.Tokens.push_back({Kind::Literal, QString(run, ch).toCaseFolded()});
            }
            i += run;
        }
        // "h" is a 12-hour field only beside an AM/PM field.
        if (!hasAmPm) {
            for (Token& token : format.Tokens) {
                // Without AM/PM, "h" reads the same as "H", hours 0 to 23.
                if (token.Type == Kind::Hour12) token.Type = Kind::Hour24;
            }
        }
        return format;
    }

    // Reads greedily, up to AMaxDigits ASCII digits, and advances VAt past them; it succeeds when
    // at least one digit was read. For "dd/MM/yyyy" the text "1/5/2019" gives day 1 (stopping at
    // "/"), month 5 and year 2019, while "123" read with two digits takes 12 and leaves 3 for the
    // next token.
    static bool ReadNumber(QStringView AText, qsizetype& VAt, int AMaxDigits, int& AValue) {
        qsizetype n = 0;
        AValue = 0;
        while (n < AMaxDigits && VAt + n < AText.size()) {
            const char16_t c = AText[VAt + n].unicode();
            if (c < u'0' || c > u'9') break;
            AValue = AValue * 10 + (c - u'0');
            ++n;
        }
        VAt += n;
        return n > 0;
    }

    // Matches one of ANames (case folded) at VAt, without regard to letter case.
    static qsizetype MatchName(QStringView AText, qsizetype AAt, const QString& AName) {
        // Gives the matched length, or 0 when there is no match or the name would run past the end
        // of AText.
        if (AName.isEmpty() || AAt + AName.size() > AText.size()) return 0;
        return QStringView(AText).mid(AAt, AName.size()).compare(AName, Qt::CaseInsensitive) == 0
                   ? AName.size()
                   : 0;
    }

    bool ReadFormat(const Format& AFormat, QStringView AText, qsizetype& VAt,
                    Fields& AFields) const {
        // Consumes tokens in order from VAt and stops at the first one that fails. The date pass
        // and the time pass write into the same AFields.
        for (const Token& token : AFormat.Tokens) {
            switch (token.Type) {
                case Kind::Literal: {
                    const qsizetype n = MatchName(AText, VAt, token.Text);
                    if (n == 0) return false;
                    VAt += n;
                    break;
                }
                case Kind::Day:
                    if (!ReadNumber(AText, VAt, 2, AFields.Day)) return false;
                    break;
                case Kind::Month:
                    if (!ReadNumber(AText, VAt, 2, AFields.Month)) return false;
                    break;
                case Kind::Year:
                    if (!ReadNumber(AText, VAt, 4, AFields.Year)) return false;
                    break;
                case Kind::Hour12:
                    // Marks the hour as 12-hour, then reads the number as the 24-hour case does.
                    AFields.Hour12 = true;
                    [[fallthrough]];
                case Kind::Hour24:
                    if (!ReadNumber(AText, VAt, 2, AFields.Hour)) return false;
                    break;
                case Kind::Minute:
                    if (!ReadNumber(AText, VAt, 2, AFields.Minute)) return false;
                    break;
                case Kind::Second:
                    if (!ReadNumber(AText, VAt, 2, AFields.Second)) return false;
                    break;
                case Kind::Millisecond:
                    if (!ReadNumber(AText, VAt, 3, AFields.Millisecond)) return false;
                    break;
                case Kind::MonthName: {
                    bool found = false;
                    // FMonthNames is sorted longest first and the first match wins, so the longest
                    // spelling that fits at VAt is taken.
                    for (const auto& [name, month] : FMonthNames) {
                        if (const qsizetype n = MatchName(AText, VAt, name)) {
                            AFields.Month = month;
                            VAt += n;
                            found = true;
                            break;
                        }
                    }
                    if (!found) return false;
                    break;
                }
                case Kind::DayName: {
                    bool found = false;
                    for (const QString& name : FDayNames) {
                        if (const qsizetype n = MatchName(AText, VAt, name)) {
                            VAt += n;
                            found = true;
                            break;
                        }
                    }
                    if (!found) return false;
                    break;
                }
                case Kind::AmPm:
                    // The AM text is tried before the PM text.
                    if (const qsizetype n = MatchName(AText, VAt, FAm)) {
                        AFields.Pm = 0;
                        VAt += n;
                    } else if (const qsizetype m = MatchName(AText, VAt, FPm)) {
                        AFields.Pm = 1;
                        VAt += m;
                    } else {
                        return false;
                    }
                    break;
            }
        }
        return true;
    }

    Format FDate;
    Format FTime;
    bool FUsable = true;
    std::vector<std::pair<QString, int>> FMonthNames;
    std::vector<QString> FDayNames;
    QString FAm;
    QString FPm;
};

QString WithFourDigitYear(const QString& AFormat) { return WithFourDigitYearImpl(AFormat); }

QString GroupThousands(qint64 AValue, const QString& ASeparator) {
    // Built from the unsigned magnitude so that the smallest 64-bit value keeps all its digits.
    const quint64 magnitude =
        AValue < 0 ? quint64(0) - static_cast<quint64>(AValue) : static_cast<quint64>(AValue);
    const QString digits = QString::number(magnitude);
    QString result;
    result.reserve(digits.size() + digits.size() / 3 * ASeparator.size() + 1);
    if (AValue < 0) result += u'-';
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A separator goes before digit i when the digits left, counting i, are a multiple of
        // three. For "1234567" that puts one before "2" (6 left) and one before "5" (3 left),
        // giving "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0) result += ASeparator;
        result += digits[i];
    }
    return result;
}

DateTimeParts SplitDateTime(double AValue) {
    double whole = 0;
    // modf gives both parts the sign of AValue: -1.25 gives -1 and -0.25, so the date is
    // 1899-12-29 and the absolute fraction gives 06:00.
    const double fraction = std::modf(AValue, &whole);
    qint64 days = static_cast<qint64>(whole);
    qint64 ms = std::llround(std::fabs(fraction) * kMsPerDay);
    // Rounding can reach a full day: 0.9999999999 gives 86400000 ms, which becomes the next day at
    // 00:00. For a negative value the day moves one further back instead.
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        days += AValue < 0 ? -1 : 1;
    }
    return {kDayZero.addDays(days), QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms))};
}

double JoinDateTime(const QDate& ADate, const QTime& ATime) {
    const double days = static_cast<double>(kDayZero.daysTo(ADate));
    const double fraction = static_cast<double>(ATime.msecsSinceStartOfDay()) / kMsPerDay;
    // For dates before day zero the fraction is subtracted, to match SplitDateTime's reading of
    // the absolute fraction: 1899-12-29 06:00 gives -1 - 0.25 = -1.25.
    return days < 0 ? days - fraction : days + fraction;
}

// FReader is built from FShortDate and FLongTime, so it must come after them in the member order
// of the class, as it does now.
LocaleFormat::LocaleFormat(QLocale ALocale)
    : FLocale(std::move(ALocale)),
      FShortDate(WithFourDigitYear(FLocale.dateFormat(QLocale::ShortFormat))),
      FLongTime(WithoutZone(FLocale.timeFormat(QLocale::LongFormat))),
      FReader(std::make_shared<DateTimeReader>(FLocale, FShortDate, FLongTime)) {}

LocaleFormat::~LocaleFormat() = default;
// A copy shares the const reader instead of compiling the formats and collecting the names again.
LocaleFormat::LocaleFormat(const LocaleFormat&) = default;
LocaleFormat& LocaleFormat::operator=(const LocaleFormat&) = default;

QString LocaleFormat::FormatThousands(qint64 AValue) const {
    return GroupThousands(AValue, FLocale.groupSeparator());
}

QString LocaleFormat::FormatDateTime(double AValue) const {
    const DateTimeParts parts = SplitDateTime(AValue);
    QString text = FLocale.toString(parts.Date, FShortDate);
    // The time is left out only at exactly midnight, so a whole-day value shows as the date alone.
    // ReadDateTime reads both forms.
    if (parts.Time.msecsSinceStartOfDay() != 0) {
        text += u' ';
        text += FLocale.toString(parts.Time, FLongTime);
    }
    return text;
}

std::optional<double> LocaleFormat::ReadDateTime(const QString& AText) const {
    const QStringView text = QStringView(AText).trimmed();
    if (text.isEmpty()) return std::nullopt;
    // The ISO form is tried before the locale forms, so "2019-05-01" reads under any locale.
    if (const std::optional<DateTimeParts> iso = ReadIsoDateTime(text)) {
        return JoinDateTime(iso->Date, iso->Time);
    }
    if (FReader->Usable()) {
        const std::optional<DateTimeParts> parts = FReader->Read(text);
        // When the reader is usable, its failure is final; QLocale's parsing is not tried.
        if (!parts) return std::nullopt;
        return JoinDateTime(parts->Date, parts->Time);
    }
    // A locale whose formats the reader does not take apart: its own reading, slower.
    const QString whole = text.toString();
    // The fallback tries the date alone first, keeping 00:00, then the date, one blank and the
    // time.
    QDate date = FLocale.toDate(whole, FShortDate);
    QTime time(0, 0);
    if (!date.isValid()) {
        const QDateTime both = FLocale.toDateTime(whole, FShortDate + u' ' + FLongTime);
        if (!both.isValid()) return std::nullopt;
        date = both.date();
        time = both.time();
    }
    return JoinDateTime(date, time);
}

store::FilterLocale LocaleFormat::TableLocale() const {
    store::FilterLocale locale;
    const QString group = FLocale.groupSeparator();
    const QString decimal = FLocale.decimalPoint();
    // A separator is taken only when the locale's text is a single character; otherwise
    // FilterLocale keeps its own value.
    if (group.size() == 1) locale.ThousandsSeparator = group[0];
    if (decimal.size() == 1) locale.DecimalSeparator = decimal[0];
    // Everything the reading needs was worked out when the format was made: the rows' loop only
    // reads.
    const LocaleFormat copy = *this;
    locale.ReadDateTime = [copy](const QString& AText) { return copy.ReadDateTime(AText); };
    return locale;
}

}  // namespace korvane::importer
