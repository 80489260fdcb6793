/*
 * Checks LocaleFormat, the helpers beside it and the locale it hands to the message table. It
 * covers digit grouping, how a day count with a fractional time of day is split, joined and
 * written as a locale's short date plus long time, how such text is read back, and how two-digit
 * year fields are widened. Most tests build their input with JoinDateTime and feed the written
 * text back to ReadDateTime, so a change to the writer or the reader alone shows up as a failed
 * round trip. The last two tests check that the table's filter reads dates through that same
 * locale.
 */
#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <vector>

#include "import/LocaleFormat.h"
#include "store/MessageTables.h"

namespace korvane::importer {
namespace {

// Two locales that differ in both separators and date order: US English writes month first with a
// comma for thousands, Brazilian Portuguese writes day first with a period.
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
const QLocale kBrazil(QLocale::Portuguese, QLocale::Brazil);

// The most negative qint64 has no positive qint64 counterpart; the last case checks that it still
// comes out with all nineteen digits grouped in threes.
TEST(GroupThousands, GroupsDigitsByThreesFromTheRight) {
    EXPECT_EQ(GroupThousands(0, QStringLiteral(",")), QStringLiteral("0"));
    EXPECT_EQ(GroupThousands(999, QStringLiteral(",")), QStringLiteral("999"));
    EXPECT_EQ(GroupThousands(1205, QStringLiteral(",")), QStringLiteral("1,205"));
    EXPECT_EQ(GroupThousands(1234567, QStringLiteral(".")), QStringLiteral("1.234.567"));
    EXPECT_EQ(GroupThousands(-1234, QStringLiteral(",")), QStringLiteral("-1,234"));
    EXPECT_EQ(GroupThousands(std::numeric_limits<qint64>::min(), QStringLiteral(",")),
              QStringLiteral("-9,223,372,036,854,775,808"));
}

TEST(LocaleFormat, ThousandsSeparatorFollowsTheLocale) {
    EXPECT_EQ(LocaleFormat(kEnglish).FormatThousands(1205), QStringLiteral("1,205"));
    EXPECT_EQ(LocaleFormat(kBrazil).FormatThousands(1205), QStringLiteral("1.205"));
    // The C locale groups too: a size is always written with separators.
    EXPECT_EQ(LocaleFormat(QLocale::c()).FormatThousands(1234567), QStringLiteral("1,234,567"));
}

// The English text uses M/d/yyyy and a 12-hour clock with AM/PM, the Brazilian one dd/MM/yyyy and
// a 24-hour clock; neither carries a time zone.
TEST(LocaleFormat, DateTimeIsShortDateAndLongTimeWithoutZone) {
    const double value = JoinDateTime(QDate(2024, 3, 5), QTime(14, 7, 9));
    EXPECT_EQ(LocaleFormat(kEnglish).FormatDateTime(value), QStringLiteral("3/5/2024 2:07:09 PM"));
    EXPECT_EQ(LocaleFormat(kBrazil).FormatDateTime(value), QStringLiteral("05/03/2024 14:07:09"));
}

// An exact midnight is written with the date alone, so a time part appears only for a nonzero
// fraction of the day; a single millisecond counts, even though the written seconds then read
// 00:00:00.
TEST(LocaleFormat, MidnightShowsTheDateOnly) {
    EXPECT_EQ(LocaleFormat(kBrazil).FormatDateTime(JoinDateTime(QDate(2024, 3, 5), QTime(0, 0))),
              QStringLiteral("05/03/2024"));
    // One millisecond past midnight is a time of day.
    EXPECT_EQ(
        LocaleFormat(kBrazil).FormatDateTime(JoinDateTime(QDate(2024, 3, 5), QTime(0, 0, 0, 1))),
        QStringLiteral("05/03/2024 00:00:00"));
}

// Day numbers count from this date: 1 is 31 December 1899 and 2 is 1 January 1900.
TEST(LocaleFormat, DateZeroIsTheThirtiethOfDecember1899) {
    EXPECT_EQ(LocaleFormat(kBrazil).FormatDateTime(0), QStringLiteral("30/12/1899"));
}

// The whole part counts days back from day zero and the fraction stays a forward time of day:
// -1.25 is day -1 (29 December 1899) plus 0.25 of a day, 6:00, not one day and six hours before
// day zero. Joining the parts gives -1.25 back.
TEST(SplitDateTime, NegativeValuesCountBackWithAPositiveTimeOfDay) {
    const DateTimeParts parts = SplitDateTime(-1.25);
    EXPECT_EQ(parts.Date, QDate(1899, 12, 29));
    EXPECT_EQ(parts.Time, QTime(6, 0));
    EXPECT_DOUBLE_EQ(JoinDateTime(parts.Date, parts.Time), -1.25);
}

// 10 - 1e-10 falls 1e-10 of a day, about 8.6 microseconds, short of day 10, which is below QTime's
// millisecond resolution; the time rounds up to a whole day, and the date must then move to day
// 10, 9 January 1900, at 00:00 rather than stay on day 9.
TEST(SplitDateTime, FractionRoundingToAWholeDayGivesTheNextMidnight) {
    const DateTimeParts parts = SplitDateTime(10.0 - 1e-10);
    EXPECT_EQ(parts.Date, QDate(1900, 1, 9));
    EXPECT_EQ(parts.Time, QTime(0, 0));
}

// Each locale must read back the value it wrote to within 1e-9 of a day, under a tenth of a
// millisecond, and must refuse both text that is no date and an empty string.
TEST(LocaleFormat, ReadsBackWhatItWrites) {
    for (const QLocale& locale : {kEnglish, kBrazil, QLocale::c()}) {
        const LocaleFormat format(locale);
        for (const double value : {JoinDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)),
                                   JoinDateTime(QDate(1999, 12, 31), QTime(0, 0)),
                                   JoinDateTime(QDate(2029, 1, 1), QTime(23, 59, 59))}) {
            const std::optional<double> read = format.ReadDateTime(format.FormatDateTime(value));
            ASSERT_TRUE(read.has_value()) << qPrintable(format.FormatDateTime(value));
            EXPECT_NEAR(*read, value, 1e-9) << qPrintable(format.FormatDateTime(value));
        }
        EXPECT_FALSE(format.ReadDateTime(QStringLiteral("not a date")).has_value());
        EXPECT_FALSE(format.ReadDateTime(QString()).has_value());
    }
}

