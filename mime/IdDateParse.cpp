/*
 * Turns a Date header into a day-count date-time in the local zone. The trimmed text is tried as
 * the ISO form and, only when that form does not apply, as the mail form; either one leaves the
 * unread rest, which ZoneOffsetFromText reads as a numeric offset or a zone name. The written time
 * minus that offset is UTC, and the local zone's offset at that instant is then added. Invalid
 * values raise ParseFailure inside the parse; the public entry points catch it and return false or
 * 0. Month and zone names are folded into hash lookups once, and the zone override is shared under
 * a mutex.
 */
#include "mime/IdDateParse.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>

namespace korvane::mime {

namespace {

// Raised inside the parse for anything that makes it fail; never leaves this unit.
struct ParseFailure {};

constexpr double kMsPerDay = 86400000.0;
// Day number of 1970-01-01 counted from 1899-12-30.
constexpr double kUnixEpochDays = 25569.0;
// Julian day of 1899-12-30, day 0 of a date-time.
constexpr qint64 kJulianDayOfDayZero = 2415019;

// The order fixes WeekdayNumber's result: index plus one, so SUN is 1 and SAT is 7.
constexpr const char16_t* kWeekdayNames[7] = {u"SUN", u"MON", u"TUE", u"WED",
                                              u"THU", u"FRI", u"SAT"};

// Searched row by row, each from January to December; an empty cell holds no name.
constexpr const char16_t* kMonthNameTable[15][12] = {
    {u"JAN", u"FEB", u"MAR", u"APR", u"MAY", u"JUN", u"JUL", u"AUG", u"SEP", u"OCT", u"NOV",
     u"DEC"},
    {u"JANUARY", u"FEBRUARY", u"MARCH", u"APRIL", u"", u"JUNE", u"JULY", u"AUGUST", u"SEPTEMBER",
     u"OCTOBER", u"NOVEMBER", u"DECEMBER"},
    {u"", u"", u"", u"", u"", u"", u"", u"", u"SEPT", u"", u"", u""},
    {u"JÄN", u"", u"MRZ", u"", u"MAI", u"JUNI", u"JULI", u"", u"", u"OKT", u"", u"DEZ"},
    {u"JANUAR", u"FEBRUAR", u"MÄRZ", u"", u"MAI", u"", u"", u"", u"", u"OKTOBER", u"", u"DEZEMBER"},
    {u"ENO", u"FBRO", u"MZO", u"ABR", u"", u"", u"", u"AGTO", u"SBRE", u"OBRE", u"NBRE", u"DBRE"},
    {u"ENERO", u"FBRERO", u"MARZO", u"ABRIL", u"MAYO", u"JUNIO", u"JULIO", u"AGOSTO", u"SEPTIEMBRE",
     u"OCTUBRE", u"NOVIEMBRE", u"DICIEMBRE"},
    {u"", u"", u"", u"AB", u"", u"", u"", u"", u"SET", u"", u"", u"DIC"},
    {u"", u"", u"MRT", u"", u"", u"", u"", u"", u"", u"", u"", u""},
    {u"JANUARI", u"FEBRUARI", u"MAART", u"", u"MEI", u"", u"", u"AUGUSTUS", u"", u"", u"", u""},
    {u"JANV", u"FÉV", u"", u"AVR", u"", u"", u"JUIL", u"AOÛ", u"", u"", u"", u"DÉC"},
    {u"JANVIER", u"FÉVRIER", u"MARS", u"AVRIL", u"", u"JUIN", u"JUILLET", u"AOÛT", u"SEPTEMBRE",
     u"OCTOBRE", u"NOVEMBRE", u"DÉCEMBRE"},
    {u"", u"FÉVR", u"", u"", u"", u"", u"JUI", u"", u"", u"", u"", u""},
    {u"", u"", u"", u"", u"", u"", u"", u"AVG", u"", u"", u"", u""},
    {u"", u"", u"MAREC", u"", u"MAJ", u"JUNJI", u"JULIJ", u"AVGUST", u"", u"", u"", u""},
};

// The offset is kept as text in the +hhmm form so that ZoneOffsetFromText reads a named zone
// exactly as it reads a written offset.
struct ZoneName {
    const char16_t* name;
    const char16_t* offset;
};

// The first row of a name wins. For EST, EDT, CST and CDT the values internet mail defines come
// first; the other regions' rows for those names are never reached.
constexpr ZoneName kZoneNameTable[] = {
    {u"A", u"+0100"},     {u"ACDT", u"+1030"},  {u"ACST", u"+0930"},  {u"ACT", u"+0800"},
    {u"ADT", u"-0300"},   {u"AEDT", u"+1100"},  {u"AEST", u"+1000"},  {u"AFT", u"+0430"},
    {u"AKDT", u"-0800"},  {u"AKST", u"-0900"},  {u"AMST", u"-0300"},  {u"AMST", u"+0500"},
    {u"AMT", u"-0400"},   {u"AMT", u"+0400"},   {u"ART", u"-0300"},   {u"AST", u"-0400"},
    {u"AST", u"+0300"},   {u"AWDT", u"+0900"},  {u"AWST", u"+0800"},  {u"AZOST", u"-0100"},
    {u"AZT", u"+0400"},   {u"B", u"+0200"},     {u"BDT", u"+0800"},   {u"BIOT", u"+0600"},
    {u"BIT", u"-1200"},   {u"BOT", u"-0400"},   {u"BRT", u"-0300"},   {u"BST", u"+0100"},
    {u"BST", u"+0600"},   {u"BTT", u"+0600"},   {u"C", u"+0300"},     {u"CAT", u"+0200"},
    {u"CCT", u"+0630"},   {u"CDT", u"-0500"},   {u"CDT", u"+1030"},   {u"CEDT", u"+0200"},
    {u"CEST", u"+0200"},  {u"CET", u"+0100"},   {u"CHADT", u"+1345"}, {u"CHAST", u"+1245"},
    {u"CHOT", u"+0800"},  {u"ChST", u"+1000"},  {u"CHUT", u"+1000"},  {u"CIST", u"-0800"},
    {u"CIT", u"+0800"},   {u"CKT", u"-1000"},   {u"CLST", u"-0300"},  {u"CLT", u"-0400"},
    {u"COST", u"-0400"},  {u"COT", u"-0500"},   {u"CST", u"-0600"},   {u"CST", u"+1030"},
    {u"CST", u"+0930"},   {u"CST", u"+0800"},   {u"CST", u"-0500"},   {u"CT", u"+0800"},
    {u"CVT", u"-0100"},   {u"CWST", u"+0845"},  {u"CXT", u"+0700"},   {u"D", u"+0400"},
    {u"DAVT", u"+0700"},  {u"DDUT", u"+1000"},  {u"DFT", u"+0100"},   {u"E", u"+0500"},
    {u"EASST", u"-0500"}, {u"EAST", u"-0600"},  {u"EAT", u"+0300"},   {u"ECT", u"-0400"},
    {u"ECT", u"-0500"},   {u"EDT", u"-0400"},   {u"EDT", u"+1100"},   {u"EEDT", u"+0300"},
    {u"EEST", u"+0300"},  {u"EET", u"+0200"},   {u"EGST", u"+0000"},  {u"EGT", u"-0100"},
    {u"EIT", u"+0900"},   {u"EST", u"-0500"},   {u"EST", u"+1100"},   {u"EST", u"+1000"},
    {u"F", u"+0600"},     {u"FET", u"+0300"},   {u"FJT", u"+1200"},   {u"FKST", u"-0300"},
    {u"FKST", u"-0300"},  {u"FKT", u"-0400"},   {u"FNT", u"-0200"},   {u"G", u"+0700"},
    {u"GALT", u"-0600"},  {u"GAMT", u"-0900"},  {u"GET", u"+0400"},   {u"GFT", u"-0300"},
    {u"GILT", u"+1200"},  {u"GIT", u"-0900"},   {u"GMT", u"+0000"},   {u"GST", u"-0200"},
    {u"GST", u"+0400"},   {u"GYT", u"-0400"},   {u"H", u"+0800"},     {u"HAA", u"-0300"},
    {u"HAC", u"-0500"},   {u"HADT", u"-0900"},  {u"HAE", u"-0400"},   {u"HAEC", u"+0200"},
    {u"HAP", u"-0700"},   {u"HAR", u"-0600"},   {u"HAST", u"-1000"},  {u"HAT", u"-0230"},
    {u"HAY", u"-0800"},   {u"HKT", u"+0800"},   {u"HMT", u"+0500"},   {u"HNA", u"-0400"},
    {u"HNC", u"-0600"},   {u"HNE", u"-0500"},   {u"HNP", u"-0800"},   {u"HNR", u"-0700"},
    {u"HNT", u"-0330"},   {u"HNY", u"-0900"},   {u"HOVT", u"+0700"},  {u"HST", u"-1000"},
    {u"I", u"+0900"},     {u"ICT", u"+0700"},   {u"IDT", u"+0300"},   {u"IOT", u"+0300"},
    {u"IRDT", u"+0430"},  {u"IRKT", u"+0900"},  {u"IRST", u"+0330"},  {u"IST", u"+0100"},
    {u"IST", u"+0530"},   {u"IST", u"+0200"},   {u"JST", u"+0900"},   {u"K", u"+1000"},
    {u"KGT", u"+0600"},   {u"KOST", u"+1100"},  {u"KRAT", u"+0700"},  {u"KST", u"+0900"},
    {u"L", u"+1100"},     {u"LHST", u"+1030"},  {u"LHST", u"+1100"},  {u"LINT", u"+1400"},
    {u"M", u"+1200"},     {u"MAGT", u"+1200"},  {u"MART", u"-0930"},  {u"MAWT", u"+0500"},
    {u"MDT", u"-0600"},   {u"MEHSZ", u"+0300"}, {u"MEST", u"+0200"},  {u"MESZ", u"+0200"},
    {u"MET", u"+0100"},   {u"MEZ", u"+0100"},   {u"MHT", u"+1200"},   {u"MIST", u"+1100"},
    {u"MIT", u"-0930"},   {u"MMT", u"+0630"},   {u"MSD", u"+0400"},   {u"MSK", u"+0300"},
    {u"MST", u"-0700"},   {u"MST", u"+0800"},   {u"MST", u"+0630"},   {u"MUT", u"+0400"},
    {u"MVT", u"+0500"},   {u"MYT", u"+0800"},   {u"N", u"-0100"},     {u"NCT", u"+1100"},
    {u"NDT", u"-0230"},   {u"NFT", u"+1130"},   {u"NPT", u"+0545"},   {u"NST", u"-0330"},
    {u"NT", u"-0330"},    {u"NUT", u"-1100"},   {u"NZDT", u"+1300"},  {u"NZST", u"+1200"},
    {u"O", u"-0200"},     {u"OMST", u"+0700"},  {u"ORAT", u"+0500"},  {u"P", u"-0300"},
    {u"PDT", u"-0700"},   {u"PET", u"-0500"},   {u"PETT", u"+1200"},  {u"PGT", u"+1000"},
    {u"PHOT", u"+1300"},  {u"PKT", u"+0500"},   {u"PMDT", u"-0200"},  {u"PMST", u"-0300"},
    {u"PONT", u"+1100"},  {u"PST", u"-0800"},   {u"PST", u"+0800"},   {u"PYST", u"-0300"},
    {u"PYT", u"-0400"},   {u"Q", u"-0400"},     {u"R", u"-0500"},     {u"RET", u"+0400"},
    {u"ROTT", u"-0300"},  {u"S", u"-0600"},     {u"SAKT", u"+1100"},  {u"SAMT", u"+0400"},
    {u"SAST", u"+0200"},  {u"SBT", u"+1100"},   {u"SCT", u"+0400"},   {u"SGT", u"+0800"},
    {u"SLST", u"+0530"},  {u"SRT", u"-0300"},   {u"SST", u"-1100"},   {u"SST", u"+0800"},
    {u"SYOT", u"+0300"},  {u"T", u"-0700"},     {u"TAHT", u"-1000"},  {u"THA", u"+0700"},
    {u"TFT", u"+0500"},   {u"TJT", u"+0500"},   {u"TKT", u"+1300"},   {u"TLT", u"+0900"},
    {u"TMT", u"+0500"},   {u"TOT", u"+1300"},   {u"TVT", u"+1200"},   {u"U", u"-0800"},
    {u"UCT", u"+0000"},   {u"ULAT", u"+0800"},  {u"UT", u"+0000"},    {u"UTC", u"+0000"},
    {u"UYST", u"-0200"},  {u"UYT", u"-0300"},   {u"UZT", u"+0500"},   {u"V", u"-0900"},
    {u"VET", u"-0430"},   {u"VLAT", u"+1000"},  {u"VOLT", u"+0400"},  {u"VOST", u"+0600"},
    {u"VUT", u"+1100"},   {u"W", u"-1000"},     {u"WAKT", u"+1200"},  {u"WAST", u"+0200"},
    {u"WAT", u"+0100"},   {u"WDT", u"+0900"},   {u"WEDT", u"+0100"},  {u"WEST", u"+0100"},
    {u"WET", u"+0000"},   {u"WIT", u"+0700"},   {u"WST", u"+0900"},   {u"WST", u"+0800"},
    {u"X", u"-1100"},     {u"Y", u"-1200"},     {u"YAKT", u"+1000"},  {u"YEKT", u"+0600"},
    {u"Z", u"+0000"},
};
// Fails the build when a row is added or dropped without updating the count.
static_assert(std::size(kZoneNameTable) == 245);

// Case folding makes the lookup keys ignore case, accented capitals included, so "jän" and "JÄN"
// give the same key.
QString Fold(QStringView AText) { return AText.toString().toCaseFolded(); }

// Folded month name -> month of its first occurrence in the table; built once.
const QHash<QString, int>& MonthsByName() {
    // The static local is initialized once, on first call; C++ makes that initialization
    // thread-safe, so concurrent first calls build it only once.
    static const QHash<QString, int> months = [] {
        QHash<QString, int> result;
        for (const auto& row : kMonthNameTable) {
            for (int m = 0; m < 12; ++m) {
                const QString name = QString::fromUtf16(row[m]);
                // Skipping empty cells keeps the empty string out of the keys.
                if (name.isEmpty()) continue;
                const QString key = Fold(name);
                // A later duplicate never replaces the first entry; "MAI" occurs in two rows, both
                // as month 5.
                if (!result.contains(key)) result.insert(key, m + 1);
            }
        }
        return result;
    }();
    return months;
}

// Folded zone name -> offset text of its first row; built once.
const QHash<QString, QString>& ZonesByName() {
    static const QHash<QString, QString> zones = [] {
        QHash<QString, QString> result;
        for (const ZoneName& zone : kZoneNameTable) {
            const QString key = Fold(QString::fromUtf16(zone.name));
            // Only the first row of a repeated name is kept: "CST" maps to -0600, and its later
            // rows (+1030, +0930 and others) are ignored.
            if (!result.contains(key)) result.insert(key, QString::fromUtf16(zone.offset));
        }
        return result;
    }();
    return zones;
}

bool IsAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Trimming removes every character up to U+0020.
QString TrimLeft(const QString& AText) {
    qsizetype i = 0;
    while (i < AText.size() && AText[i].unicode() <= 0x20) ++i;
    return AText.mid(i);
}

QString TrimRight(const QString& AText) {
    qsizetype n = AText.size();
    while (n > 0 && AText[n - 1].unicode() <= 0x20) --n;
    return AText.left(n);
}

QString Trim(const QString& AText) { return TrimLeft(TrimRight(AText)); }

// The text before the first ADelimiter, removed from AText together with the delimiter; all of
// AText (left empty) when the delimiter does not occur.
QString CutAt(QString& AText, QStringView ADelimiter) {
    // Example: for "12 Jan 2020" and " ", it returns "12" and leaves "Jan 2020".
    const qsizetype i = AText.indexOf(ADelimiter);
    if (i < 0) {
        QString all;
        // The swap hands back the whole text and leaves AText empty in one step.
        all.swap(AText);
        return all;
    }
    QString head = AText.left(i);
    AText.remove(0, i + ADelimiter.size());
    return head;
}

// This works like CutAt but leaves AText untouched, so the caller can test a token before
// consuming it.
QString PeekAt(const QString& AText, QStringView ADelimiter) {
    const qsizetype i = AText.indexOf(ADelimiter);
    return i < 0 ? AText : AText.left(i);
}

// An optional sign and decimal digits, after trimming; nothing else is an integer.
std::optional<int> ReadInt(const QString& AText) {
    const QString t = Trim(AText);
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) {
        negative = t[i] == u'-';
        ++i;
    }
    // A lone sign or an empty text is no integer.
    if (i >= t.size()) return std::nullopt;
    qint64 value = 0;
    for (; i < t.size(); ++i) {
        if (!IsAsciiDigit(t[i])) return std::nullopt;
        value = value * 10 + (t[i].unicode() - u'0');
        // The value is kept in 64 bits so this check runs before int could overflow; -2147483648
        // is refused because its magnitude exceeds the int maximum.
        if (value > std::numeric_limits<int>::max()) return std::nullopt;
    }
    return int(negative ? -value : value);
}

// Example: "" or "x" gives ADefault, and " 07 " gives 7.
int IntOr(const QString& AText, int ADefault) { return ReadInt(AText).value_or(ADefault); }

int IntOrFail(const QString& AText) {
    const std::optional<int> value = ReadInt(AText);
    if (!value) throw ParseFailure();
    return *value;
}

double EncodeDate(int AYear, int AMonth, int ADay) {
    // The year range is checked here; QDate then refuses days past the month's end, such as
    // February 30.
    if (AYear < 1 || AYear > 9999 || AMonth < 1 || AMonth > 12 || ADay < 1) throw ParseFailure();
    const QDate date(AYear, AMonth, ADay);  // proleptic Gregorian
    if (!date.isValid()) throw ParseFailure();
    // Example: 1970-01-01 has Julian day 2440588, and 2440588 - 2415019 = 25569, the value of
    // kUnixEpochDays.
    return double(date.toJulianDay() - kJulianDayOfDayZero);
}

double EncodeTime(int AHour, int AMinute, int ASecond, int AMillisecond) {
    // A second of 60 is refused, so a leap second fails the parse.
    if (AHour < 0 || AHour >= 24 || AMinute < 0 || AMinute >= 60 || ASecond < 0 || ASecond >= 60 ||
        AMillisecond < 0 || AMillisecond >= 1000) {
        throw ParseFailure();
    }
    // Example: 12:00:00.000 is 43,200,000 ms, and 43,200,000 / 86,400,000 = 0.5.
    return ((AHour * 60 + AMinute) * 60 + ASecond) * 1000.0 / kMsPerDay + AMillisecond / kMsPerDay;
}

// The ISO form. Returns false when the text is not in that form; raises ParseFailure when it is
// but a value is not valid.
bool ParseIso(QString& AText, double& ADateTime) {
    const QString& t = AText;
    const qsizetype n = t.size();
    // Positions count from 1, as in the form's description.
    auto at = [&](qsizetype p) { return p <= n ? t[p - 1] : QChar(); };
    // Only the characters present are tested: the text may end inside the span.
    auto digits = [&](qsizetype p, qsizetype k) {
        for (qsizetype q = p; q < p + k && q <= n; ++q) {
            if (!IsAsciiDigit(t[q - 1])) return false;
        }
        return true;
    };
    auto intAt = [&](qsizetype p, qsizetype k) { return IntOrFail(t.mid(p - 1, k)); };

    // A text made only of fewer than four digits passes this test, and intAt then reads what is
    // there: "99" alone is year 99.
    if (!digits(1, 4)) return false;
    const int year = intAt(1, 4);
    int month = 1, day = 1, hour = 0, minute = 0, second = 0, millisecond = 0;
    qsizetype p = 5;
    if (n >= 5) {
        // Each step reads further only when the text reaches that far. A short field passes too:
        // "2020-1" gives month 1, because only the characters present are tested.
        if (at(5) != u'-' || !digits(6, 2)) return false;
        month = intAt(6, 2);
        p = 8;
        if (n >= 8) {
            if (at(8) != u'-' || !digits(9, 2)) return false;
            day = intAt(9, 2);
            p = 11;
            if (n >= 11) {
                // at() returns a null QChar past the end, so a missing ":" also fails the test.
                if (at(11) != u'T' || !digits(12, 2) || at(14) != u':') return false;
                hour = intAt(12, 2);
                if (!digits(15, 2)) return false;
                minute = intAt(15, 2);
                if (n < 17) return false;  // a time needs text after it
                p = 17;
                // Seconds are optional. Without them, the text from position 17 on is left as the
                // zone.
                if (at(17) == u':') {
                    if (!digits(18, 2)) return false;
                    second = intAt(18, 2);
                    if (n < 20) return false;
                    p = 20;
                    if (at(20) == u'.') {
                        qsizetype q = 21;
                        while (q <= n && IsAsciiDigit(at(q))) ++q;
                        // Digits running to the end leave no room for a zone, so this is not the
                        // form.
                        if (q > n) return false;
                        // The digits are a whole number of milliseconds: ".5" is 5 ms.
                        millisecond = intAt(21, q - 21);
                        p = q;
                    }
                }
            }
        }
    }
    // Example: "2020-01-02T03:04:05Z" reaches p = 20, because the 'Z' there is not '.', and leaves
    // "Z" in AText for the zone.
    ADateTime = EncodeDate(year, month, day) + EncodeTime(hour, minute, second, millisecond);
    AText = t.mid(p - 1);
    return true;
}

// The mail form, after the ISO form did not apply. Raises ParseFailure.
double ParseMailForm(QString& text) {
    // Weekday, with or without a blank after its comma.
    if (WeekdayNumber(text.left(3)) != 0) {
        // Example: "Tue,12 Jan" becomes "Tue, 12 Jan", so the cut at the blank below removes
        // "Tue," and nothing more.
        if (text.size() >= 4 && text[3] == u',' && (text.size() < 5 || text[4] != u' ')) {
            text.insert(4, u' ');
        }
        CutAt(text, u" ");
        text = TrimLeft(text);
    }

    // Day and month are split by "-" when a dash comes before the first blank (and is not the
    // first character), by a blank otherwise.
    const qsizetype dash = text.indexOf(u'-');
    const qsizetype blank = text.indexOf(u' ');
    // Example: "12-Jan-2020 10:00" has its dash at 2 and its blank at 11, so "-" splits day and
    // month.
    const QStringView d = (dash >= 1 && blank >= 0 && dash < blank) ? u"-" : u" ";
    int day = 0;
    int month = 0;
    // Example: "Jan 12 2020" starts with a month name, so the month is cut first and the day
    // second.
    if (MonthNumber(PeekAt(text, d)) != 0) {
        month = MonthNumber(CutAt(text, d));
        text = TrimLeft(text);
        // An unreadable day counts as 1; an unknown month stays 0, and EncodeDate then fails the
        // parse.
        day = IntOr(CutAt(text, d), 1);
        text = TrimLeft(text);
    } else {
        day = IntOr(CutAt(text, d), 1);
        text = TrimLeft(text);
        month = MonthNumber(CutAt(text, d));
        text = TrimLeft(text);
    }

    // Year; a token that is not a number is the time of the order month, day, time, year.
    QString y = CutAt(text, u" ");
    std::optional<int> year = ReadInt(y);
    if (!year) {
        const QString timeToken = y;
        // Example: "Jan 12 10:00:00 2020" gives y "10:00:00". The next token, "2020", becomes the
        // year, and the time goes back in front of the rest, which leaves "10:00:00".
        y = CutAt(text, u" ");
        text = TrimRight(timeToken + u' ' + text);
        // When the token after the time is not a number either, the whole parse fails.
        year = IntOrFail(y);
    }
    // Expansion goes by the length of the year as written: "20" gives 2020, "99" gives 1999 and
    // "120" gives 2020. Four digits are kept as they stand.
    if (y.size() == 2 && *year >= 0 && *year <= 49) {
        *year += 2000;
    } else if (y.size() == 2 && *year >= 50 && *year <= 99) {
        *year += 1900;
    } else if (y.size() == 3 && *year >= 0) {
        *year += 1900;
    }
    double dt = EncodeDate(*year, month, day);

    // AM and PM are searched case-sensitively anywhere; what follows them is dropped.
    bool morning = false;
    bool afternoon = false;
    if (const qsizetype k = text.indexOf(u"AM"); k >= 0) {
        morning = true;
        text.truncate(k);
    } else if (const qsizetype k2 = text.indexOf(u"PM"); k2 >= 0) {
        afternoon = true;
        text.truncate(k2);
    }

    // Time fields are split by "." when a dot comes before the first blank, by ":" otherwise.
    const qsizetype dot = text.indexOf(u'.');
    const qsizetype blank2 = text.indexOf(u' ');
    // Example: "10.30.00 +0100" has its dot before the blank, so "." separates the fields;
    // "10:30:00 +0100" uses ":".
    const QStringView s = (dot >= 0 && blank2 >= 0 && dot < blank2) ? u"." : u":";
    // Without a separator there is no time, and the text is left whole for the zone.
    if (text.contains(s)) {
        QString t = CutAt(text, u" ");
        int hour = IntOr(CutAt(t, s), 0);
        const int minute = IntOr(CutAt(t, s), 0);
        // Missing fields count as 0, so "10:30" is 10:30:00.
        const int second = IntOr(CutAt(t, u" "), 0);
        text = TrimLeft(text);
        // 12 AM becomes hour 0 and 1 PM becomes 13; 12 PM stays 12.
        if (morning && hour == 12) hour = 0;
        if (afternoon && hour >= 0 && hour < 12) hour += 12;
        // An hour still out of range, such as 13 PM giving 25, fails the parse here.
        dt += EncodeTime(hour, minute, second, 0);
    }
    text = TrimLeft(text);
    return dt;
}

// The zone set by SetLocalTimeZone. Messages are decoded on several threads at once: the zone is
// read and set under a lock, so a setting made while they run is never seen half-made.
struct ZoneSetting {
    std::mutex Mutex;
    std::optional<QTimeZone> Zone;
};

ZoneSetting& ZoneOverride() {
    static ZoneSetting setting;
    return setting;
}

}  // namespace

