// The message table at the size of a large mailbox: one million message rows appended, filtered
// with LIKE, saved and loaded. SQLite's own LIKE scan over the same rows in an in-memory database
// runs beside our filter scan, as the yardstick it must not fall behind; a date filter (every
// row's date read and compared as an instant) runs beside the LIKE scan, within twice its time.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "import/LocaleFormat.h"
#include "store/MessageTables.h"

namespace {

using namespace korvane::store;

// Row count shared by the table fill, the SQLite fill and every items_processed counter, so each
// benchmark reports rows per second over the same million rows.
constexpr int kRows = 1'000'000;
// 65536 texts per field; Workload::At maps each of the million rows onto one entry of each pool,
// so texts repeat about fifteen times but in changing combinations.
constexpr int kPool = 1 << 16;  // distinct texts per field, combined per row

// A fixed pseudo-random sequence, so every run sees the same rows.
class Random {
public:
    // Seeding with the same value always replays the same sequence.
    explicit Random(std::uint64_t ASeed) : FState(ASeed) {}
    std::uint32_t Next() {
        // One 64-bit linear congruential step; the unsigned multiply and add wrap modulo 2^64.
        FState = FState * 6364136223846793005ULL + 1442695040888963407ULL;
        // Only the top 31 bits are returned, because the low bits of this kind of generator repeat
        // with short periods.
        return static_cast<std::uint32_t>(FState >> 33);
    }
    // Yields 0 to ALimit - 1; ALimit must be positive, as zero would divide by zero.
    int Below(int ALimit) { return static_cast<int>(Next() % static_cast<std::uint32_t>(ALimit)); }

private:
    std::uint64_t FState;
};

// Texts shaped like a mailbox's: mostly ASCII subjects, some accented or in other scripts, and
// about one in a hundred holding "foo" in some letter case.
struct Workload {
    // Five parallel pools of kPool texts; index i of each pool was made in the same pass of the
    // constructor loop.
    QStringList Froms, Dates, Subjects, Tos, Sizes;

    Workload() {
        // Fixed seed, so the pools, and therefore the match counts, are the same on every run.
        Random random(20240601);
        const QStringList words = {
            QStringLiteral("meeting"),
            QStringLiteral("report"),
            QStringLiteral("invoice"),
            QStringLiteral("Re:"),
            QStringLiteral("Fwd:"),
            QStringLiteral("quarterly"),
            QStringLiteral("update"),
            QStringLiteral("photos"),
            QStringLiteral("tomorrow"),
            QStringLiteral("project"),
            QStringLiteral("order"),
            QStringLiteral("#4521"),
            QString::fromUtf16(u"relatório"),
            QString::fromUtf16(u"réunion"),
            QString::fromUtf16(u"Grüße"),
            QString::fromUtf16(u"Привет"),
            QString::fromUtf16(u"会议"),
            QString::fromUtf16(u"Ελλάδα"),
            QStringLiteral("newsletter"),
            QStringLiteral("your"),
            QStringLiteral("account"),
            QStringLiteral("the"),
            QStringLiteral("and"),
            QStringLiteral("for"),
        };
        // Each variant contains "foo" when letter case is ignored, so case-insensitive LIKE
        // '%foo%' counts all four forms.
        const QStringList foos = {QStringLiteral("foo"), QStringLiteral("FOO"),
                                  QStringLiteral("Foobar"), QStringLiteral("seafood")};
        for (int i = 0; i < kPool; ++i) {
            QString subject;
            // Between 3 and 10 words per subject.
            const int count = 3 + random.Below(8);
            for (int w = 0; w < count; ++w) {
                if (w) subject += u' ';
                subject += words[random.Below(static_cast<int>(words.size()))];
            }
            if (random.Below(100) == 0) {
                // The position runs from 0 to the subject's length, so the text can land at either
                // end or inside a word, with no spaces added around it.
                subject.insert(random.Below(static_cast<int>(subject.size()) + 1),
                               foos[random.Below(static_cast<int>(foos.size()))]);
            }
            Subjects << subject;
            // i % 97 spreads the senders over 97 domains.
            Froms << QStringLiteral("user%1@example%2.com").arg(random.Below(50000)).arg(i % 97);
            // Both uses of %1 take the same number, so the display name and the address agree.
            Tos << QStringLiteral("Person %1 <p%1@example.org>, team%2@example.net")
                       .arg(random.Below(100000))
                       .arg(random.Below(300));
            // Day comes first and runs only 01 to 28, so every date exists in every month; years
            // run 2000 to 2024, e.g. "07/03/2009 14:05:59".
            Dates << QStringLiteral("%1/%2/20%3 %4:%5:%6")
                         .arg(1 + random.Below(28), 2, 10, QLatin1Char('0'))
                         .arg(1 + random.Below(12), 2, 10, QLatin1Char('0'))
                         .arg(random.Below(25), 2, 10, QLatin1Char('0'))
                         .arg(random.Below(24), 2, 10, QLatin1Char('0'))
                         .arg(random.Below(60), 2, 10, QLatin1Char('0'))
                         .arg(random.Below(60), 2, 10, QLatin1Char('0'));
            // One row in four gets up to 19999 KB, the rest stay under 200 KB.
            const int kb = random.Below(4) == 0 ? random.Below(20000) : random.Below(200);
            // Thousands get a comma and a zero-padded remainder: 1005 becomes "1,005" and 45 stays
            // "45".
            Sizes << (kb >= 1000 ? QStringLiteral("%1,%2").arg(kb / 1000).arg(kb % 1000, 3, 10,
                                                                              QLatin1Char('0'))
                                 : QString::number(kb));
        }
    }

