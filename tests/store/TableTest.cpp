// Table operations: storing values, the current row, appending, deleting, counting, emptying and
// the filtered flag.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "store/Table.h"
#include "tests/store/StoreTestSupport.h"

namespace korvane::store {
namespace {

using test::TestLocale;
using test::WalkIntegers;
using testing::ElementsAre;
using testing::StrEq;
using testing::ThrowsMessage;

// The integer field ID is declared with size 0, which the constructor accepts for integers but
// refuses for text fields. Name is cut to 10 UTF-16 units and Code to 8 Windows-1252 bytes.
std::vector<FieldDef> SmallFields() {
    return {
        {QStringLiteral("ID"), FieldType::Integer, 0},
        {QStringLiteral("Name"), FieldType::WideText, 10},
        {QStringLiteral("Code"), FieldType::AnsiText, 8},
    };
}

// A table "t" holding the given IDs, each with Name "n" + ID.
class TableWithRows : public testing::Test {
protected:
    // Each ID goes through Append, SetField and Post in turn, so the last posted row becomes
    // current. Under an active filter a row that fails the filter is still stored, but stays
    // hidden.
    void Add(std::initializer_list<int> AIds) {
        for (int id : AIds) {
            table.Append();
            table.SetField(QStringLiteral("ID"), id);
            table.SetField(QStringLiteral("Name"), QStringLiteral("n%1").arg(id));
            table.Post();
        }
    }
    // Tests compare this result with the expected visible rows in order; under a filter only
    // matching rows are expected.
    std::vector<int> Ids() { return WalkIntegers(table, QStringLiteral("ID")); }