QTimeZone LocalTimeZone() {
    {
        ZoneSetting& setting = ZoneOverride();
        const std::lock_guard lock(setting.Mutex);
        // The lock is held only while the override is read; the system zone below needs no lock.
        if (setting.Zone) return *setting.Zone;
    }
    static const QTimeZone systemZone = QTimeZone::systemTimeZone();
    return systemZone;
}

void SetLocalTimeZone(const QTimeZone& AZone) {
    ZoneSetting& setting = ZoneOverride();
    const std::lock_guard lock(setting.Mutex);
    // Storing nothing for an invalid zone makes LocalTimeZone fall back to the system zone.
    if (AZone.isValid()) {
        setting.Zone = AZone;
    } else {
        setting.Zone.reset();
    }
}

double DateHeaderToLocalDateTime(const QString& AValue) {
    return DateHeaderToLocalDateTime(AValue, LocalTimeZone());
}

double DateHeaderToLocalDateTime(const QString& AValue, const QTimeZone& ALocalZone) {
    QString text = AValue;
    double written = 0;
    // A failed parse returns 0 before any zone is looked at, so only a readable date can raise the
    // time-zone exception.
    if (!ParseDateHeaderText(text, written)) return 0;
    // Example: "Tue, 12 Jan 2021 10:00:00 +0100" is read as 10:00, minus the 1/24 offset, which
    // gives 09:00 UTC.
    const double utc = written - ZoneOffsetFromText(text);
    return utc + LocalUtcOffsetAt(utc, ALocalZone);
}

