/*
 * Turns the date texts of the `dataenvio` column into day numbers by matching them against field
 * lists compiled once from the locale's short date and long time formats. The constructor compiles
 * both formats into a date-only pattern and a date-plus-time pattern joined by one blank. It also
 * caches the locale's month names, day names and AM/PM texts, which Match compares against.
 * operator() tries the date-only pattern, then the date-time one, and passes anything neither
 * matches exactly to the fallback reader; when a format holds a letter run this reader cannot
 * read, every text goes to the fallback. MakeDateReader builds this reader only for a
 * LocaleFormat.
 */
#include "app/DateKeyReader.h"


namespace korvane::app {

DateKeyReader::DateKeyReader(const QLocale& ALocale, const QString& AShortDate,
                             const QString& ALongTime, DateReader AFallback)
    : FFallback(std::move(AFallback)) {
    bool dateUsable = true;
    bool timeUsable = true;
    FDateOnly = Compile(AShortDate, dateUsable);
    const Pattern time = Compile(ALongTime, timeUsable);
    // A year run other than two or four letters, an hour run longer than two, or a time-zone
    // letter in either format makes the whole reader hand every text to the fallback.
    FUsable = dateUsable && timeUsable;
    FDateTime = FDateOnly;
    // The date-time pattern expects date and time separated by exactly one blank; e.g.
    // "dd/MM/yyyy" and "HH:mm:ss" give dd, "/", MM, "/", yyyy, " ", HH, ":", mm, ":", ss.
    FDateTime.push_back({Kind::Literal, QStringLiteral(" ")});
    FDateTime.insert(FDateTime.end(), time.begin(), time.end());
    // True for a format such as "dd/MM/yy"; Match then moves two-digit years below 30 into the
    // 2000s.
    FTwoDigitYear = !AShortDate.contains(QStringLiteral("yyyy")) &&
                    AShortDate.contains(QStringLiteral("yy"));
    // Index 0 holds short names and 1 long names; a name field's Text, "S" or "L", picks the list.
    // monthName counts from 1, so list index i is month i + 1.
    for (int month = 1; month <= 12; ++month) {
        FMonthNames[0] << ALocale.monthName(month, QLocale::ShortFormat);
        FMonthNames[1] << ALocale.monthName(month, QLocale::LongFormat);
    }
    for (int day = 1; day <= 7; ++day) {
        FDayNames[0] << ALocale.dayName(day, QLocale::ShortFormat);
        FDayNames[1] << ALocale.dayName(day, QLocale::LongFormat);
    }
    FAm = ALocale.amText();
    FPm = ALocale.pmText();
}

DateKeyReader::Pattern DateKeyReader::Compile(const QString& AFormat, bool& AUsable) {
    Pattern pattern;
    auto literal = [&](QChar ACh) {
        // Consecutive literal characters share one Literal field, so a run such as ", " is matched
        // with one comparison.
        if (pattern.empty() || pattern.back().Type != Kind::Literal) {
            pattern.push_back({Kind::Literal, QString()});
        }
        pattern.back().Text += ACh;
    };
    for (qsizetype i = 0; i < AFormat.size();) {
        const QChar ch = AFormat[i];
        if (ch == u'\'') {
            // Quoted text; two quotes stand for one.
            qsizetype j = i + 1;
            // A quote pair outside quoted text gives one quote: "''" compiles to the literal "'".
            if (j < AFormat.size() && AFormat[j] == u'\'') {
                literal(u'\'');
                i = j + 1;
                continue;
            }
            // Copies quoted text as it stands, turning each doubled quote into one; an
            // unterminated quote takes the rest of the format and leaves i past its end, which
            // ends the loop.
            for (; j < AFormat.size(); ++j) {
                if (AFormat[j] == u'\'') {
                    if (j + 1 < AFormat.size() && AFormat[j + 1] == u'\'') {
                        literal(u'\'');
                        ++j;
                        continue;
                    }
                    break;
                }
                literal(AFormat[j]);
            }
            i = j + 1;
            continue;
        }
        // Counts how often the letter repeats: "MMMM" gives run 4, which selects the long month
        // name below.
        qsizetype run = 1;
        while (i + run < AFormat.size() && AFormat[i + run] == ch) ++run;
        const char16_t letter = ch.unicode();
        switch (letter) {
            case u'd':
                // One or two letters read a number; three read a short name and four or more a
                // long name, marked in Text as "S" or "L".
                pattern.push_back({run <= 2 ? Kind::Day : Kind::DayName, QString(run >= 4 ? u'L' : u'S')});
                break;
            case u'M':
                pattern.push_back({run <= 2 ? Kind::Month : Kind::MonthName, QString(run >= 4 ? u'L' : u'S')});
                break;
            case u'y':
                if (run == 2) {
                    pattern.push_back({Kind::Year2, {}});
                } else if (run == 4) {
                    pattern.push_back({Kind::Year4, {}});
                } else {
                    AUsable = false;
                }
                break;
            case u'h':
            case u'H':
                pattern.push_back({letter == u'h' ? Kind::Hour12 : Kind::Hour24, {}});
                if (run > 2) AUsable = false;
                break;
            case u'm':
                pattern.push_back({Kind::Minute, {}});
                break;
            case u's':
                pattern.push_back({Kind::Second, {}});
                break;
            case u'z':
                pattern.push_back({Kind::Millisecond, QString(run >= 3 ? u'3' : u'1')});
                break;
            case u'a':
            case u'A':
                // "AP"/"ap" and "A"/"a" write the locale's AM/PM text.
                pattern.push_back({Kind::AmPm, {}});
                // Absorbs the "p" of "AP" or "ap" so it is not compiled as a literal letter.
                if (i + run < AFormat.size() &&
                    (AFormat[i + run] == u'p' || AFormat[i + run] == u'P')) {
                    ++run;
                }
                break;
            case u't':
                AUsable = false;
                break;
            default:
                // Any other character, letters included, must appear literally, as many times as
                // it repeats.
                for (qsizetype k = 0; k < run; ++k) literal(ch);
                break;
        }
        i += run;
    }
    return pattern;
}

// Ties in length keep the earlier name, and empty names are skipped so they never match with
// length zero.
int DateKeyReader::MatchName(const QStringList& ANames, QStringView AText, qsizetype& ALength) {
    int found = -1;
    ALength = 0;
    for (int i = 0; i < ANames.size(); ++i) {
        const QString& name = ANames[i];
        if (name.size() > ALength && !name.isEmpty() &&
            AText.startsWith(name, Qt::CaseInsensitive)) {
            found = i;
            ALength = name.size();
        }
    }
    return found;
}

std::optional<double> DateKeyReader::Match(const Pattern& APattern, QStringView AText) const {
    // Day, month and year start at -1 so the final check can reject a pattern lacking any of them;
    // time fields default to midnight when the pattern has none.
    int day = -1, month = -1, year = -1, hour = 0, minute = 0, second = 0, ms = 0;
    int pm = -1;  // -1: no AM/PM field
    bool twelveHour = false;
    qsizetype pos = 0;
    // Reads up to AMaxDigits ASCII digits at pos and fails when fewer than AMinDigits were read;
    // e.g. for "7/" a day field reads 7 and stops at "/".
    auto number = [&](int AMaxDigits, int AMinDigits, int& AOut) {
        int value = 0;
        int digits = 0;
        while (digits < AMaxDigits && pos < AText.size() && AText[pos].isDigit() &&
               AText[pos].unicode() < 128) {
            value = value * 10 + (AText[pos].unicode() - u'0');
            ++pos;
            ++digits;
        }
        AOut = value;
        return digits >= AMinDigits;
    };
    for (const Field& field : APattern) {
        bool ok = true;
        qsizetype length = 0;
        switch (field.Type) {
            case Kind::Literal:
                ok = AText.mid(pos).startsWith(field.Text);
                pos += field.Text.size();
                break;
            case Kind::Day:
                ok = number(2, 1, day);
                break;
            case Kind::Month:
                ok = number(2, 1, month);
                break;
            case Kind::Year2:
                // Two-digit years land in the 1900s first; the FTwoDigitYear step below may move
                // them.
                ok = number(2, 2, year);
                year += 1900;
                break;
            case Kind::Year4:
                ok = number(4, 4, year);
                break;
            case Kind::Hour12:
                twelveHour = true;
                ok = number(2, 1, hour);
                break;
            case Kind::Hour24:
                ok = number(2, 1, hour);
                break;
            case Kind::Minute:
                ok = number(2, 1, minute);
                break;
            case Kind::Second:
                ok = number(2, 1, second);
                break;
            case Kind::Millisecond:
                ok = number(3, 1, ms);
                break;
            case Kind::MonthName: {
                const int found = MatchName(FMonthNames[field.Text.startsWith(u'L') ? 1 : 0], AText.mid(pos), length);
                ok = found >= 0;
                month = found + 1;
                pos += length;
                break;
            }
            case Kind::DayName:
                // A day name is checked for presence only; the date itself comes from day, month
                // and year.
                ok = MatchName(FDayNames[field.Text.startsWith(u'L') ? 1 : 0], AText.mid(pos), length) >= 0;
                pos += length;
                break;
            case Kind::AmPm:
                // AM is tried before PM; an empty locale text never matches.
                if (!FAm.isEmpty() && AText.mid(pos).startsWith(FAm, Qt::CaseInsensitive)) {
                    pm = 0;
                    pos += FAm.size();
                } else if (!FPm.isEmpty() && AText.mid(pos).startsWith(FPm, Qt::CaseInsensitive)) {
                    pm = 1;
                    pos += FPm.size();
                } else {
                    ok = false;
                }
                break;
        }
        if (!ok) return std::nullopt;
    }
    // The whole text must be consumed: "07/03/2024 10:15:00" fails the date-only pattern on the
    // leftover time and is then tried against the date-time one.
    if (pos != AText.size() || day < 0 || month < 0 || year < 0) return std::nullopt;
    if (twelveHour && pm >= 0) {
        if (hour < 1 || hour > 12) return std::nullopt;
        // Converts to the 24-hour clock: 12 AM gives 0, 12 PM gives 12, 3 PM gives 15. Without an
        // AM/PM field the hour is kept as read.
        hour = hour % 12 + (pm == 1 ? 12 : 0);
    }
    // E.g. "25" read as 1925 becomes 2025, while "45" stays 1945.
    if (FTwoDigitYear && year < 1930) year += 100;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, ms);
    // QDate and QTime reject impossible values such as 31 February or minute 75, so such texts go
    // no further here.
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    return importer::JoinDateTime(date, time);
}

std::optional<double> DateKeyReader::operator()(const QString& AText) const {
    if (FUsable) {
        // Only the pattern match works on the trimmed text; the fallback receives AText unchanged.
        const QStringView text = QStringView(AText).trimmed();
        if (auto value = Match(FDateOnly, text)) return value;
        if (auto value = Match(FDateTime, text)) return value;
    }
    return FFallback ? FFallback(AText) : std::nullopt;
}

DateReader MakeDateReader(const importer::DisplayFormat& AFormat, const QLocale& ALocale) {
    // The table locale's own reader serves as the fast reader's fallback and as the whole answer
    // for other formats.
    DateReader dates = AFormat.TableLocale().ReadDateTime;
    if (const auto* locale = dynamic_cast<const importer::LocaleFormat*>(&AFormat)) {
        return DateKeyReader(ALocale, locale->ShortDateFormat(), locale->LongTimeFormat(),
                             std::move(dates));
    }
    return dates;
}

}  // namespace korvane::app