    // Each test starts with an empty table; its name "t" is the prefix of every StoreError message
    // checked below.
    Table table{QStringLiteral("t"), SmallFields()};
};

// ---------------------------------------------------------------------------------------------
// Storing values

struct StoreCase {
    // Used both as the instance name and as the printed form of the case, so it may contain only
    // letters, digits and underscores.
    const char* name;
    const char* field;
    QString input;
    // The text expected while the row is pending, after Post, and through StringAt.
    QString stored;
};

// Without this, gtest would print the QString members as raw bytes; printing the name keeps
// failure output readable.
void PrintTo(const StoreCase& ACase, std::ostream* AOut) { *AOut << ACase.name; }

QString Repeat(QStringView AText, int ATimes) { return AText.toString().repeated(ATimes); }

// Tests that cuts and conversions treat the pair as one character. For Name, 9 'a' plus the pair
// is 11 units, so the whole pair goes and 9 units remain. 8 'a' plus the pair is exactly 10, so
// only the trailing 'b' is cut.
const QString kPair = QString::fromUtf16(u"\U0001F600");  // one character, two UTF-16 units

// In the byte-size case, ten euro signs are ten Windows-1252 bytes and are cut to eight. In the
// ANSI surrogate case the pair becomes a single '?'. The five unassigned points survive, while
// U+0080 and U+009F become '?'.
const StoreCase kStoreCases[] = {
    {"WideTextIsCutToTheSize", "Name", QStringLiteral("abcdefghijKLM"),
     QStringLiteral("abcdefghij")},
    {"WideCutNeverSplitsASurrogatePair", "Name", Repeat(u"a", 9) + kPair, Repeat(u"a", 9)},
    {"PairThatFitsIsKept", "Name", Repeat(u"a", 8) + kPair + u'b', Repeat(u"a", 8) + kPair},
    {"WideTextKeepsAnyCharacter", "Name", QString::fromUtf16(u"Ж€ç\U0001F600"),
     QString::fromUtf16(u"Ж€ç\U0001F600")},
    {"AnsiKeepsWhatWindows1252Has", "Code", QString::fromUtf16(u"Zoë€Š™"),
     QString::fromUtf16(u"Zoë€Š™")},
    {"AnsiReplacesWhatItCannotRepresent", "Code", QString::fromUtf16(u"aЖ中b"),
     QStringLiteral("a??b")},
    {"AnsiTakesASurrogatePairAsOneCharacter", "Code", u'a' + kPair + u'b', QStringLiteral("a?b")},
    {"AnsiKeepsTheUnassignedBytes", "Code", QString::fromUtf16(u"\u0081\u008D\u008F\u0090\u009D"),
     QString::fromUtf16(u"\u0081\u008D\u008F\u0090\u009D")},
    {"AnsiHasNoOtherC1Controls", "Code", QString::fromUtf16(u"\u0080\u009F"), QStringLiteral("??")},
    {"AnsiIsCutToTheSizeInBytes", "Code", QString::fromUtf16(u"€€€€€€€€€€"),
     QString::fromUtf16(u"€€€€€€€€")},
    {"EmptyTextStaysEmpty", "Name", QString(), QString()},
};

class TableStore : public testing::TestWithParam<StoreCase> {};

// The same text must come back from the pending row, from the posted current row, and from a read
// by position (row 0 and the field's index), so all three paths must cut and convert alike.
TEST_P(TableStore, StoresTheTextCutAndConverted) {
    const StoreCase& c = GetParam();
    const QString field = QString::fromLatin1(c.field);
    Table table(QStringLiteral("t"), SmallFields());
    table.Append();
    table.SetField(field, c.input);
    EXPECT_EQ(table.AsString(field), c.stored) << "while pending";
    table.Post();
    EXPECT_EQ(table.AsString(field), c.stored) << "posted";
    EXPECT_EQ(table.StringAt(0, table.FieldIndex(field)), c.stored) << "as the grid reads it";
}

// The lambda names each instance after StoreCase::name instead of a numeric index.
INSTANTIATE_TEST_SUITE_P(Values, TableStore, testing::ValuesIn(kStoreCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Leading and trailing spaces around "-42" are accepted. An integer written to a text field is
// stored as its decimal text.
TEST(TableStore, IntegersAndTextConvertBetweenFieldTypes) {
    Table table(QStringLiteral("t"), SmallFields());
    table.Append();
    table.SetField(QStringLiteral("ID"), QStringLiteral(" -42 "));
    table.SetField(QStringLiteral("Code"), 1205);
    table.Post();
    EXPECT_EQ(table.AsInteger(QStringLiteral("ID")), -42);
    EXPECT_EQ(table.AsString(QStringLiteral("ID")), QStringLiteral("-42"));
    EXPECT_EQ(table.AsString(QStringLiteral("Code")), QStringLiteral("1205"));
    EXPECT_EQ(table.AsInteger(QStringLiteral("Code")), 1205);

    // A new Append is needed because after Post, SetField throws without an appended row. A text
    // that is not a number is refused with the table name as prefix.
    table.Append();
    EXPECT_THAT([&] { table.SetField(QStringLiteral("ID"), QStringLiteral("abc")); },
                ThrowsMessage<StoreError>(StrEq("t: 'abc' is not a valid integer for field 'ID'")));
}

// FindField reports a missing name with -1, while FieldIndex throws. A Field accessor with a
// missing name is built without error and throws only when it is read.
TEST(TableStore, FieldsAreFoundWithoutRegardToCase) {
    Table table(QStringLiteral("t"), SmallFields());
    EXPECT_EQ(table.FieldIndex(u"nAmE"), 1);
    EXPECT_EQ(table.FindField(u"missing"), -1);
    EXPECT_THAT([&] { table.FieldIndex(u"missing"); },
                ThrowsMessage<StoreError>(StrEq("t: Field 'missing' not found")));
    Field accessor(table, QStringLiteral("missing"));
    EXPECT_THAT([&] { accessor.AsString(); },
                ThrowsMessage<StoreError>(StrEq("t: Field 'missing' not found")));
}

TEST(TableStore, InvalidFieldDefinitionsAreRefused) {
    // Wrapping the construction in a lambda makes the constructor run inside EXPECT_THAT, so its
    // exception can be matched.
    const auto make = [](std::vector<FieldDef> fields) {
        return [fields] { Table(QStringLiteral("t"), fields); };
    };
    // The duplicate check ignores case, and the message names the later spelling 'id'.
    EXPECT_THAT(
        make({{QStringLiteral("ID"), FieldType::Integer, 0},
              {QStringLiteral("id"), FieldType::WideText, 5}}),
        ThrowsMessage<StoreError>(StrEq("Invalid field definition: two fields are named 'id'")));
    EXPECT_THAT(
        make({{QStringLiteral("Name"), FieldType::AnsiText, 0}}),
        ThrowsMessage<StoreError>(StrEq("Invalid field definition: field 'Name' has the size 0")));
    EXPECT_THAT(make({}), ThrowsMessage<StoreError>(
                              StrEq("Invalid field definition: a table needs at least one field")));
}

// ---------------------------------------------------------------------------------------------
// The current row

TEST_F(TableWithRows, WalkVisitsEveryRowInAppendOrder) {
    // An empty table is at Eof before any row exists. After Add the last row is current, and First
    // moves to position 0.
    EXPECT_TRUE(table.Eof()) << "empty view";
    Add({3, 1, 2});
    EXPECT_THAT(Ids(), ElementsAre(3, 1, 2));
    table.First();
    EXPECT_FALSE(table.Eof()) << "a row is current";
    EXPECT_EQ(table.RecNo(), 0);
}

// Close hides the rows from RecordCount but keeps them in TotalRowCount. Open then goes to row 0
// instead of back to row 2.
TEST_F(TableWithRows, ReopeningKeepsTheRowsAndGoesToTheFirst) {
    Add({1, 2, 3});
    table.MoveTo(2);
    table.Close();
    EXPECT_FALSE(table.Active());
    EXPECT_TRUE(table.Eof());
    EXPECT_EQ(table.RecordCount(), 0) << "closed";
    EXPECT_EQ(table.TotalRowCount(), 3);
    table.Open();
    EXPECT_EQ(table.RecordCount(), 3);
    EXPECT_EQ(table.RecNo(), 0);
    EXPECT_EQ(table.AsInteger(u"ID"), 1);
}

// Every listed row operation throws the same message, whereas AsInteger on a closed table quietly
// gives 0.
TEST_F(TableWithRows, ClosedTableRefusesRowOperations) {
    Add({1});
    table.Close();
    for (const auto& operation : std::vector<std::function<void()>>{
             [&] { table.First(); }, [&] { table.Next(); }, [&] { table.Append(); },
             [&] { table.Delete(); }, [&] { table.MoveTo(0); }, [&] { table.StringAt(0, 0); }}) {
        EXPECT_THAT(operation, ThrowsMessage<StoreError>(StrEq("t: Table is not open")));
    }
    EXPECT_EQ(table.AsInteger(u"ID"), 0) << "no current row";
}

// On a fresh table neither call has a pending row to act on.
TEST_F(TableWithRows, PostAndSetFieldNeedAnAppendedRow) {
    EXPECT_THAT([&] { table.Post(); },
                ThrowsMessage<StoreError>(StrEq("t: No row is being appended")));
    EXPECT_THAT([&] { table.SetField(u"ID", 1); },
                ThrowsMessage<StoreError>(StrEq("t: No row is being appended")));
}

// While a row is pending, Eof is true and its fields read as 0 or empty. RecordCount leaves the
// pending row out until Post stores it at the end, at position 2 for a third row.
TEST_F(TableWithRows, AppendedRowIsCurrentUntilPosted) {
    Add({1, 2});
    table.Append();
    EXPECT_TRUE(table.Appending());
    EXPECT_TRUE(table.Eof());
    EXPECT_EQ(table.AsInteger(u"ID"), 0);
    EXPECT_EQ(table.AsString(u"Name"), QString());
    table.SetField(u"ID", 9);
    EXPECT_EQ(table.AsInteger(u"ID"), 9);
    EXPECT_EQ(table.RecordCount(), 2) << "not yet stored";
    table.Post();
    EXPECT_FALSE(table.Appending());
    EXPECT_EQ(table.RecordCount(), 3);
    EXPECT_EQ(table.RecNo(), 2);
    EXPECT_EQ(table.AsInteger(u"ID"), 9);
}

// First posts a pending row if any field was set and drops it if none was. Close likewise keeps
// the filled row, so two rows remain.
TEST_F(TableWithRows, MovingCompletesAPendingRowOnlyWhenAFieldWasSet) {
    table.Append();
    table.SetField(u"ID", 5);
    table.First();
    EXPECT_THAT(Ids(), ElementsAre(5));
    table.Append();
    table.First();
    EXPECT_EQ(table.TotalRowCount(), 1) << "untouched row dropped";
    table.Append();
    table.SetField(u"Name", QStringLiteral("x"));
    table.Close();
    EXPECT_EQ(table.TotalRowCount(), 2) << "closing keeps a filled row";
}

// Trace: [1,2,3,4], row 1 (ID 2) deleted, ID 3 takes its place. Then ID 4 at the last position is
// deleted, and the current row moves back to ID 3. Two more deletes empty the table, and a third
// throws.
TEST_F(TableWithRows, DeleteMakesTheNextVisibleRowCurrent) {
    Add({1, 2, 3, 4});
    table.MoveTo(1);
    table.Delete();
    EXPECT_EQ(table.AsInteger(u"ID"), 3);
    table.MoveTo(2);
    table.Delete();
    EXPECT_EQ(table.AsInteger(u"ID"), 3) << "deleting the last row goes back one";
    EXPECT_THAT(Ids(), ElementsAre(1, 3));
    EXPECT_EQ(table.TotalRowCount(), 2);
    table.First();
    table.Delete();
    table.Delete();
    EXPECT_TRUE(table.Eof());
    EXPECT_THAT([&] { table.Delete(); }, ThrowsMessage<StoreError>(StrEq("t: No current row")));
}

// The visible rows are the 7s at stored positions 0, 2 and 3. Next moves from the first to the
// second visible row, so Delete removes stored position 2, leaving [7,1,7].
TEST_F(TableWithRows, DeleteUnderAFilterRemovesTheVisibleRow) {
    Add({7, 1, 7, 7});
    table.SetFilter(QStringLiteral("ID = 7"));
    table.SetFiltered(true);
    table.Next();
    table.Delete();
    EXPECT_EQ(table.RecordCount(), 2);
    EXPECT_EQ(table.TotalRowCount(), 3);
    table.SetFiltered(false);
    EXPECT_THAT(Ids(), ElementsAre(7, 1, 7));
}

// Delete acts on the pending row, not on the stored row with ID 1.
TEST_F(TableWithRows, DeleteWhileAppendingDropsTheNewRow) {
    Add({1});
    table.Append();
    table.SetField(u"ID", 2);
    table.Delete();
    EXPECT_FALSE(table.Appending());
    EXPECT_THAT(Ids(), ElementsAre(1));
}

// With [1,7,2,7] filtered, visible row 1 is the last stored row, so column 0 gives 7 and column 1
// gives "n7". Position 2 is out of range because only two rows are visible, and MoveTo uses the
// same visible positions.
TEST_F(TableWithRows, GridReadsVisibleRowsByPosition) {
    Add({1, 7, 2, 7});
    table.SetFilter(QStringLiteral("ID = 7"));
    table.SetFiltered(true);
    EXPECT_EQ(table.IntegerAt(1, 0), 7);
    EXPECT_EQ(table.StringAt(1, 1), QStringLiteral("n7"));
    EXPECT_THAT([&] { table.StringAt(2, 1); },
                ThrowsMessage<StoreError>(StrEq("t: Row 2 does not exist")));
    table.MoveTo(1);
    EXPECT_EQ(table.RecNo(), 1);
}

// ---------------------------------------------------------------------------------------------
// Counting, emptying, filtering

TEST_F(TableWithRows, RecordCountFollowsTheFilterAndTotalRowCountDoesNot) {
    Add({7, 1, 7});
    table.SetFilter(QStringLiteral("ID = 7"));
    table.SetFiltered(true);
    EXPECT_EQ(table.RecordCount(), 2);
    EXPECT_EQ(table.TotalRowCount(), 3);
    EXPECT_THAT(Ids(), ElementsAre(7, 7));
}

// The posted 8 is stored but hidden, so no visible row is current and Eof is true. The next 7 is
// visible, and it becomes current at position 1.
TEST_F(TableWithRows, PostedRowIsVisibleOnlyWhenTheFilterHoldsForIt) {
    Add({7});
    table.SetFilter(QStringLiteral("ID = 7"));
    table.SetFiltered(true);
    Add({8});
    EXPECT_EQ(table.RecordCount(), 1);
    EXPECT_TRUE(table.Eof());
    Add({7});
    EXPECT_EQ(table.RecordCount(), 2);
    EXPECT_EQ(table.RecNo(), 1);
}

// Rows hidden by the filter are removed too, while the filter text and flag remain. The next Add
// is filtered again.
TEST_F(TableWithRows, EmptyRemovesHiddenRowsAndKeepsTheFilter) {
    Add({7, 1, 2});
    table.SetFilter(QStringLiteral("ID = 7"));
    table.SetFiltered(true);
    table.EmptyDataSet();
    EXPECT_EQ(table.TotalRowCount(), 0);
    EXPECT_EQ(table.Filter(), QStringLiteral("ID = 7"));
    EXPECT_TRUE(table.Filtered());
    Add({1, 7});
    EXPECT_THAT(Ids(), ElementsAre(7)) << "the filter still applies";
}

// The trailing "and" fails to parse. The flag stays clear, the text is kept as written, and every
// row stays visible.
TEST_F(TableWithRows, FilterThatDoesNotParseLeavesTheFlagCleared) {
    Add({1, 2});
    table.SetFilter(QStringLiteral(" ID  = 1 and "));
    EXPECT_THAT([&] { table.SetFiltered(true); },
                ThrowsMessage<FilterError>(StrEq("Expression expected but nothing found")));
    EXPECT_FALSE(table.Filtered());
    EXPECT_EQ(table.Filter(), QStringLiteral(" ID  = 1 and "));
    EXPECT_EQ(table.RecordCount(), 2);
}

// While the flag is clear, any text is accepted unparsed. While it is set, the new text is parsed
// at once, and a failure clears the flag and shows every row again.
TEST_F(TableWithRows, TextChangesAreCheckedOnlyWhileTheFlagIsSet) {
    Add({1, 2});
    EXPECT_NO_THROW(table.SetFilter(QStringLiteral("((")));
    table.SetFilter(QStringLiteral("ID = 2"));
    table.SetFiltered(true);
    EXPECT_THAT(Ids(), ElementsAre(2));
    EXPECT_THAT([&] { table.SetFilter(QStringLiteral("ID = ")); },
                ThrowsMessage<FilterError>(StrEq("Expression expected but nothing found")));
    EXPECT_FALSE(table.Filtered());
    EXPECT_THAT(Ids(), ElementsAre(1, 2));
}

// Setting the flag on a closed table parses nothing; the parse happens at Open. An unknown field
// then throws FilterError, yet the table still opens with the flag cleared and every row visible.
TEST_F(TableWithRows, FlagSetOnAClosedTableIsParsedWhenItOpens) {
    Add({1, 2});
    table.Close();
    table.SetFilter(QStringLiteral("ID = 2"));
    table.SetFiltered(true);
    table.Open();
    EXPECT_THAT(Ids(), ElementsAre(2));

    table.Close();
    table.SetFilter(QStringLiteral("Nome = 'x'"));
    EXPECT_THAT([&] { table.Open(); },
                ThrowsMessage<FilterError>(StrEq("t: Field 'Nome' not found")));
    EXPECT_TRUE(table.Active());
    EXPECT_FALSE(table.Filtered());
    EXPECT_THAT(Ids(), ElementsAre(1, 2));
}

// Clearing the flag also makes the first row current.
TEST_F(TableWithRows, ClearingTheFlagShowsEveryRowAgain) {
    Add({1, 2, 3});
    table.SetFilter(QStringLiteral("ID > 1"));
    table.SetFiltered(true);
    EXPECT_EQ(table.RecordCount(), 2);
    table.SetFiltered(false);
    EXPECT_EQ(table.RecordCount(), 3);
    EXPECT_EQ(table.AsInteger(u"ID"), 1) << "the first row is current";
}

// A filter of only spaces is accepted and hides no row.
TEST_F(TableWithRows, BlankFilterHidesNothing) {
    Add({1, 2});
    table.SetFilter(QStringLiteral("  "));
    table.SetFiltered(true);
    EXPECT_EQ(table.RecordCount(), 2);
}

}  // namespace
}  // namespace korvane::store

namespace korvane::store {
namespace {

// Records what a table tells its listeners, and checks each time that the visible row count is
// what a view following the calls would hold.
class RecordingListener : public TableListener {
public:
    // Rows starts at the visible count when the listener is added. It then moves by one per append
    // or removal and is re-read on reset, so it matches RecordCount only if the notifications are
    // complete and correct.
    explicit RecordingListener(Table& ATable) : FTable(ATable), Rows(ATable.RecordCount()) {
        FTable.AddListener(this);
    }
    // Unregistering in the destructor keeps the table from calling a destroyed listener.
    ~RecordingListener() override { FTable.RemoveListener(this); }