bool ParseDateHeaderText(QString& AText, double& ADateTime) {
    ADateTime = 0;
    QString text = Trim(AText);
    if (text.isEmpty()) return false;
    try {
        double dt = 0;
        // A ParseFailure raised inside ParseIso (the ISO form with an invalid value) skips the
        // mail form and fails the whole parse.
        if (!ParseIso(text, dt)) dt = ParseMailForm(text);
        ADateTime = dt;
        // AText is written only on success, so a failure leaves the caller's text as it was.
        AText = text;
        return true;
    } catch (const ParseFailure&) {
        return false;
    }
}

bool ParseIsoDateTimeForm(QString& AText, double& ADateTime) {
    ADateTime = 0;
    // Unlike ParseDateHeaderText, this does not trim, so a leading blank makes the ISO test fail.
    QString text = AText;
    try {
        double dt = 0;
        if (!ParseIso(text, dt)) return false;
        ADateTime = dt;
        AText = text;
        return true;
    } catch (const ParseFailure&) {
        return false;
    }
}

double ZoneOffsetFromText(const QString& AText) {
    QString rest = Trim(AText);
    QString z = CutAt(rest, u" ");
    if (z.isEmpty()) return 0;
    if (z[0] == u'+' || z[0] == u'-') {
        // Example: "+01:00" loses its colon to become "+0100", and "+01" gains "00" to become
        // "+0100".
        if (z.size() == 6 && z[3] == u':') {
            z.remove(3, 1);
        } else if (z.size() == 3) {
            z += u"00";
        }
        // Any other length, or a non-digit below, counts as no offset at all.
        if (z.size() != 5) return 0;
        for (qsizetype i = 1; i < 5; ++i) {
            if (!IsAsciiDigit(z[i])) return 0;
        }
    } else {
        // Table values are always five characters, and an unknown name gives "-0000", which reads
        // as 0.
        z = ZoneNameToOffsetText(z);
    }
    const int hours = (z[1].unicode() - u'0') * 10 + (z[2].unicode() - u'0');
    const int minutes = (z[3].unicode() - u'0') * 10 + (z[4].unicode() - u'0');
    // Values beyond a day's hours or an hour's minutes give 0 rather than a wrong offset.
    if (hours > 23 || minutes > 59) return 0;
    // Example: "+0530" gives (5 × 60 + 30) / 1440 = 330 / 1440, about 0.229 of a day.
    const double offset = (hours * 60 + minutes) / 1440.0;
    return z[0] == u'-' ? -offset : offset;
}

