/*
 * Tests the mail Date header reader with a table of good values, a table of values that must read
 * as no date, random pieces and real daylight-saving zones. Every result is days since 1899-12-30
 * built by At, and unless a test passes another zone it is read in a fixed UTC-03:00 zone, so each
 * expected value is the UTC instant moved three hours back. The lower-level readers are tested on
 * their own, including what they leave in the text they consume. One test changes the process-wide
 * local zone and then sets the system zone again.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDate>
#include <QString>
#include <QTimeZone>
#include <cmath>
#include <ostream>
#include <random>
#include <string>

#include "mime/IdDateParse.h"

using namespace korvane::mime;
using testing::StrEq;
using testing::ThrowsMessage;

namespace {

// A date-time as days since 1899-12-30 00:00.
double At(int AYear, int AMonth, int ADay, int AHour = 0, int AMinute = 0, int ASecond = 0,
          int AMillisecond = 0) {
    // 2415019 is the Julian day number of 1899-12-30, so that date gives 0 days and 1900-01-01
    // gives 2.
    const double days = double(QDate(AYear, AMonth, ADay).toJulianDay() - 2415019);
    // Time of day is counted in milliseconds and divided by the 86400000 in a day; for example
    // 7:00 adds 25200000 / 86400000 = 0.291666..., so At(2018, 1, 1, 7) is the whole day count
    // plus that fraction.
    return days + (((AHour * 60 + AMinute) * 60 + ASecond) * 1000 + AMillisecond) / 86400000.0;
}

// One hour as a fraction of a day, the unit that zone offsets and CurrentLocalUtcOffset are
// compared in.
constexpr double kOneHour = 1.0 / 24;
// Well under a millisecond (1 / 86400000 of a day).
constexpr double kTolerance = 1e-9;

// The zone the table of cases is written for: three hours behind UTC, no daylight saving time.
QTimeZone FixedMinusThree() { return QTimeZone(-3 * 3600); }

// Test strings are written as UTF-8 bytes, so rows with non-ASCII month names reach the parser as
// characters and not as single bytes.
QString Text(const char* AUtf8) { return QString::fromUtf8(AUtf8); }

// One row of the main table; expected is 0 where the value must be read as no date at all.
struct DateCase {
    const char* name;
    const char* value;  // UTF-8
    double expected;    // local date-time in UTC-03:00
};

// Lets gtest print a row by its name instead of dumping the struct's bytes when an expectation
// fails.
void PrintTo(const DateCase& ACase, std::ostream* AOut) { *AOut << ACase.name; }

// Worked example: +0100 at 10:00 is 09:00 UTC, so 06:00 in UTC-03:00, and a missing or unknown
// zone counts as UTC, giving 07:00. Two-digit years up to 49 land in the 2000s and from 50 in the
// 1900s, while the three-digit 118 gives 2018. A value of bare digits is the year of an ISO date,
// so 7 is midnight UTC on 1 January of year 7, which is 21:00 on the day before in local time.
const DateCase kDateCases[] = {
    {"UsualForm", "Mon, 1 Jan 2018 10:00:00 +0000", At(2018, 1, 1, 7)},
    {"OnlyTheFirstWordOfTheZoneCounts", "Mon, 01 Jan 2018 10:00:00 -0500 (EST)",
     At(2018, 1, 1, 12)},
    {"NoWeekday", "1 Jan 2018 10:00:00 +0100", At(2018, 1, 1, 6)},
    {"NoBlankAfterTheWeekdayComma", "Mon,1 Jan 2018 10:00:00 +0000", At(2018, 1, 1, 7)},
    {"TwoDigitYearUpTo49", "Mon, 1 Jan 18 10:00:00 GMT", At(2018, 1, 1, 7)},
    {"TwoDigitYearFrom50", "Mon, 1 Jan 50 10:00:00 GMT", At(1950, 1, 1, 7)},
    {"ThreeDigitYear", "Mon, 1 Jan 118 10:00:00 GMT", At(2018, 1, 1, 7)},
    {"NoSeconds", "Mon, 1 Jan 2018 10:00 +0000", At(2018, 1, 1, 7)},
    {"NoZoneCountsAsUtc", "Mon, 1 Jan 2018 10:00:00", At(2018, 1, 1, 7)},
    {"MonthFirstAndTimeBeforeTheYear", "Mon Jan  1 10:00:00 2018", At(2018, 1, 1, 7)},
    {"DashesBetweenTheDateFields", "1-Jan-2018 10:00:00 +0000", At(2018, 1, 1, 7)},
    {"DottedTime", "Mon, 1 Jan 2018 10.30.00 +0000", At(2018, 1, 1, 7, 30)},
    {"DotBeforeTheFirstBlankSeparatesTheTime", "Mon, 1 Jan 2018 10:00:00.12 +0000",
     At(2017, 12, 31, 21, 12)},
    // Internet mail's values for the US zone names.
    {"EstIsFiveHoursBehindUtc", "Mon, 1 Jan 2018 10:00:00 EST", At(2018, 1, 1, 12)},
    {"EdtIsFourHoursBehindUtc", "Mon, 1 Jan 2018 10:00:00 EDT", At(2018, 1, 1, 11)},
    {"CstIsSixHoursBehindUtc", "Mon, 1 Jan 2018 10:00:00 CST", At(2018, 1, 1, 13)},
    {"CdtIsFiveHoursBehindUtc", "Mon, 1 Jan 2018 10:00:00 CDT", At(2018, 1, 1, 12)},
    {"ZoneNameNotInTheTableCountsAsUtc", "Mon, 1 Jan 2018 10:00:00 XYZ", At(2018, 1, 1, 7)},
    {"ColonInTheOffset", "Mon, 1 Jan 2018 10:00:00 +05:30", At(2018, 1, 1, 1, 30)},
    {"ZoneAfterPmIsDropped", "1 Jan 2018 10:00 PM +0100", At(2018, 1, 1, 19)},
    {"TwelveAmIsHourZero", "1 Jan 2018 12:30 AM", At(2017, 12, 31, 21, 30)},
    {"TwelvePmStaysNoon", "1 Jan 2018 12:00 PM", At(2018, 1, 1, 9)},
    {"MonthNameFromAnotherLanguage", "1 Janvier 2018 10:00:00 +0000", At(2018, 1, 1, 7)},
    {"AccentedMonthNameInAnyCase", "1 märz 2018 10:00:00 +0000", At(2018, 3, 1, 7)},
    {"NamesIgnoreCase", "mon, 1 jan 2018 10:00:00 gmt", At(2018, 1, 1, 7)},
    {"DayWithItsCommaIsNotAnIntegerAndBecomesOne", "January 15, 2018 10:00:00 +0000",
     At(2018, 1, 1, 7)},
    {"TwoBlanksAfterTheYearLoseTimeAndZone", "Mon, 1 Jan 2018  10:00:00 +0000",
     At(2017, 12, 31, 21)},
    {"LeapDay", "Thu, 29 Feb 2024 10:00:00 +0000", At(2024, 2, 29, 7)},
    {"IsoForm", "2018-01-01T10:00:00Z", At(2018, 1, 1, 7)},
    {"IsoFormWithOffset", "2018-01-01T10:00:00+02:00", At(2018, 1, 1, 5)},
    {"IsoFormWithMillisecondsAndOffset", "2018-01-01T10:00:00.250+02:00",
     At(2018, 1, 1, 5, 0, 0, 250)},
    {"IsoFractionDigitsAreWholeMilliseconds", "2018-01-01T10:00:00.5Z", At(2018, 1, 1, 7, 0, 0, 5)},
    {"IsoFormWithoutSeconds", "2018-01-01T10:00Z", At(2018, 1, 1, 7)},
    {"IsoDateOnlyIsUtcMidnight", "2018-01-01", At(2017, 12, 31, 21)},
    {"DigitsOnlyAreTheYearOfAnIsoDate", "7", At(6, 12, 31, 21)},
    {"IsoTimeWithNothingAfterItReadsAsNeitherForm", "2018-01-01T10:00:00", 0},
    {"InvalidDay", "Mon, 31 Feb 2018 10:00:00 +0000", 0},
    {"NoLeapDayInACenturyYear", "Mon, 29 Feb 2100 10:00:00 +0000", 0},
    {"InvalidHour", "Mon, 1 Jan 2018 25:00:00 +0000", 0},
    {"Empty", "", 0},
    {"BlanksOnly", "   \t ", 0},
};

// Parameterised fixture: each row of kDateCases becomes its own test, named after the row.
class DateHeaderCases : public testing::TestWithParam<DateCase> {};

// kTolerance absorbs rounding in the day fraction but still tells apart results one millisecond
// apart, since a millisecond is about 1.16e-8 of a day.
TEST_P(DateHeaderCases, GiveTheLocalDateTime) {
    const DateCase& row = GetParam();
    EXPECT_NEAR(DateHeaderToLocalDateTime(Text(row.value), FixedMinusThree()), row.expected,
                kTolerance);
}

// The third argument names each generated test after its row. gtest accepts only letters, digits
// and underscores in these names and rejects repeats, so every row name keeps to that.
INSTANTIATE_TEST_SUITE_P(Table, DateHeaderCases, testing::ValuesIn(kDateCases),
                         [](const testing::TestParamInfo<DateCase>& AInfo) {
                             return std::string(AInfo.param.name);
                         });

// A value that must give 0; unlike DateCase it carries no expected number.
struct MalformedCase {
    const char* name;
    const char* value;
};

void PrintTo(const MalformedCase& ACase, std::ostream* AOut) { *AOut << ACase.name; }

// Values that read as no date at all: each gives 0 and raises nothing.
const MalformedCase kMalformedCases[] = {
    {"NoDateAtAll", "garbage"},
    {"WeekdayOnly", "Mon,"},
    {"UnknownMonthName", "Mon, 1 Foo 2018 10:00:00 +0000"},
    {"MissingYear", "Mon, 1 Jan"},
    {"DayZero", "Mon, 0 Jan 2018 10:00:00 +0000"},
    {"YearAbove9999", "Mon, 1 Jan 99999 10:00:00 +0000"},
    {"NegativeYear", "Mon, 1 Jan -5 10:00:00 +0000"},
    {"MinuteAbove59", "Mon, 1 Jan 2018 10:61:00 +0000"},
    {"NegativeHour", "Mon, 1 Jan 2018 -1:00:00 +0000"},
    {"NegativeHourWithPm", "1 Jan 2018 -1:00 PM"},
    {"IsoMonth13", "2018-13-01"},
    {"IsoMillisecondsAbove999", "2018-01-01T10:00:00.1234Z"},
    {"IsoDotWithoutDigits", "2018-01-01T10:00:00.Z"},
    {"IsoDotAtTheEnd", "2018-01-01T10:00:00."},
    {"IsoDashAtTheEnd", "2018-"},
    {"ControlAndHighBytes", "\x01\x02\xC3\xBF\x7F"},
};

class MalformedDates : public testing::TestWithParam<MalformedCase> {};

// result starts at -1, so a call that throws and never assigns it also fails the check for 0.
TEST_P(MalformedDates, ReadAsZero) {
    const MalformedCase& row = GetParam();
    double result = -1;
    EXPECT_NO_THROW(result = DateHeaderToLocalDateTime(Text(row.value), FixedMinusThree()));
    EXPECT_EQ(result, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, MalformedDates, testing::ValuesIn(kMalformedCases),
                         [](const testing::TestParamInfo<MalformedCase>& AInfo) {
                             return std::string(AInfo.param.name);
                         });

// Random values built from the pieces dates are made of: none may raise, and every result is a
// finite date-time.
TEST(DateHeaderToLocalDateTime, NeverRaisesOnRandomPieces) {
    // The pieces are fragments of real date text plus blanks, signs, brackets, a non-ASCII
    // character, an empty piece and a stray letter, so joining them gives both near-valid and
    // broken shapes.
    const char* pieces[] = {"Mon",      ",",          " ",        "  ",     "-",   ":",   ".",
                            "1",        "12",         "31",       "2018",   "99",  "Jan", "März",
                            "AM",       "PM",         "+0000",    "-05:30", "+05", "GMT", "EST",
                            "T",        "Z",          "(",        ")",      "\t",  "0",   "-1",
                            "\xC3\xBF", "2018-01-01", "10:00:00", "",       "x"};
    // A fixed seed makes the 20000 generated values the same on every run, so a failure can be
    // reproduced from the printed value.
    std::mt19937 rng(2018);
    for (int i = 0; i < 20000; ++i) {
        QString value;
        // Each value has zero to nine pieces; zero pieces give the empty string.
        const int count = int(rng() % 10);
        for (int k = 0; k < count; ++k) {
            value += Text(pieces[rng() % std::size(pieces)]);
        }
        double result = 0;
        // The value is streamed into a failure message, so the input that broke the reader can be
        // seen.
        EXPECT_NO_THROW(result = DateHeaderToLocalDateTime(value, FixedMinusThree()))
            << value.toStdString();
        // Even a rejected value must come back as a number, 0 for no date, and never as NaN or
        // infinity.
        EXPECT_TRUE(std::isfinite(result)) << value.toStdString();
    }
}

// Uses a real zone with daylight saving time, where January is UTC-05:00 and July UTC-04:00, so
// 12:00 UTC becomes 07:00 and 08:00 local time.
TEST(DateHeaderToLocalDateTime, EachDateGetsTheDaylightSavingOffsetOfItsOwnInstant) {
    const QTimeZone newYork("America/New_York");
    // The test is skipped, not failed, when the system's zone database has no entry for this id.
    if (!newYork.isValid()) GTEST_SKIP() << "no time zone data for America/New_York";
    EXPECT_NEAR(DateHeaderToLocalDateTime(Text("Mon, 1 Jan 2018 12:00:00 +0000"), newYork),
                At(2018, 1, 1, 7), kTolerance);
    EXPECT_NEAR(DateHeaderToLocalDateTime(Text("Sun, 1 Jul 2018 12:00:00 +0000"), newYork),
                At(2018, 7, 1, 8), kTolerance);
    // Either side of the spring change on 11 March 2018, 07:00 UTC.
    EXPECT_NEAR(DateHeaderToLocalDateTime(Text("Sun, 11 Mar 2018 06:59:00 +0000"), newYork),
                At(2018, 3, 11, 1, 59), kTolerance);
    // At 07:00 UTC the offset is already UTC-04:00, so local time jumps from 01:59 to 03:00 and no
    // 02:xx result can occur.
    EXPECT_NEAR(DateHeaderToLocalDateTime(Text("Sun, 11 Mar 2018 07:00:00 +0000"), newYork),
                At(2018, 3, 11, 3, 0), kTolerance);
}

// The one-argument overload reads the zone set by SetLocalTimeZone. That setting is process-wide
// and is seen by every later test in the run.
TEST(DateHeaderToLocalDateTime, UsesTheSettableLocalZone) {
    SetLocalTimeZone(FixedMinusThree());
    EXPECT_NEAR(DateHeaderToLocalDateTime(Text("Mon, 1 Jan 2018 10:00:00 +0000")),
                At(2018, 1, 1, 7), kTolerance);
    // Minus three hours as a fraction of a day is -0.125.
    EXPECT_NEAR(CurrentLocalUtcOffset(), -3 * kOneHour, kTolerance);

    // This reset still runs when the checks above fail, because EXPECT_* does not end the test, so
    // later tests do not inherit UTC-03:00.
    SetLocalTimeZone(QTimeZone());  // back to the system zone
    EXPECT_EQ(LocalTimeZone().id(), QTimeZone::systemTimeZone().id());
}

TEST(DateHeaderToLocalDateTime, InvalidLocalZoneRaisesFixedText) {
    // An invalid zone passed in directly raises EIdFailedToRetreiveTimeZoneInfo with exactly this
    // text once there is a date to convert.
    EXPECT_THAT([] { DateHeaderToLocalDateTime(Text("Mon, 1 Jan 2018 10:00:00"), QTimeZone()); },
                ThrowsMessage<EIdFailedToRetreiveTimeZoneInfo>(
                    StrEq("Failed attempting to retrieve time zone information.")));
    // Without a date there is nothing to convert, so nothing is asked of the zone.
    EXPECT_EQ(DateHeaderToLocalDateTime(Text("garbage"), QTimeZone()), 0);
}

// ParseDateHeaderText gives the date-time as written, with no zone applied, so 10:00 at +0100
// stays 10:00. It trims the consumed date and the blanks around it from its argument.
TEST(ParseDateHeaderText, LeavesTheZoneInTheText) {
    QString text = Text("  Mon, 1 Jan 2018 10:00:00 +0100 (CET)  ");
    double dt = -1;
    ASSERT_TRUE(ParseDateHeaderText(text, dt));
    EXPECT_NEAR(dt, At(2018, 1, 1, 10), kTolerance);
    EXPECT_EQ(text, Text("+0100 (CET)"));

    QString bad = Text("Mon, 31 Feb 2018");
    // Because 31 February is no date the parse fails, and dt is set back to 0 rather than keeping
    // the value from the call before.
    EXPECT_FALSE(ParseDateHeaderText(bad, dt));
    EXPECT_EQ(dt, 0);
}

TEST(ParseIsoDateTimeForm, ReadsOnlyTheIsoForm) {
    // Only the date, the T, the time and the fraction are consumed, with .250 read as 250 ms; the
    // offset and anything after it stay in the text.
    QString text = Text("2018-01-01T10:00:00.250-0300 rest");
    double dt = -1;
    ASSERT_TRUE(ParseIsoDateTimeForm(text, dt));
    EXPECT_NEAR(dt, At(2018, 1, 1, 10, 0, 0, 250), kTolerance);
    EXPECT_EQ(text, Text("-0300 rest"));

    // Each of these is rejected, including a T time with nothing after it, and a rejected value is
    // left exactly as it was passed in.
    for (const char* other : {"Mon, 1 Jan 2018", "18-01-01", "2018/01/01", "2018-02-30",
                              "2018-01-01 10:00:00", "2018-01-01T10:00"}) {
        QString value = Text(other);
        EXPECT_FALSE(ParseIsoDateTimeForm(value, dt)) << other;
        EXPECT_EQ(dt, 0) << other;
        EXPECT_EQ(value, Text(other));
    }
}

// hours is the expected offset in hours; the reader returns it as a fraction of a day.
struct ZoneCase {
    const char* name;
    const char* text;
    double hours;
};

void PrintTo(const ZoneCase& ACase, std::ostream* AOut) { *AOut << ACase.name; }

// Numeric offsets take two or four digits with an optional colon, up to 23 hours and 59 minutes;
// any other numeric shape, an unknown name or empty text gives 0. Leading blanks are skipped and
// then only the first word is read. Names are looked up in a table without regard to case, and
// when a name appears in it more than once, the first row wins.
const ZoneCase kZoneCases[] = {
    {"Utc", "+0000", 0},
    {"NegativeOffset", "-0500", -5},
    {"HalfHourOffset", "+0530", 5.5},
    {"ColonInTheOffset", "+05:30", 5.5},
    {"HoursOnly", "-03", -3},
    {"OnlyTheFirstWordCounts", "  +0100 (CET) +0900", 1},
    {"HourAbove23", "+2400", 0},
    {"MinuteAbove59", "+0160", 0},
    {"MisplacedColon", "+05:3", 0},
    {"OneDigit", "+5", 0},
    {"LettersInTheOffset", "+ab00", 0},
    {"ZoneName", "ChST", 10},
    {"ZoneNameInOtherCase", "chst", 10},
    {"FirstRowOfARepeatedName", "BST", 1},
    {"MilitaryLetter", "Z", 0},
    {"UnknownName", "XYZ", 0},
    {"Empty", "", 0},
};

class ZoneOffsets : public testing::TestWithParam<ZoneCase> {};

TEST_P(ZoneOffsets, ReadAsFractionsOfADay) {
    const ZoneCase& row = GetParam();
    // Example: +0530 is 5.5 / 24 = 0.2291666... of a day.
    EXPECT_NEAR(ZoneOffsetFromText(Text(row.text)), row.hours * kOneHour, kTolerance);
}

INSTANTIATE_TEST_SUITE_P(Table, ZoneOffsets, testing::ValuesIn(kZoneCases),
                         [](const testing::TestParamInfo<ZoneCase>& AInfo) {
                             return std::string(AInfo.param.name);
                         });

// A known name gives its table text as written; an unknown or empty name gives -0000, a zero
// offset.
TEST(ZoneNameToOffsetText, GivesTheTableTextOrMinusZero) {
    EXPECT_EQ(ZoneNameToOffsetText(Text("est")), Text("-0500"));
    EXPECT_EQ(ZoneNameToOffsetText(Text("AMST")), Text("-0300"));
    EXPECT_EQ(ZoneNameToOffsetText(Text("NPT")), Text("+0545"));
    EXPECT_EQ(ZoneNameToOffsetText(Text("XYZ")), Text("-0000"));
    EXPECT_EQ(ZoneNameToOffsetText(Text("")), Text("-0000"));
}

// Month names from several languages, with or without accents, match in any case, but only as
// whole names: the longer prefix Janu or a trailing dot gives 0.
TEST(MonthNumber, FindsTheFirstMatchingNameInAnyCase) {
    struct Row {
        const char* text;
        int month;
    };
    const Row rows[] = {
        {"Jan", 1},    {"JANUARY", 1}, {"jän", 1},  {"MÄRZ", 3}, {"märz", 3}, {"Sept", 9},
        {"AB", 4},     {"mai", 5},     {"MAYO", 5}, {"MRT", 3},  {"déc", 12}, {"FÉVR", 2},
        {"AVGUST", 8}, {"", 0},        {"Janu", 0}, {"Jan.", 0},
    };
    for (const Row& row : rows) EXPECT_EQ(MonthNumber(Text(row.text)), row.month) << row.text;
}

// Only exact three-letter English names count: a trailing comma or the full name gives 0, and so
// does empty text.
TEST(WeekdayNumber, NamesSundayToSaturdayOneToSeven) {
    EXPECT_EQ(WeekdayNumber(Text("SUN")), 1);
    EXPECT_EQ(WeekdayNumber(Text("mon")), 2);
    EXPECT_EQ(WeekdayNumber(Text("Sat")), 7);
    EXPECT_EQ(WeekdayNumber(Text("Mon,")), 0);
    EXPECT_EQ(WeekdayNumber(Text("Monday")), 0);
    EXPECT_EQ(WeekdayNumber(Text("")), 0);
}

}  // namespace