    void RowAppended() override {
        Calls.push_back("appended");
        ++Rows;
    }
    void RowRemoved(int AIndex) override {
        Calls.push_back("removed " + std::to_string(AIndex));
        --Rows;
    }
    void RowsReset() override {
        Calls.push_back("reset");
        Rows = FTable.RecordCount();
    }

    Table& FTable;
    int Rows;
    std::vector<std::string> Calls;
};

// Trace: Rows 3, then appending 4 gives 4. The filter sends a reset, leaving 2 (IDs 3 and 4). The
// hidden 1 sends nothing, and 7 gives 3. Deleting ID 3 at visible position 0 gives 2, and Close,
// Open and EmptyDataSet each send a reset.
TEST_F(TableWithRows, ListenersFollowTheVisibleRowsThroughEveryChange) {
    Add({1, 2, 3});
    RecordingListener view(table);
    Add({4});
    table.SetFilter(QStringLiteral("ID > 2"));
    table.SetFiltered(true);
    Add({1});  // hidden by the filter: nothing to tell
    Add({7});
    table.First();
    table.Delete();  // row ID 3, the first visible one
    table.Close();
    table.Open();
    table.EmptyDataSet();
    EXPECT_THAT(view.Calls, ElementsAre("appended", "reset", "appended", "removed 0", "reset",
                                        "reset", "reset"));
    EXPECT_EQ(view.Rows, table.RecordCount());
}

// The reset is sent even though SetFiltered throws. The re-read count is 2 because the flag ends
// cleared.
TEST_F(TableWithRows, AFilterThatDoesNotParseStillTellsTheListeners) {
    Add({1, 2});
    table.SetFilter(QStringLiteral("ID >"));
    RecordingListener view(table);
    EXPECT_ANY_THROW(table.SetFiltered(true));
    EXPECT_THAT(view.Calls, ElementsAre("reset"));
    EXPECT_EQ(view.Rows, 2);
}

// The listener is destroyed before the table changes, so this passes only if RemoveListener really
// unregisters it.
TEST_F(TableWithRows, ARemovedListenerHearsNothingMore) {
    auto view = std::make_unique<RecordingListener>(table);
    view.reset();
    Add({1});  // would use a destroyed listener if it were still registered
    EXPECT_EQ(table.RecordCount(), 1);
}

}  // namespace
}  // namespace korvane::store