QString ZoneNameToOffsetText(const QString& AName) {
    // Folding the name makes "est" find the "EST" row, and so -0500.
    return ZonesByName().value(Fold(AName), QStringLiteral("-0000"));
}

double LocalUtcOffsetAt(double AUtcDateTime, const QTimeZone& ALocalZone) {
    if (!ALocalZone.isValid()) throw EIdFailedToRetreiveTimeZoneInfo();
    // Moves the day count to Unix milliseconds: 25569.5 gives 0.5 × 86,400,000 = 43,200,000 ms,
    // which is 1970-01-01 12:00 UTC.
    const auto ms = qint64(std::llround((AUtcDateTime - kUnixEpochDays) * kMsPerDay));
    const QDateTime instant = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    // offsetFromUtc is in seconds, so 3600 becomes 1/24 of a day.
    return ALocalZone.offsetFromUtc(instant) / 86400.0;
}

double CurrentLocalUtcOffset() {
    // The Unix milliseconds now are turned into a day count from 1899-12-30 by adding 25569 days.
    const double now = kUnixEpochDays + QDateTime::currentMSecsSinceEpoch() / kMsPerDay;
    return LocalUtcOffsetAt(now, LocalTimeZone());
}

int WeekdayNumber(const QString& AText) {
    for (int i = 0; i < 7; ++i) {
        // The whole text must match, so callers pass only the first three characters.
        if (AText.compare(QStringView(kWeekdayNames[i]), Qt::CaseInsensitive) == 0) return i + 1;
    }
    return 0;
}

int MonthNumber(const QString& AText) {
    if (AText.isEmpty()) return 0;
    // The text is folded like the table keys; a name not in the table gives 0.
    return MonthsByName().value(Fold(AText), 0);
}

}  // namespace korvane::mime