// One case for WithFourDigitYear: a name for the test, a date format, and the format expected
// back.
struct YearCase {
    const char* name;
    QString format;
    QString widened;
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const YearCase& ACase, std::ostream* AOut) { *AOut << ACase.name; }

// A two-digit yy becomes yyyy wherever it stands, an existing yyyy is left alone rather than
// widened again, and yy inside quotes is literal text and is not touched.
const YearCase kYearCases[] = {
    {"TwoDigitsBecomeFour", QStringLiteral("M/d/yy"), QStringLiteral("M/d/yyyy")},
    {"FourDigitsStay", QStringLiteral("dd/MM/yyyy"), QStringLiteral("dd/MM/yyyy")},
    {"YearFirst", QStringLiteral("yy. MM. dd."), QStringLiteral("yyyy. MM. dd.")},
    {"QuotedTextStays", QStringLiteral("d 'yy' yy"), QStringLiteral("d 'yy' yyyy")},
};

class FourDigitYear : public testing::TestWithParam<YearCase> {};

TEST_P(FourDigitYear, WidensATwoDigitYearField) {
    EXPECT_EQ(WithFourDigitYear(GetParam().format), GetParam().widened);
}

// Names each generated test after its case's name.
INSTANTIATE_TEST_SUITE_P(Cases, FourDigitYear, testing::ValuesIn(kYearCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.name); });

// The US short date format comes out as M/d/yyyy, so day zero is written 12/30/1899 and a 2031
// date keeps its century instead of showing as 31.
TEST(LocaleFormat, ShortDatesNeverHaveATwoDigitYear) {
    const LocaleFormat format(kEnglish);
    EXPECT_EQ(format.ShortDateFormat(), QStringLiteral("M/d/yyyy"));
    EXPECT_EQ(format.FormatDateTime(0), QStringLiteral("12/30/1899")) << "an undated message";
    EXPECT_EQ(format.FormatDateTime(JoinDateTime(QDate(2031, 1, 2), QTime(0, 0))),
              QStringLiteral("1/2/2031"));
}

// Locales whose short dates and long times differ in order, separators, names, AM/PM texts and
// digits: what each writes reads back exactly.
TEST(LocaleFormat, ReadsBackWhatManyLocalesWrite) {
    const QLocale locales[] = {
        kEnglish, kBrazil, QLocale::c(), QLocale(QLocale::German, QLocale::Germany),
        QLocale(QLocale::French, QLocale::France), QLocale(QLocale::Japanese, QLocale::Japan),
        QLocale(QLocale::Chinese, QLocale::China), QLocale(QLocale::Korean, QLocale::SouthKorea),
        QLocale(QLocale::Hungarian, QLocale::Hungary), QLocale(QLocale::Russian, QLocale::Russia),
        QLocale(QLocale::Arabic, QLocale::Egypt), QLocale(QLocale::English, QLocale::UnitedKingdom),
        QLocale(QLocale::Dutch, QLocale::Netherlands), QLocale(QLocale::Persian, QLocale::Iran)};
    // Day zero, an afternoon, one second past midnight, a morning and an exact midnight, so both
    // the date-only form and the date-and-time form are read back.
    const double values[] = {0,
                             JoinDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)),
                             JoinDateTime(QDate(1999, 12, 31), QTime(0, 0, 1)),
                             JoinDateTime(QDate(2031, 11, 22), QTime(9, 30, 0)),
                             JoinDateTime(QDate(2024, 7, 1), QTime(0, 0))};
    for (const QLocale& locale : locales) {
        const LocaleFormat format(locale);
        for (const double value : values) {
            const QString text = format.FormatDateTime(value);
            const std::optional<double> read = format.ReadDateTime(text);
            ASSERT_TRUE(read.has_value()) << locale.name().toStdString() << " " << text.toStdString();
            EXPECT_NEAR(*read, value, 1e-9) << locale.name().toStdString() << " " << text.toStdString();
        }
    }
}

