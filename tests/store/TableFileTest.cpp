// Table files: what a save writes and a load brings back, and how bad files and failed saves are
// reported.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <limits>

#include "store/Table.h"
#include "store/TableFile.h"
#include "tests/store/StoreTestSupport.h"

namespace korvane::store {
namespace {

using test::WalkIntegers;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;
using testing::StrEq;
using testing::ThrowsMessage;

// One field of each type, so every test exercises all three types. The sizes 40 and 30 show up
// again in the saved field definitions.
std::vector<FieldDef> AllTypes() {
    return {
        {QStringLiteral("Num"), FieldType::Integer, 0},
        {QStringLiteral("Wide"), FieldType::WideText, 40},
        {QStringLiteral("Ansi"), FieldType::AnsiText, 30},
    };
}

// One row as plain values. The defaulted == lets whole lists of rows be compared with EXPECT_EQ.
struct Values {
    qint32 num;
    QString wide;
    QString ansi;
    friend bool operator==(const Values&, const Values&) = default;
};

// gtest calls this overload to print a Values in failure messages.
void PrintTo(const Values& AValues, std::ostream* AOut) {
    *AOut << AValues.num << " '" << AValues.wide.toStdString() << "' '"
          << AValues.ansi.toStdString() << "'";
}

// The rows cover the edges: the qint32 minimum and maximum, 0 and -1. The texts include ASCII,
// accented Latin, Cyrillic with an emoji, CJK, empty strings, and quotes followed by "; DROP TABLE
// x", which must come back as ordinary data. The AnsiText column also gets characters in and near
// the U+0080..U+009F range, and these must read back exactly.
const std::vector<Values> kValues = {
    {std::numeric_limits<qint32>::min(), QStringLiteral("plain ascii"),
     QStringLiteral("01/02/2020")},
    {std::numeric_limits<qint32>::max(), QString::fromUtf16(u"Ação é Latin-1"),
     QString::fromUtf16(u"€‚ƒ„…†‡ˆ‰Š‹Œ\u0081\u008D\u008F\u0090\u009D")},
    {0, QString::fromUtf16(u"Привет \U0001F600 中文"), QString::fromUtf16(u"ÿþý")},
    {-1, QString(), QString()},
    {42, QString::fromUtf16(u"it's \"quoted\"; DROP TABLE x"), QStringLiteral("1,205")},
};

class TableFile : public testing::Test {
protected:
    // Every test writes into this folder, so an invalid folder stops the test before it does
    // anything.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString Path(const QString& AName) const { return dir.filePath(AName); }

    // Appends and posts one row per value, in order, setting all three fields each time.
    static void Fill(Table& ATable, const std::vector<Values>& ARows) {
        for (const Values& row : ARows) {
            ATable.Append();
            ATable.SetField(u"Num", row.num);
            ATable.SetField(u"Wide", row.wide);
            ATable.SetField(u"Ansi", row.ansi);
            ATable.Post();
        }
    }

    // Collects the visible rows from First until Eof, in the table's order.
    static std::vector<Values> Read(Table& ATable) {
        std::vector<Values> rows;
        for (ATable.First(); !ATable.Eof(); ATable.Next()) {
            rows.push_back(
                {ATable.AsInteger(u"Num"), ATable.AsString(u"Wide"), ATable.AsString(u"Ansi")});
        }
        return rows;
    }

