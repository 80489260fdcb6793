// The grid's fast date reader gives what the locale's own reader gives, for the texts the display
// format writes, in locales with numeric, named and 12-hour formats.
#include <QTest>

#include "app/DateKeyReader.h"
#include "import/LocaleFormat.h"

using namespace korvane;

class DateKeyReaderTest : public QObject {
    Q_OBJECT
private slots:
    void ReadsWhatTheLocaleReaderReads_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("fastOnly");  // every text read without the fallback
        QTest::newRow("C, month names") << u"C"_qs << true;
        QTest::newRow("en_US, 12-hour and a two-digit year") << u"en_US"_qs << true;
        QTest::newRow("en_GB") << u"en_GB"_qs << true;
        QTest::newRow("pt_BR") << u"pt_BR"_qs << true;
        QTest::newRow("de_DE") << u"de_DE"_qs << true;
        QTest::newRow("fr_FR") << u"fr_FR"_qs << true;
        // In ja_JP and ko_KR the reader may fall back for some texts, so only the values read are
        // compared there.
        QTest::newRow("ja_JP") << u"ja_JP"_qs << false;
        QTest::newRow("ko_KR") << u"ko_KR"_qs << false;
    }
    void ReadsWhatTheLocaleReaderReads() {
        QFETCH(QString, locale);
        QFETCH(bool, fastOnly);
        const QLocale qlocale(locale);
        const importer::LocaleFormat format(qlocale);
        int fallbacks = 0;
        // Wraps the locale's own reader and counts each call, so the test sees every time the fast
        // reader falls back to it.
        const auto slow = [&](const QString& AText) {
            ++fallbacks;
            return format.ReadDateTime(AText);
        };
        const app::DateKeyReader reader(qlocale, format.ShortDateFormat(), format.LongTimeFormat(),
                                        slow);
        quint32 seed = 7;
        // A linear congruential generator with a fixed seed, so every run draws the same 500
        // values.
        auto next = [&] { return seed = seed * 1103515245u + 12345u; };
        for (int i = 0; i < 500; ++i) {
            // Whole seconds from 1899-12-30 on; every fourth one at midnight (a date alone).
            const double day = (next() >> 8) % 50000;
            const double seconds = i % 4 == 0 ? 0 : (next() >> 8) % 86400;
            // The date time is a day count plus a fraction of a day: day 100 with 43,200 seconds
            // gives 100.5, noon on day 100.
            const QString text = format.FormatDateTime(day + seconds / 86400.0);
            const std::optional<double> expected = format.ReadDateTime(text);
            const int before = fallbacks;
            const std::optional<double> actual = reader(text);
            QVERIFY2(actual.has_value() == expected.has_value(), qPrintable(text));
            // 1e-9 of a day is under a tenth of a millisecond, far below the one-second step the
            // texts carry.
            if (expected) QVERIFY2(qAbs(*actual - *expected) < 1e-9, qPrintable(text));
            if (fastOnly) QVERIFY2(fallbacks == before, qPrintable(text));
        }
        QVERIFY(!reader(u"not a date"_qs).has_value());
        QVERIFY(!reader(QString()).has_value());
    }
};

QTEST_MAIN(DateKeyReaderTest)
#include "DateKeyReaderTest.moc"