    // Row `ARow` takes each field from its pool in order, each pool shifted on every round, so
    // the rows of one round differ from the last and the pools are read front to back as an
    // import would produce fresh texts.
    static int At(int ARow, int AShift) { return (ARow + (ARow / kPool) * AShift) % kPool; }
    // The shifts 3, 5, 7, 11 and 13 differ per field, so a row's fields pair up differently each
    // round; for row 65536 (round 1) the From index is 3 and the Subject index is 7.
    const QString& From(int ARow) const { return Froms[At(ARow, 3)]; }
    const QString& Date(int ARow) const { return Dates[At(ARow, 5)]; }
    const QString& Subject(int ARow) const { return Subjects[At(ARow, 7)]; }
    const QString& To(int ARow) const { return Tos[At(ARow, 11)]; }
    const QString& Size(int ARow) const { return Sizes[At(ARow, 13)]; }
};

// Built on the first call only; C++ makes that first construction thread-safe and later calls
// return the same pools.
const Workload& Data() {
    static const Workload workload;
    return workload;
}

// Appends kRows rows in row order; each row is opened with Append, filled, and committed with Post
// before the next one starts.
void Fill(CdsMens& ATable) {
    const Workload& data = Data();
    for (int row = 0; row < kRows; ++row) {
        ATable.Append();
        // IDs run from 1 to 1000000 with no duplicates, so "ID = 7" matches exactly one row.
        ATable.cds_mensID.SetAsInteger(row + 1);
        ATable.cds_mensFrom.SetAsString(data.From(row));
        ATable.cds_mensdataenvio.SetAsString(data.Date(row));
        ATable.cds_mensassunto.SetAsString(data.Subject(row));
        ATable.cds_menspara.SetAsString(data.To(row));
        ATable.cds_menstamanho.SetAsString(data.Size(row));
        // Rows 0, 3, 6 and so on (IDs 1, 4, 7) get the attachment flag.
        ATable.cds_mensanexo.SetAsInteger(row % 3 == 0 ? 1 : 0);
        ATable.Post();
    }
}

// Table shared by every filter, save and load benchmark; it is filled once on first use, outside
// any timed loop, and lives until the process exits.
CdsMens& Filled() {
    static const std::unique_ptr<CdsMens> table = [] {
        // Dates are read as an English (United Kingdom) desktop writes them, "dd/MM/yyyy HH:mm:ss".
        auto t = std::make_unique<CdsMens>(
            korvane::importer::LocaleFormat(QLocale(QLocale::English, QLocale::UnitedKingdom))
                .TableLocale());
        // The table is filled after its locale is set, so every date stored here is read as
        // dd/MM/yyyy.
        Fill(*t);
        return t;
    }();
    return *table;
}

// The same rows in an SQLite in-memory database.
sqlite3* SqliteFilled() {
    static sqlite3* db = [] {
        sqlite3* d = nullptr;
        // ":memory:" gives a database that lives only in RAM and only for this connection.
        sqlite3_open(":memory:", &d);
        // BEGIN here and COMMIT below put the million inserts in one transaction instead of one
        // per row.
        sqlite3_exec(d,
                     "CREATE TABLE t(ID INTEGER, \"From\" TEXT, dataenvio TEXT, assunto TEXT, "
                     "para TEXT, tamanho TEXT, anexo INTEGER); BEGIN;",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        // Prepared once and rebound for every row.
        sqlite3_prepare_v2(d, "INSERT INTO t VALUES (?, ?, ?, ?, ?, ?, ?)", -1, &insert, nullptr);
        const Workload& data = Data();
        // Length is in bytes, two per UTF-16 unit; SQLITE_STATIC makes SQLite read the QString's
        // buffer in place, which stays valid because the Workload strings live for the whole
        // process.
        const auto bind = [insert](int column, const QString& text) {
            sqlite3_bind_text16(insert, column, text.utf16(), static_cast<int>(text.size() * 2),
                                SQLITE_STATIC);
        };
        // Same row-to-text mapping as Fill, so both stores hold identical rows.
        for (int row = 0; row < kRows; ++row) {
            sqlite3_bind_int(insert, 1, row + 1);
            bind(2, data.From(row));
            bind(3, data.Date(row));
            bind(4, data.Subject(row));
            bind(5, data.To(row));
            bind(6, data.Size(row));
            sqlite3_bind_int(insert, 7, row % 3 == 0 ? 1 : 0);
            sqlite3_step(insert);
            // Reset lets the statement run again; the bindings stay until the next row overwrites
            // them.
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(d, "COMMIT;", nullptr, nullptr, nullptr);
        return d;
    }();
    return db;
}

// One temporary path shared by BM_Save and BM_Load.
QString BenchFile() { return QDir::temp().filePath(QStringLiteral("korvane_store_bench.cds")); }

// Times only Fill; creating and freeing the table run with timing paused.
void BM_Append(benchmark::State& AState) {
    // Builds the pools before timing, so the first iteration does not pay for them.
    Data();
    for (auto _ : AState) {
        AState.PauseTiming();
        auto table = std::make_unique<CdsMens>();
        AState.ResumeTiming();
        Fill(*table);
        benchmark::DoNotOptimize(table->TotalRowCount());
        // Overwritten each iteration, so it reports the last table's memory.
        AState.counters["table_MB"] = static_cast<double>(table->MemoryUsage()) / 1e6;
        AState.PauseTiming();
        table.reset();
        AState.ResumeTiming();
    }
    AState.SetItemsProcessed(AState.iterations() * kRows);
}
// Three iterations, since each appends a million rows.
BENCHMARK(BM_Append)->Unit(benchmark::kMillisecond)->Iterations(3);

// Each iteration switches filtering off, sets AFilter, switches it back on and counts the visible
// rows; the count from the last iteration becomes the "matches" counter.
void RunFilter(benchmark::State& AState, const QString& AFilter) {
    CdsMens& table = Filled();
    int count = 0;
    for (auto _ : AState) {
        table.SetFiltered(false);
        table.SetFilter(AFilter);
        table.SetFiltered(true);
        count = table.RecordCount();
        benchmark::DoNotOptimize(count);
    }
    // Leaves the shared table unfiltered for the benchmarks that run after this one.
    table.SetFiltered(false);
    AState.counters["matches"] = count;
    AState.SetItemsProcessed(AState.iterations() * kRows);
}

// ASql must return one row with the count in column 0; each iteration steps once and reads it.
void RunSqlite(benchmark::State& AState, const char* ASql) {
    sqlite3* db = SqliteFilled();
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(db, ASql, -1, &query, nullptr);
    int count = 0;
    for (auto _ : AState) {
        sqlite3_step(query);
        count = sqlite3_column_int(query, 0);
        // Reset so the next step runs the query again from the start.
        sqlite3_reset(query);
        benchmark::DoNotOptimize(count);
    }
    sqlite3_finalize(query);
    AState.counters["matches"] = count;
    AState.SetItemsProcessed(AState.iterations() * kRows);
}

void BM_FilterLike(benchmark::State& AState) {
    RunFilter(AState, QStringLiteral(" assunto  Like '%foo%' "));
}
void BM_SqliteLike(benchmark::State& AState) {
    // SQLite's LIKE ignores ASCII letter case, so it counts "FOO" and "Foobar" as well, as the
    // filter scan should.
    RunSqlite(AState, "SELECT count(*) FROM t WHERE assunto LIKE '%foo%'");
}
void BM_FilterNotLike(benchmark::State& AState) {
    RunFilter(AState, QStringLiteral(" assunto  Not Like '%foo%' "));
}
void BM_SqliteNotLike(benchmark::State& AState) {
    RunSqlite(AState, "SELECT count(*) FROM t WHERE assunto NOT LIKE '%foo%'");
}
void BM_FilterIdEqual(benchmark::State& AState) { RunFilter(AState, QStringLiteral("ID = 7")); }
void BM_SqliteIdEqual(benchmark::State& AState) {
    RunSqlite(AState, "SELECT count(*) FROM t WHERE ID = 7");
}
// Sizes compare as numbers ("1,205" above "999"); SQLite has no such reading.
void BM_FilterSizeAbove(benchmark::State& AState) {
    // As plain strings "1,205" would sort below "999", since '1' comes before '9'.
    RunFilter(AState, QStringLiteral(" tamanho  > '999' "));
}
void BM_FilterSearchWindow(benchmark::State& AState) {
    // Three LIKE scans over three fields; "%user1%" also matches user10, user100 and so on.
    RunFilter(AState, QStringLiteral(" From  Like '%user1%' and assunto  Like '%report%' or "
                                     "para  Like '%team1%' "));
}
// Every row's date is read and compared as an instant; the constant is written in ISO form. It
// is to stay within twice the LIKE scan above.
void BM_FilterDateAfter(benchmark::State& AState) {
    RunFilter(AState, QStringLiteral(" dataenvio >= '2012-06-15' "));
}
void BM_FilterDateAfterLocaleForm(benchmark::State& AState) {
    // With the table's dd/MM/yyyy locale this is the same day as the ISO constant above, so the
    // two "matches" counters can be compared.
    RunFilter(AState, QStringLiteral(" dataenvio >= '15/06/2012' "));
}
void BM_FilterDateRange(benchmark::State& AState) {
    // One calendar year, 2010, with the lower bound included and the upper bound excluded.
    RunFilter(AState, QStringLiteral(" dataenvio >= '01/01/2010' and dataenvio < '01/01/2011' "));
}
// Benchmarks run in registration order, so the date filters run right after the LIKE scan they are
// held against.
BENCHMARK(BM_FilterLike)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterDateAfter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterDateAfterLocaleForm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterDateRange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteLike)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterNotLike)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteNotLike)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterIdEqual)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteIdEqual)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterSizeAbove)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterSearchWindow)->Unit(benchmark::kMillisecond);

void BM_Save(benchmark::State& AState) {
    CdsMens& table = Filled();
    // Every iteration overwrites the same file.
    for (auto _ : AState) table.SaveToFile(BenchFile());
    // Size of the file from the last save.
    AState.counters["file_MB"] = static_cast<double>(QFileInfo(BenchFile()).size()) / 1e6;
    AState.SetItemsProcessed(AState.iterations() * kRows);
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Load(benchmark::State& AState) {
    // Writes the file first, so loading does not depend on BM_Save having run.
    Filled().SaveToFile(BenchFile());
    // One table reused; every iteration loads into it again.
    CdsMens table;
    for (auto _ : AState) {
        table.LoadFromFile(BenchFile());
        benchmark::DoNotOptimize(table.TotalRowCount());
    }
    AState.SetItemsProcessed(AState.iterations() * kRows);
    // Deletes the temporary file once loading is measured.
    QFile::remove(BenchFile());
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// Supplies main, which parses the benchmark flags and runs every registered benchmark.
BENCHMARK_MAIN();