    // Returns the raw bytes of a file, or an empty array when the file cannot be opened.
    static QByteArray Contents(const QString& APath) {
        QFile file(APath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Entries of the folder other than those named.
    QStringList Leftovers(const QStringList& AExpected) const {
        // Hidden entries are listed too, so dotfiles and "-journal" files left beside a table file
        // count as leftovers.
        QStringList entries =
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        for (const QString& name : AExpected) entries.removeAll(name);
        return entries;
    }

    QTemporaryDir dir;
};

// The file is loaded into a table with a different field list and an existing row. The load must
// replace both the fields and the rows, leave the table active on row 0, keep the file readable
// and writable by its owner only, and leave no temporary file beside it.
TEST_F(TableFile, LoadBringsBackFieldsAndRowsInOrder) {
    Table saved(QStringLiteral("t"), AllTypes());
    Fill(saved, kValues);
    saved.SaveToFile(Path(QStringLiteral("t.cds")));

    // The field X and its "old" row must be gone after the load.
    Table loaded(QStringLiteral("t"), {{QStringLiteral("X"), FieldType::AnsiText, 3}});
    loaded.Append();
    loaded.SetField(u"X", QStringLiteral("old"));
    loaded.Post();
    loaded.LoadFromFile(Path(QStringLiteral("t.cds")));

    EXPECT_EQ(loaded.FieldDefs(), AllTypes()) << "the file's fields replace the table's";
    EXPECT_TRUE(loaded.Active());
    EXPECT_EQ(loaded.RecNo(), 0);
    EXPECT_EQ(Read(loaded), kValues);
    // ReadOwner/WriteOwner together with ReadUser/WriteUser is Qt's owner read/write; group and
    // others get no flags.
    EXPECT_EQ(QFile::permissions(Path(QStringLiteral("t.cds"))),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser)
        << "private to the user";
    EXPECT_THAT(Leftovers({QStringLiteral("t.cds")}), testing::IsEmpty());
}

// The saved file is read with SQLite directly. korvane_table holds the table's name and a 1.
// korvane_fields holds one row per field: position, name, type name and size. The rows themselves
// sit in an SQLite table named after the Table.
TEST_F(TableFile, FileIsAnSqliteTableOfTheSameNameWithItsDefinitions) {
    Table saved(QStringLiteral("cds_anexos"), AllTypes());
    Fill(saved, {kValues[1]});
    saved.SaveToFile(Path(QStringLiteral("a.cds")));

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(Path(QStringLiteral("a.cds"))).constData(), &db,
                              SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    std::vector<std::string> lines;
    // Joins the columns of each result row with '|' and writes NULL for SQL NULL, so the rows of
    // all three SELECTs end up in one flat list.
    const auto collect = [](void* out, int columns, char** values, char**) {
        std::string line;
        for (int i = 0; i < columns; ++i)
            line += std::string(i ? "|" : "") + (values[i] ? values[i] : "NULL");
        static_cast<std::vector<std::string>*>(out)->push_back(line);
        return 0;
    };
    ASSERT_EQ(sqlite3_exec(db,
                           "SELECT * FROM korvane_table; SELECT * FROM korvane_fields;"
                           "SELECT Num, typeof(Num), Wide, Ansi FROM cds_anexos;",
                           collect, &lines, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    // The typeof result "integer" shows that Num is stored as an SQLite integer, and 2147483647
    // shows that the qint32 maximum survives.
    EXPECT_THAT(lines, ElementsAre("cds_anexos|1", "0|Num|Integer|0", "1|Wide|WideText|40",
                                   "2|Ansi|AnsiText|30",
                                   "2147483647|integer|Ação é Latin-1|"
                                   "€‚ƒ„…†‡ˆ‰Š‹Œ\u0081\u008D\u008F\u0090\u009D"));
}

// Under the filter Num > 0 the visible rows are INT_MAX and 42, so First followed by Delete
// removes INT_MAX. The rows the filter hides (the minimum, 0 and -1) are still saved. Only the
// deleted row is missing after the load.
TEST_F(TableFile, SaveWritesHiddenRowsButNotDeletedOnes) {
    Table table(QStringLiteral("t"), AllTypes());
    Fill(table, kValues);
    table.SetFilter(QStringLiteral("Num > 0"));
    table.SetFiltered(true);
    table.First();
    table.Delete();  // INT_MAX
    table.SaveToFile(Path(QStringLiteral("t.cds")));

    Table loaded(QStringLiteral("t"), AllTypes());
    loaded.LoadFromFile(Path(QStringLiteral("t.cds")));
    EXPECT_THAT(WalkIntegers(loaded, QStringLiteral("Num")),
                ElementsAre(std::numeric_limits<qint32>::min(), 0, -1, 42));
}

// Saving and then loading back into the same table keeps the filter text and the Filtered flag, so
// 1 of the 5 rows stays visible.
TEST_F(TableFile, FilterTextAndFlagSurviveSaveAndLoad) {
    Table table(QStringLiteral("t"), AllTypes());
    Fill(table, kValues);
    table.SetFilter(QStringLiteral("Num = 42"));
    table.SetFiltered(true);
    table.SaveToFile(Path(QStringLiteral("t.cds")));
    table.LoadFromFile(Path(QStringLiteral("t.cds")));
    EXPECT_TRUE(table.Filtered());
    EXPECT_EQ(table.RecordCount(), 1);
    EXPECT_EQ(table.TotalRowCount(), 5);
}

// SaveToFile posts a pending appended row that has a value set: Appending turns false and the
// table has 2 rows. A pending row with nothing set is not written, so u.cds still loads as 2 rows.
TEST_F(TableFile, SaveStoresAPendingRowThatHasValues) {
    Table table(QStringLiteral("t"), AllTypes());
    Fill(table, {kValues[0]});
    table.Append();
    table.SetField(u"Num", 5);
    table.SaveToFile(Path(QStringLiteral("t.cds")));
    EXPECT_FALSE(table.Appending());
    EXPECT_EQ(table.TotalRowCount(), 2);

    table.Append();  // nothing set: not a row
    table.SaveToFile(Path(QStringLiteral("u.cds")));

    Table loaded(QStringLiteral("t"), AllTypes());
    loaded.LoadFromFile(Path(QStringLiteral("t.cds")));
    EXPECT_THAT(WalkIntegers(loaded, QStringLiteral("Num")),
                ElementsAre(std::numeric_limits<qint32>::min(), 5));
    loaded.LoadFromFile(Path(QStringLiteral("u.cds")));
    EXPECT_EQ(loaded.TotalRowCount(), 2);
}

// Saving a closed table writes no file at all and does not throw.
TEST_F(TableFile, SaveOfAClosedTableDoesNothing) {
    Table table(QStringLiteral("t"), AllTypes());
    Fill(table, kValues);
    table.Close();
    table.SaveToFile(Path(QStringLiteral("t.cds")));
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("t.cds"))));
}

// With zero rows the field definitions are still saved. Loading applies them and leaves the cursor
// at Eof.
TEST_F(TableFile, EmptyTableRoundTrips) {
    Table table(QStringLiteral("t"), AllTypes());
    table.SaveToFile(Path(QStringLiteral("t.cds")));
    Table loaded(QStringLiteral("t"), {{QStringLiteral("X"), FieldType::Integer, 0}});
    loaded.LoadFromFile(Path(QStringLiteral("t.cds")));
    EXPECT_EQ(loaded.FieldDefs(), AllTypes());
    EXPECT_EQ(loaded.TotalRowCount(), 0);
    EXPECT_TRUE(loaded.Eof());
}

// After the load the table has only the field X, so the filter "Num = 1" cannot be applied. The
// load then throws FilterError with the table name as a prefix, yet it keeps the loaded fields,
// stays active and switches filtering off.
TEST_F(TableFile, LoadedFilterThatNoLongerParsesOpensUnfiltered) {
    Table other(QStringLiteral("t"), {{QStringLiteral("X"), FieldType::Integer, 0}});
    other.SaveToFile(Path(QStringLiteral("o.cds")));
    Table table(QStringLiteral("t"), AllTypes());
    table.SetFilter(QStringLiteral("Num = 1"));
    table.SetFiltered(true);
    EXPECT_THAT([&] { table.LoadFromFile(Path(QStringLiteral("o.cds"))); },
                ThrowsMessage<FilterError>(StrEq("t: Field 'Num' not found")));
    EXPECT_EQ(table.FieldCount(), 1) << "the file was loaded";
    EXPECT_TRUE(table.Active());
    EXPECT_FALSE(table.Filtered());
}

// ---------------------------------------------------------------------------------------------
// Files that cannot be loaded

class BadTableFile : public TableFile {
protected:
    // Loading `APath` raises `AMatcher` and leaves the table as it was.
    template <typename Matcher>
    void ExpectLoadFails(const QString& APath, Matcher AMatcher) {
        // Each test starts from a table with the AllTypes fields and the single row 42. After the
        // failed load both the fields and the row must be unchanged, so a failing load must not
        // touch the table.
        Table table(QStringLiteral("t"), AllTypes());
        Fill(table, {kValues[4]});
        EXPECT_THAT([&] { table.LoadFromFile(APath); }, ThrowsMessage<StoreError>(AMatcher));
        EXPECT_EQ(table.FieldDefs(), AllTypes());
        EXPECT_THAT(WalkIntegers(table, QStringLiteral("Num")), ElementsAre(42));
    }

