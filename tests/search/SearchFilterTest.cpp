// The filter text the search criteria build, and what applying it does to the message table.
#include <QTest>

#include "search/SearchFilter.h"
#include "store/MessageTables.h"
#include "tests/search/SearchTestSupport.h"

using namespace Qt::StringLiterals;

namespace korvane::search {
namespace {

using namespace test;

// Qt Test runs each private slot as a test, and each _data slot supplies the rows that QFETCH
// reads in the slot of the same name.
class SearchFilterTest : public QObject {
    Q_OBJECT

private slots:
    void buildsTheFilterText_data();
    void buildsTheFilterText();
    void appliedFilterShowsTheMatchingRows_data();
    void appliedFilterShowsTheMatchingRows();
    void rejectedFilterShowsEveryRow_data();
    void rejectedFilterShowsEveryRow();
    void noValueLeavesTheTableUnfiltered();
    void listEntriesByIndex();
};

// The expected texts are compared exactly, blanks included. The words in them (assunto, para,
// tamanho, Dataenvio, anexo) are the column names the filter uses.
void SearchFilterTest::buildsTheFilterText_data() {
    QTest::addColumn<SearchCriteria>("criteria");
    QTest::addColumn<QString>("text");

    QTest::newRow("ExampleFromEqualAndSubjectContains")
        << Criteria(
               {{SearchRow::From, u"ana", kEqual, kAnd}, {SearchRow::Subject, u"x", kContains}})
        << u" From  = 'ana' and assunto  Like '%x%' "_s;
    QTest::newRow("ExampleToEqualOrSizeGreater")
        << Criteria({{SearchRow::To, u"bo", kEqual, kOr}, {SearchRow::Size, u"10", kGreater}})
        << u" para  = 'bo'  or tamanho  > '10' "_s;
    // The attachment criterion is written as = followed by the value with no quotes.
    QTest::newRow("ExampleAttachAlone") << Criteria({}, u"1") << u" anexo  = 1 "_s;

    QTest::newRow("ApostropheDoubledBetweenThePercents")
        << Criteria({{SearchRow::Subject, u"d'Ávila", kContains}})
        << u" assunto  Like '%d''Ávila%' "_s;
    // Every apostrophe is doubled, including those at the ends: 'o''neil' becomes '''o''''neil'''.
    QTest::newRow("EveryApostropheDoubledWithoutLike")
        << Criteria({{SearchRow::From, u"'o''neil'", kEqual}}) << u" From  = '''o''''neil''' "_s;
    QTest::newRow("NotContainsWrapsInPercents")
        << Criteria({{SearchRow::Subject, u"x", kNotContains}}) << u" assunto  Not Like '%x%' "_s;
    // The operation index picks the operator text, and each row's condition word follows that row.
    QTest::newRow("ComparisonEntriesWriteTheirOwnText")
        << Criteria({{SearchRow::From, u"a", kGreater, kAnd},
                     {SearchRow::Subject, u"b", kLess, kOr},
                     {SearchRow::To, u"c", kGreaterOrEqual, kAnd},
                     {SearchRow::Date, u"d", kLessOrEqual, kOr},
                     {SearchRow::Size, u"e", kEqual, kAnd}},
                    u"0")
        << u" From  > 'a' and assunto  < 'b' or para  >= 'c'  and Dataenvio  <= 'd' or "
           u"tamanho  = 'e' and anexo  = 0 "_s;
    // The Date row has no operation of its own, yet the expected text gives it Like with percent
    // signs, the same as the Subject row before it.
    QTest::newRow("DateReusesLikeOfSubject")
        << Criteria(
               {{SearchRow::Subject, u"x", kContains, kAnd}, {SearchRow::Date, u"2020", kNone}})
        << u" assunto  Like '%x%' and Dataenvio  Like '%2020%' "_s;
    // A row with an empty value is skipped together with its operation and its condition, so no
    // "or" appears. The last written row has no condition and leaves two trailing blanks.
    QTest::newRow("RowsWithoutValueAreSkippedWithTheirLists")
        << Criteria({{SearchRow::From, u"a", kEqual, kAnd},
                     {SearchRow::Subject, u"", kContains, kOr},
                     {SearchRow::To, u"b", kNone}})
        << u" From  = 'a' and para  = 'b'  "_s;
    // With no operation, the field name is followed directly by the quoted value.
    QTest::newRow("FirstRowWithoutOperationGetsNone")
        << Criteria({{SearchRow::From, u"ana"}}) << u" From 'ana' "_s;
    // The empty entry is the last item of the operation list and writes only blanks where the
    // operator would go.
    QTest::newRow("EmptyEntryWritesTwoBlanks")
        << Criteria({{SearchRow::From, u"ana", kEmptyEntry}}) << u" From   'ana' "_s;
    // Index 8 falls past the eight operation entries and index 2 past the two conditions, so both
    // count as no selection. The expected text also writes the Date row ahead of the Size row and
    // ends on a bare "or".
    QTest::newRow("IndexOutsideAListCountsAsNoSelection")
        << Criteria({{SearchRow::Size, u"1", kEqual, kOr}, {SearchRow::Date, u"x", 8, 2}})
        << u" Dataenvio 'x'  tamanho  = '1' or"_s;
    QTest::newRow("AttachIsEqualAfterContains")
        << Criteria({{SearchRow::Subject, u"x", kContains, kAnd}}, u"1")
        << u" assunto  Like '%x%' and anexo  = 1 "_s;
    // The attachment value goes in exactly as typed: its blanks and apostrophe are kept and
    // nothing is quoted.
    QTest::newRow("AttachValueGoesInUnquotedAndUnchanged")
        << Criteria({}, u" yes' ") << u" anexo  =  yes'  "_s;
    QTest::newRow("BlanksAreAValue")
        << Criteria({{SearchRow::To, u" ", kEqual}}) << u" para  = ' '  "_s;
    // A percent sign in the value is not escaped, so it stays a wildcard inside Like.
    QTest::newRow("PercentInAValueStaysAsTyped")
        << Criteria({{SearchRow::Subject, u"100%", kContains}}) << u" assunto  Like '%100%%' "_s;
    // When no row has a value, the result is a null QString.
    QTest::newRow("NothingFilledBuildsNothing")
        << Criteria({{SearchRow::From, u"", kEqual, kAnd}}) << QString();
}

void SearchFilterTest::buildsTheFilterText() {
    QFETCH(SearchCriteria, criteria);
    QFETCH(QString, text);
    QCOMPARE(BuildFilterText(criteria), text);
    // In every row, IsEmpty() agrees with whether the built text is empty.
    QCOMPARE(criteria.IsEmpty(), text.isEmpty());
}

void SearchFilterTest::appliedFilterShowsTheMatchingRows_data() {
    QTest::addColumn<SearchCriteria>("criteria");
    QTest::addColumn<QList<int>>("ids");

    QTest::newRow("FromEqualAndSubjectContains")
        << Criteria({{SearchRow::From, u"ana@example.com", kEqual, kAnd},
                     {SearchRow::Subject, u"report", kContains}})
        << QList<int>{1};
    QTest::newRow("ToEqualOrSizeGreater") << Criteria({{SearchRow::To, u"bo@x.org", kEqual, kOr},
                                                       {SearchRow::Size, u"999", kGreater}})
                                          << QList<int>{1, 3};
    QTest::newRow("ContainsIgnoresCase")
        << Criteria({{SearchRow::Subject, u"foo", kContains}}) << QList<int>{2, 4};
    QTest::newRow("NotContainsIsTheNegationOfContains")
        << Criteria({{SearchRow::Subject, u"foo", kNotContains}}) << QList<int>{1, 3, 5};
    QTest::newRow("ApostropheInTheValueMatchesOne")
        << Criteria({{SearchRow::Subject, u"d'Á", kContains}}) << QList<int>{3};
    QTest::newRow("DateReusingLikeMatchesTheDateText")
        << Criteria(
               {{SearchRow::Subject, u"o", kContains, kAnd}, {SearchRow::Date, u"2020", kNone}})
        << QList<int>{1, 2, 4};
    // The table compares sizes as numbers when both sides read as numbers, so "10" is above "9"
    // (as text it would not be).
    QTest::newRow("SizeComparesAsNumber")
        << Criteria({{SearchRow::Size, u"9", kGreater}}) << QList<int>{1, 3, 4};
    QTest::newRow("AttachOne") << Criteria({}, u"1") << QList<int>{1, 4};
    // '%%%' matches every subject, so only the anexo = 0 part decides which rows show.
    QTest::newRow("PercentInAValueIsAWildcard")
        << Criteria({{SearchRow::Subject, u"%", kContains, kAnd}}, u"0") << QList<int>{2, 3, 5};
    QTest::newRow("FilterMatchingNoRowIsNoError")
        << Criteria({{SearchRow::From, u"nobody", kEqual}}) << QList<int>{};
}

void SearchFilterTest::appliedFilterShowsTheMatchingRows() {
    QFETCH(SearchCriteria, criteria);
    QFETCH(QList<int>, ids);
    store::CdsMens table;
    Fill(table);
    QCOMPARE(ApplySearch(table, criteria), SearchOutcome::Applied);
    // The table keeps exactly the text that BuildFilterText produces.
    QCOMPARE(table.Filter(), BuildFilterText(criteria));
    QVERIFY(table.Filtered());
    QCOMPARE(VisibleIds(table), ids);
}

void SearchFilterTest::rejectedFilterShowsEveryRow_data() {
    QTest::addColumn<SearchCriteria>("criteria");
    QTest::addColumn<QString>("message");

    // These messages come from the table's filter parser when ApplySearch passes the built text to
    // it.
    const QString expressionExpected = u"Expression expected but nothing found"_s;
    const QString incorrectlyTerminated = u"Filter expression incorrectly terminated"_s;
    QTest::newRow("EndsWithAnd") << Criteria({{SearchRow::From, u"ana", kEqual, kAnd}})
                                 << expressionExpected;
    QTest::newRow("EndsWithOrAfterTwoBlanks")
        << Criteria({{SearchRow::To, u"bo", kEqual, kOr}}) << expressionExpected;
    QTest::newRow("TwoCriteriaWithoutConditionWord")
        << Criteria({{SearchRow::From, u"ana", kEqual}, {SearchRow::Subject, u"x", kContains}})
        << incorrectlyTerminated;
    QTest::newRow("RowBeforeAttachWithoutConditionWord")
        << Criteria({{SearchRow::Size, u"5", kEqual}}, u"1") << incorrectlyTerminated;
    // Date has no operator, so 'x' follows the field name directly and the parser rejects the
    // text.
    QTest::newRow("FirstFilledRowWithoutOperation")
        << Criteria({{SearchRow::Date, u"x", kNone, kAnd}, {SearchRow::Size, u"2", kGreater}})
        << incorrectlyTerminated;
    QTest::newRow("EmptyEntryOfTheOperationList")
        << Criteria({{SearchRow::From, u"ana", kEmptyEntry}}) << incorrectlyTerminated;
    QTest::newRow("EmptyEntryReusedByTheNextRow")
        << Criteria({{SearchRow::From, u"a", kEqual, kAnd},
                     {SearchRow::Subject, u"b", kEmptyEntry, kOr},
                     {SearchRow::To, u"c", kNone}})
        << incorrectlyTerminated;
    // An unquoted attachment value that is a word is read as a field name.
    QTest::newRow("AttachValueIsAWord")
        << Criteria({}, u"yes") << u"cds_mens: Field 'yes' not found"_s;
    QTest::newRow("AttachWordAfterOtherRows")
        << Criteria({{SearchRow::From, u"a", kEqual, kAnd}}, u"Sim")
        << u"cds_mens: Field 'Sim' not found"_s;
}

// An earlier filter is applied first to show that a rejected filter removes it: all rows become
// visible, yet Filter() still holds the rejected text.
void SearchFilterTest::rejectedFilterShowsEveryRow() {
    QFETCH(SearchCriteria, criteria);
    QFETCH(QString, message);
    store::CdsMens table;
    Fill(table);
    // A filter of an earlier search is in force.
    QCOMPARE(ApplySearch(table, Criteria({}, u"1")), SearchOutcome::Applied);
    QCOMPARE(VisibleIds(table), (QList<int>{1, 4}));

    // ApplySearch must throw FilterError, and reaching QFAIL means it returned instead.
    try {
        ApplySearch(table, criteria);
        QFAIL("the filter was accepted");
    } catch (const store::FilterError& error) {
        QCOMPARE(error.Message(), message);
    }
    QVERIFY(!table.Filtered());
    QCOMPARE(table.Filter(), BuildFilterText(criteria));
    QCOMPARE(VisibleIds(table), kAllIds);
}

void SearchFilterTest::noValueLeavesTheTableUnfiltered() {
    store::CdsMens table;
    Fill(table);
    QCOMPARE(ApplySearch(table, Criteria({{SearchRow::Subject, u"foo", kContains}})),
             SearchOutcome::Applied);
    QCOMPARE(VisibleIds(table), (QList<int>{2, 4}));

    // Lists selected without a value change nothing: the criteria count as empty.
    const SearchCriteria selectedOnly =
        Criteria({{SearchRow::From, u"", kEqual, kAnd}, {SearchRow::Size, u"", kGreater, kOr}});
    // NotDefined also drops the earlier Subject filter and leaves Filter() as a null string.
    QCOMPARE(ApplySearch(table, selectedOnly), SearchOutcome::NotDefined);
    QVERIFY(!table.Filtered());
    QCOMPARE(table.Filter(), QString());
    QCOMPARE(VisibleIds(table), kAllIds);
}

// A criterion stores an index into these lists, and the last operation entry at index 7 is the
// empty entry.
void SearchFilterTest::listEntriesByIndex() {
    QCOMPARE(OperationEntries(), (QStringList{u"equal"_s, u"contains"_s, u"not contains"_s, u">"_s,
                                              u"<"_s, u">="_s, u"<="_s, u""_s}));
    QCOMPARE(ConditionEntries(), (QStringList{u"or"_s, u"and"_s}));
    QCOMPARE(AttachOperationEntries(), QStringList{u"equal"_s});
}

}  // namespace
}  // namespace korvane::search

// Builds main() without a GUI application. The .moc include is needed because the Q_OBJECT class
// is declared in this .cpp.
QTEST_GUILESS_MAIN(korvane::search::SearchFilterTest)
#include "SearchFilterTest.moc"