// ISO text is accepted whatever the locale. Spaces around it are trimmed, the time may follow a
// space or a T, and seconds are optional. Month 13 or hour 25 is refused rather than rolled over.
TEST(LocaleFormat, IsoDatesReadWhateverTheLocale) {
    for (const QLocale& locale : {kEnglish, kBrazil, QLocale(QLocale::Japanese, QLocale::Japan)}) {
        const LocaleFormat format(locale);
        EXPECT_EQ(format.ReadDateTime(QStringLiteral("2019-05-01")),
                  JoinDateTime(QDate(2019, 5, 1), QTime(0, 0)));
        EXPECT_EQ(format.ReadDateTime(QStringLiteral(" 2019-05-01 14:07 ")),
                  JoinDateTime(QDate(2019, 5, 1), QTime(14, 7)));
        EXPECT_EQ(format.ReadDateTime(QStringLiteral("2019-05-01T14:07:09")),
                  JoinDateTime(QDate(2019, 5, 1), QTime(14, 7, 9)));
        EXPECT_FALSE(format.ReadDateTime(QStringLiteral("2019-13-01")).has_value());
        EXPECT_FALSE(format.ReadDateTime(QStringLiteral("2019-05-01 25:00")).has_value());
    }
}

// In Brazil's day-first order 1/5/2019 is 1 May, so single-digit days and months are read; a
// two-digit year of 19 reads as 2019. A date that does not exist, 31 February, and trailing text
// after a valid date are both refused.
TEST(LocaleFormat, HandTypedDatesWithFewerDigitsRead) {
    const LocaleFormat format(kBrazil);
    EXPECT_EQ(format.ReadDateTime(QStringLiteral("1/5/2019")),
              JoinDateTime(QDate(2019, 5, 1), QTime(0, 0)));
    EXPECT_EQ(format.ReadDateTime(QStringLiteral("01/05/19")),
              JoinDateTime(QDate(2019, 5, 1), QTime(0, 0)))
        << "a two-digit year typed by hand is of 1930 to 2029";
    EXPECT_FALSE(format.ReadDateTime(QStringLiteral("31/02/2019")).has_value());
    EXPECT_FALSE(format.ReadDateTime(QStringLiteral("01/05/2019 x")).has_value());
}

// The filter of the message table compares dates as dates: an undated message (1899) and one of
// 2031 fall on the right side of a date written in ISO form.
TEST(LocaleFormat, DateFilterOfTheMessageTableComparesInstants) {
    // Four rows, IDs 1 to 4, dated day zero, 30 April 2019 23:00, 1 June 2019 08:00 and 2 January
    // 2031, each stored as the text FormatDateTime writes.
    const LocaleFormat format(kEnglish);
    store::CdsMens mens(format.TableLocale());
    const double dates[] = {0, JoinDateTime(QDate(2019, 4, 30), QTime(23, 0)),
                            JoinDateTime(QDate(2019, 6, 1), QTime(8, 0)),
                            JoinDateTime(QDate(2031, 1, 2), QTime(0, 0))};
    int id = 0;
    for (const double date : dates) {
        mens.Append();
        mens.cds_mensID.SetAsInteger(++id);
        mens.cds_mensdataenvio.SetAsString(format.FormatDateTime(date));
        mens.Post();
    }
    // Sets the filter, switches filtering on and returns the IDs of the rows left visible, in
    // table order.
    const auto ids = [&](const QString& AFilter) {
        mens.SetFilter(AFilter);
        mens.SetFiltered(true);
        std::vector<int> result;
        for (int row = 0; row < mens.RecordCount(); ++row) {
            result.push_back(mens.IntegerAt(row, mens.cds_mensID.Index()));
        }
        return result;
    };
    // Compared as text, 12/30/1899 would sort after 1/1/2030 because '2' comes after '/', so these
    // results hold only when both sides are read as instants; the bounds are written in ISO form
    // and in the US form.
    EXPECT_EQ(ids(QStringLiteral("dataenvio >= '2019-05-01'")), (std::vector<int>{3, 4}));
    EXPECT_EQ(ids(QStringLiteral("dataenvio < '5/1/2019'")), (std::vector<int>{1, 2}));
    EXPECT_EQ(ids(QStringLiteral("dataenvio > '1/1/2030'")), std::vector<int>{4});
}

// The Brazilian table locale groups thousands with a period and separates decimals with a comma.
// It also carries a date reader that accepts the day-first short form.
TEST(LocaleFormat, TableLocaleCarriesSeparatorsAndTheDateReader) {
    const store::FilterLocale locale = LocaleFormat(kBrazil).TableLocale();
    EXPECT_EQ(locale.ThousandsSeparator, QChar(u'.'));
    EXPECT_EQ(locale.DecimalSeparator, QChar(u','));
    ASSERT_TRUE(locale.ReadDateTime);
    EXPECT_EQ(locale.ReadDateTime(QStringLiteral("05/03/2024")),
              JoinDateTime(QDate(2024, 3, 5), QTime(0, 0)));
}

}  // namespace
}  // namespace korvane::importer