    // WriteOnly truncates the file, so AContents replaces anything written earlier. The file
    // closes when it goes out of scope.
    void WriteFile(const QString& APath, const QByteArray& AContents) {
        QFile file(APath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(AContents);
    }
};

// A missing path gives the "no such file" message, and the load must not leave an empty file
// behind.
TEST_F(BadTableFile, MissingFileIsNamed) {
    const QString path = Path(QStringLiteral("missing.cds"));
    ExpectLoadFails(
        path,
        StrEq(QStringLiteral("Cannot read table file '%1': no such file").arg(path).toStdString()));
    EXPECT_FALSE(QFile::exists(path)) << "loading creates nothing";
}

// A folder path gets its own "not a file" message.
TEST_F(BadTableFile, FolderIsNamed) {
    ExpectLoadFails(dir.path(), StrEq(QStringLiteral("Cannot read table file '%1': not a file")
                                          .arg(dir.path())
                                          .toStdString()));
}

// A hundred copies of a short mail-like text. The message is built from the file name and SQLite's
// own error text.
TEST_F(BadTableFile, FileThatIsNotSqliteIsNamed) {
    const QString path = Path(QStringLiteral("text.cds"));
    WriteFile(path, QByteArray("From ana@example.com\r\nSubject: not a table\r\n").repeated(100));
    ExpectLoadFails(path, StrEq(QStringLiteral("'%1' is not a table file: file is not a database")
                                    .arg(path)
                                    .toStdString()));
}

// A zero-byte file opens as an empty SQLite database. It is refused later, for lacking the
// definitions, with the same message as a foreign SQLite file.
TEST_F(BadTableFile, EmptyFileIsNotATableFile) {
    const QString path = Path(QStringLiteral("empty.cds"));
    WriteFile(path, QByteArray());
    ExpectLoadFails(path, StrEq(QStringLiteral("'%1' is not a table file: it holds no table "
                                               "definition")
                                    .arg(path)
                                    .toStdString()));
}

// A valid SQLite file with its own table t and a row, but no korvane_table or korvane_fields,
// counts as holding no table definition.
TEST_F(BadTableFile, SqliteFileWithoutOurDefinitionsIsNamed) {
    const QString path = Path(QStringLiteral("foreign.cds"));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(db, "CREATE TABLE t(a); INSERT INTO t VALUES (1);", nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
    ExpectLoadFails(path, StrEq(QStringLiteral("'%1' is not a table file: it holds no table "
                                               "definition")
                                    .arg(path)
                                    .toStdString()));
}

TEST_F(BadTableFile, DefinitionsThatDoNotMatchTheRowsAreRefused) {
    const QString path = Path(QStringLiteral("t.cds"));
    Table table(QStringLiteral("t"), AllTypes());
    table.SaveToFile(path);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    // Position 1 is the field Wide. Once its type name is Blob, the load refuses the file and
    // names both the field and the unknown type.
    ASSERT_EQ(sqlite3_exec(db, "UPDATE korvane_fields SET type = 'Blob' WHERE position = 1",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    ExpectLoadFails(path, StrEq(QStringLiteral("'%1' is not a table file: field 'Wide' has the "
                                               "unknown type 'Blob'")
                                    .arg(path)
                                    .toStdString()));
}

// 2000 rows make the file larger than 16384 bytes. Every byte after the first 4096 is then
// overwritten while the header page stays intact, so the damage shows up only when the rest is
// read. The check is only that the message names the file.
TEST_F(BadTableFile, CorruptFileIsNamed) {
    const QString path = Path(QStringLiteral("t.cds"));
    Table table(QStringLiteral("t"), AllTypes());
    std::vector<Values> many;
    for (int i = 0; i < 2000; ++i) many.push_back({i, QStringLiteral("row %1").arg(i), QString()});
    Fill(table, many);
    table.SaveToFile(path);
    QByteArray bytes = Contents(path);
    ASSERT_GT(bytes.size(), 16384);
    // Keep the header page, scramble the rest.
    for (qsizetype i = 4096; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 3);
    WriteFile(path, bytes);
    ExpectLoadFails(path, HasSubstr(QStringLiteral("'%1'").arg(path).toStdString()));
}

// Cutting the file to half its size removes data the header still counts on. The load must fail
// and name the file rather than hand back some of the rows.
TEST_F(BadTableFile, TruncatedFileIsNamed) {
    const QString path = Path(QStringLiteral("t.cds"));
    Table table(QStringLiteral("t"), AllTypes());
    std::vector<Values> many;
    for (int i = 0; i < 2000; ++i) many.push_back({i, QStringLiteral("row %1").arg(i), QString()});
    Fill(table, many);
    table.SaveToFile(path);
    const QByteArray bytes = Contents(path);
    WriteFile(path, bytes.left(bytes.size() / 2));
    ExpectLoadFails(path, HasSubstr(QStringLiteral("'%1'").arg(path).toStdString()));
}

TEST_F(BadTableFile, FileOfAnotherTableIsRefusedNamingBoth) {
    // The attachment table's file copied over the message table's.
    const QString path = Path(QStringLiteral("cds_mens.cds"));
    // A file saved by a table named cds_anexos is loaded into the table t. It is refused with a
    // message that names both tables, and t keeps its fields and its row 42.
    Table other(QStringLiteral("cds_anexos"), {{QStringLiteral("ID"), FieldType::Integer, 0}});
    other.SaveToFile(path);
    Table table(QStringLiteral("t"), AllTypes());
    Fill(table, {kValues[4]});
    EXPECT_THAT([&] { table.LoadFromFile(path); },
                ThrowsMessage<StoreError>(StrEq(
                    QStringLiteral("'%1' holds the table 'cds_anexos', not 't'").arg(path).toStdString())));
    EXPECT_EQ(table.FieldDefs(), AllTypes());
    EXPECT_THAT(WalkIntegers(table, QStringLiteral("Num")), ElementsAre(42));
}

// After a load replaced the fields with X, ResetToOwnFields brings back the fields given to the
// constructor and leaves no rows. Rows appended afterwards use those fields.
TEST_F(TableFile, ResetToOwnFieldsUndoesTheFieldsOfALoad) {
    Table other(QStringLiteral("t"), {{QStringLiteral("X"), FieldType::Integer, 0}});
    other.SaveToFile(Path(QStringLiteral("t.cds")));
    Table table(QStringLiteral("t"), AllTypes());
    table.LoadFromFile(Path(QStringLiteral("t.cds")));
    ASSERT_EQ(table.FieldCount(), 1);
    table.ResetToOwnFields();
    EXPECT_EQ(table.FieldDefs(), AllTypes());
    EXPECT_EQ(table.TotalRowCount(), 0);
    Fill(table, {kValues[0]});
    EXPECT_EQ(Read(table), std::vector<Values>{kValues[0]});
}

// Texts whose UTF-16 is not well formed: a lone surrogate must not take its neighbours along.
struct SurrogateCase {
    // Printed in failures, and used as the suffix of each instantiated test's name.
    const char* name;
    QString stored;
    QString loaded;  // a lone surrogate reads back as U+FFFD
};

void PrintTo(const SurrogateCase& ACase, std::ostream* AOut) { *AOut << ACase.name; }

// Each case pairs the text stored with the text expected back. A lone high or low surrogate
// becomes U+FFFD, while the characters around it keep their values, including a valid pair right
// after a lone high surrogate. A well-formed pair on its own comes back unchanged.
const SurrogateCase kSurrogateCases[] = {
    {"LoneHighBeforeAscii", QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b"),
     QStringLiteral("a") + QChar(0xFFFD) + QStringLiteral("b")},
    {"LoneLowAtTheEnd", QStringLiteral("xy") + QChar(0xDC00), QStringLiteral("xy") + QChar(0xFFFD)},
    {"LoneHighThenAPair",
     QString(QChar(0xD83D)) + QChar(0xD83D) + QChar(0xDE00) + QStringLiteral("é"),
     QString(QChar(0xFFFD)) + QChar(0xD83D) + QChar(0xDE00) + QStringLiteral("é")},
    {"PairAlone", QString(QChar(0xD83D)) + QChar(0xDE00), QString(QChar(0xD83D)) + QChar(0xDE00)},
};

class SurrogateRoundTrip : public TableFile, public testing::WithParamInterface<SurrogateCase> {};

TEST_P(SurrogateRoundTrip, NeighboursSurviveSaveAndLoad) {
    const SurrogateCase& c = GetParam();
    // When append is false the path has no file yet, and AppendNewRows writes it whole. When
    // append is true an empty save comes first, so AppendNewRows adds just the new row. Both ways
    // must treat surrogates the same.
    for (const bool append : {false, true}) {
        const QString path = Path(append ? QStringLiteral("appended.cds") : QStringLiteral("t.cds"));
        Table table(QStringLiteral("t"), AllTypes());
        if (append) table.SaveToFile(path);
        Fill(table, {{1, c.stored, QString()}});
        table.AppendNewRows(path);
        Table loaded(QStringLiteral("t"), AllTypes());
        loaded.LoadFromFile(path);
        EXPECT_EQ(Read(loaded), (std::vector<Values>{{1, c.loaded, QString()}}))
            << (append ? "appended" : "saved whole");
    }
}

// The lambda turns each case's name into the test name, for example
// Cases/SurrogateRoundTrip.NeighboursSurviveSaveAndLoad/PairAlone.
INSTANTIATE_TEST_SUITE_P(Cases, SurrogateRoundTrip, testing::ValuesIn(kSurrogateCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.name); });

// ---------------------------------------------------------------------------------------------
// Appending new rows

TEST_F(TableFile, AppendNewRowsWritesOnlyTheRowsPostedSince) {
    // After a whole save of 2 rows, each AppendNewRows writes only the rows posted since the last
    // write: 1 row, then 2, then none. Loading gives all 5 rows once each and in order.
    const QString path = Path(QStringLiteral("t.cds"));
    Table table(QStringLiteral("t"), AllTypes());
    Fill(table, {kValues[0], kValues[1]});
    table.SaveToFile(path);
    Fill(table, {kValues[2]});
    table.AppendNewRows(path);
    Fill(table, {kValues[3], kValues[4]});
    table.AppendNewRows(path);
    // A second call with nothing new must add nothing; writing a row twice would show up as a
    // sixth row.
    table.AppendNewRows(path);

    Table loaded(QStringLiteral("t"), AllTypes());
    loaded.LoadFromFile(path);
    EXPECT_EQ(Read(loaded), (std::vector<Values>{kValues[0], kValues[1], kValues[2], kValues[3],
                                                 kValues[4]}));
    EXPECT_THAT(Leftovers({QStringLiteral("t.cds")}), testing::IsEmpty()) << "no journal stays";
}

// EmptyDataSet drops the rows the file already holds, so t.cds is rewritten with just kValues[2]
// instead of having it appended after the old two. other.cds, which this table never wrote, is
// also written whole.
TEST_F(TableFile, AppendNewRowsAfterEmptyingOrToAnotherFileWritesTheFileWhole) {
    const QString path = Path(QStringLiteral("t.cds"));
    Table table(QStringLiteral("t"), AllTypes());
    Fill(table, {kValues[0], kValues[1]});
    table.SaveToFile(path);
    table.EmptyDataSet();
    Fill(table, {kValues[2]});
    table.AppendNewRows(path);
    table.AppendNewRows(Path(QStringLiteral("other.cds")));
    for (const QString& name : {QStringLiteral("t.cds"), QStringLiteral("other.cds")}) {
        Table loaded(QStringLiteral("t"), AllTypes());
        loaded.LoadFromFile(Path(name));
        EXPECT_EQ(Read(loaded), std::vector<Values>{kValues[2]}) << name.toStdString();
    }
}

// With the file removed, the append has nothing to add to and throws. The next AppendNewRows
// writes the file whole, so kValues[0], which went only to the removed file, is written again.
TEST_F(TableFile, AfterAFailedAppendTheFileIsWrittenWhole) {
    const QString path = Path(QStringLiteral("t.cds"));
    Table table(QStringLiteral("t"), AllTypes());
    Fill(table, {kValues[0]});
    table.SaveToFile(path);
    ASSERT_TRUE(QFile::remove(path));
    Fill(table, {kValues[1]});
    EXPECT_THROW(table.AppendNewRows(path), StoreError) << "no file to append to";
    table.AppendNewRows(path);
    Table loaded(QStringLiteral("t"), AllTypes());
    loaded.LoadFromFile(path);
    EXPECT_EQ(Read(loaded), (std::vector<Values>{kValues[0], kValues[1]}));
}

// The file of a table named o is placed at t.cds. Appending to it is refused with the write
// message, which names the table the file holds.
TEST_F(TableFile, AppendNewRowsRefusesTheFileOfAnotherTable) {
    const QString path = Path(QStringLiteral("t.cds"));
    Table table(QStringLiteral("t"), AllTypes());
    table.SaveToFile(path);
    Table other(QStringLiteral("o"), AllTypes());
    other.SaveToFile(Path(QStringLiteral("o.cds")));
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::copy(Path(QStringLiteral("o.cds")), path));
    Fill(table, {kValues[0]});
    EXPECT_THAT([&] { table.AppendNewRows(path); },
                ThrowsMessage<StoreError>(StrEq(QStringLiteral("Cannot write table file '%1': it "
                                                               "holds the table 'o'")
                                                    .arg(path)
                                                    .toStdString())));
}

TEST_F(TableFile, JournalOfADeadAppendIsRolledBackAtTheNextLoad) {
    const QString path = Path(QStringLiteral("t.cds"));
    Table table(QStringLiteral("t"), AllTypes());
    Fill(table, {kValues[0]});
    table.SaveToFile(path);
    // A child process appends in a transaction and dies before committing it.
    const pid_t child = fork();
    // fork returns -1 on failure. The child gets 0 and the parent gets the child's pid.
    ASSERT_GE(child, 0);
    if (child == 0) {
        sqlite3* db = nullptr;
        // The file already exists, so the child opens it read-write without the create flag.
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        // A small cache makes the transaction spill pages into the file before its end.
        sqlite3_exec(db,
                     "PRAGMA cache_size=2; BEGIN IMMEDIATE; INSERT INTO t(Num, Wide) WITH "
                     "RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 20000) "
                     "SELECT x, hex(randomblob(100)) FROM c;",
                     nullptr, nullptr, nullptr);
        // SIGKILL ends the child at once: it never commits, and it runs no destructors and no
        // gtest teardown.
        std::raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // WIFSIGNALED shows the child ended by the signal and did not exit normally.
    ASSERT_TRUE(WIFSIGNALED(status));
    // A journal beside the file and a file grown past 100000 bytes show the uncommitted rows
    // really reached it. Without both, the load below would pass without ever having to roll back.
    ASSERT_TRUE(QFileInfo::exists(path + QStringLiteral("-journal"))) << "the child died mid-way";
    ASSERT_GT(QFileInfo(path).size(), 100000) << "and its rows reached the file";
    Table loaded(QStringLiteral("t"), AllTypes());
    loaded.LoadFromFile(path);
    // The load must apply the leftover journal, so only the one committed row is read.
    EXPECT_EQ(Read(loaded), std::vector<Values>{kValues[0]});
}

// A link planted where a table file goes is replaced, whether the file is written whole or
// appended to; what it pointed at is left alone.
TEST_F(TableFile, PlantedLinksAreReplacedNeverFollowed) {
    // The target of the links. Its text is checked after each step to show nothing was written
    // through a link.
    const QString outside = Path(QStringLiteral("outside"));
    {
        QFile file(outside);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("somebody's file");
    }
    const QString path = Path(QStringLiteral("t.cds"));
    ASSERT_TRUE(QFile::link(outside, path));
    Table table(QStringLiteral("t"), AllTypes());
    Fill(table, {kValues[0]});
    table.SaveToFile(path);
    // After the save the path is a regular file with owner-only permissions, and the target's text
    // is untouched.
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(Contents(outside), QByteArray("somebody's file"));
    EXPECT_EQ(QFile::permissions(path),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

    // The journal an append makes beside the file.
    ASSERT_TRUE(QFile::link(outside, path + QStringLiteral("-journal")));
    Fill(table, {kValues[1]});
    table.AppendNewRows(path);
    EXPECT_EQ(Contents(outside), QByteArray("somebody's file"));
    Table loaded(QStringLiteral("t"), AllTypes());
    loaded.LoadFromFile(path);
    EXPECT_EQ(Read(loaded), (std::vector<Values>{kValues[0], kValues[1]}));

    // Appending to a link replaced by another link in the meantime is refused.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::link(outside, path));
    Fill(table, {kValues[2]});
    EXPECT_THROW(table.AppendNewRows(path), StoreError);
    EXPECT_EQ(Contents(outside), QByteArray("somebody's file"));
}

// ---------------------------------------------------------------------------------------------
// Saves that fail

TEST_F(TableFile, FailedSaveLeavesTheOldFileWhole) {
    // The old file's bytes are kept for comparison. The 20000 extra rows then make the new save
    // much larger than the old size plus 64 KiB.
    const QString path = Path(QStringLiteral("t.cds"));
    Table table(QStringLiteral("t"), AllTypes());
    Fill(table, kValues);
    table.SaveToFile(path);
    const QByteArray old = Contents(path);

    for (int i = 0; i < 20000; ++i) {
        table.Append();
        table.SetField(u"Wide", QStringLiteral("a longer row to make the file grow %1").arg(i));
        table.Post();
    }
    // Writes past a file-size limit fail (EFBIG) as on a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    // The limit is the old size plus 65536 bytes. The old file fits under it, so only the larger
    // rewrite fails.
    limited.rlim_cur = static_cast<rlim_t>(old.size()) + 65536;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const auto save = [&] { table.SaveToFile(path); };
    EXPECT_THAT(save,
                ThrowsMessage<StoreError>(StartsWith(
                    QStringLiteral("Cannot write table file '%1': ").arg(path).toStdString())));
    // The limit and the signal are restored right after the save, so the reads and loads below,
    // and later tests, run without the limit.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    std::signal(SIGXFSZ, SIG_DFL);

    // The file is byte-for-byte the old one and nothing is left beside it, so the failed save
    // neither changed the file nor left a partial copy.
    EXPECT_EQ(Contents(path), old);
    EXPECT_THAT(Leftovers({QStringLiteral("t.cds")}), testing::IsEmpty());
    Table loaded(QStringLiteral("t"), AllTypes());
    loaded.LoadFromFile(path);
    EXPECT_EQ(Read(loaded), kValues);
}

// Saving to a path that is a folder throws a write error. The folder stays in place and no file is
// left beside it.
TEST_F(TableFile, SaveOverAFolderFailsAndLeavesIt) {
    const QString path = Path(QStringLiteral("sub"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    Table table(QStringLiteral("t"), AllTypes());
    Fill(table, kValues);
    EXPECT_THAT([&] { table.SaveToFile(path); },
                ThrowsMessage<StoreError>(StartsWith(
                    QStringLiteral("Cannot write table file '%1': ").arg(path).toStdString())));
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_THAT(Leftovers({QStringLiteral("sub")}), testing::IsEmpty());
}

// The missing folder is not created, and the error message names the full path.
TEST_F(TableFile, SaveIntoAMissingFolderNamesTheFile) {
    const QString path = Path(QStringLiteral("nowhere/t.cds"));
    Table table(QStringLiteral("t"), AllTypes());
    EXPECT_THAT([&] { table.SaveToFile(path); },
                ThrowsMessage<StoreError>(StartsWith(
                    QStringLiteral("Cannot write table file '%1': ").arg(path).toStdString())));
}

}  // namespace
}  // namespace korvane::store
