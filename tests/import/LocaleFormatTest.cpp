#include <gtest/gtest.h>

#include <limits>

#include "import/LocaleFormat.h"

namespace korvane::importer {
namespace {

const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
const QLocale kBrazil(QLocale::Portuguese, QLocale::Brazil);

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

TEST(LocaleFormat, DateTimeIsShortDateAndLongTimeWithoutZone) {
    const double value = JoinDateTime(QDate(2024, 3, 5), QTime(14, 7, 9));
    EXPECT_EQ(LocaleFormat(kEnglish).FormatDateTime(value), QStringLiteral("3/5/24 2:07:09 PM"));
    EXPECT_EQ(LocaleFormat(kBrazil).FormatDateTime(value), QStringLiteral("05/03/2024 14:07:09"));
}

TEST(LocaleFormat, MidnightShowsTheDateOnly) {
    EXPECT_EQ(LocaleFormat(kBrazil).FormatDateTime(JoinDateTime(QDate(2024, 3, 5), QTime(0, 0))),
              QStringLiteral("05/03/2024"));
    // One millisecond past midnight is a time of day.
    EXPECT_EQ(
        LocaleFormat(kBrazil).FormatDateTime(JoinDateTime(QDate(2024, 3, 5), QTime(0, 0, 0, 1))),
        QStringLiteral("05/03/2024 00:00:00"));
}

TEST(LocaleFormat, DateZeroIsTheThirtiethOfDecember1899) {
    EXPECT_EQ(LocaleFormat(kBrazil).FormatDateTime(0), QStringLiteral("30/12/1899"));
}

TEST(SplitDateTime, NegativeValuesCountBackWithAPositiveTimeOfDay) {
    const DateTimeParts parts = SplitDateTime(-1.25);
    EXPECT_EQ(parts.Date, QDate(1899, 12, 29));
    EXPECT_EQ(parts.Time, QTime(6, 0));
    EXPECT_DOUBLE_EQ(JoinDateTime(parts.Date, parts.Time), -1.25);
}

TEST(SplitDateTime, FractionRoundingToAWholeDayGivesTheNextMidnight) {
    const DateTimeParts parts = SplitDateTime(10.0 - 1e-10);
    EXPECT_EQ(parts.Date, QDate(1900, 1, 9));
    EXPECT_EQ(parts.Time, QTime(0, 0));
}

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
