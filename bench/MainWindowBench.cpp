// The main window's grid over a message table of one million rows: rows appended as an import
// appends them (with the longest single block of the event loop), a screenful painted, a sort by
// date next to std::sort of the same keys, and a filter applied and cleared. Runs offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QTableView>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/DateKeyReader.h"
#include "app/MessageTableModel.h"
#include "import/LocaleFormat.h"
#include "store/MessageTables.h"

namespace {

using namespace korvane;

constexpr int kRows = 1'000'000;
// The import lets events through about every 40 ms; between two of those it appends this many
// rows at its fastest.
constexpr int kRowsPerEventPass = 2'000;

class Random {
public:
    explicit Random(std::uint64_t ASeed) : FState(ASeed) {}
    std::uint32_t Next() {
        FState = FState * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(FState >> 33);
    }
    int Below(int ALimit) { return static_cast<int>(Next() % static_cast<std::uint32_t>(ALimit)); }

private:
    std::uint64_t FState;
};

const importer::LocaleFormat& Format() {
    static const importer::LocaleFormat format{QLocale::c()};
    return format;
}

// Rows shaped like a mailbox's, dates spread over twenty years.
struct Rows {
    QStringList Froms, Subjects, Tos, Dates, Sizes;
    std::vector<int> Anexo;

    Rows() {
        Random random(20240601);
        const QStringList words = {
            QStringLiteral("meeting"), QStringLiteral("report"), QStringLiteral("invoice"),
            QStringLiteral("Re:"),     QStringLiteral("Fwd:"),   QStringLiteral("quarterly"),
            QString::fromUtf16(u"relatório"), QString::fromUtf16(u"Grüße"),
            QString::fromUtf16(u"Привет"),    QStringLiteral("photos")};
        for (int i = 0; i < kRows; ++i) {
            Froms << QStringLiteral("person%1@example.com").arg(random.Below(5000));
            Subjects << words[random.Below(words.size())] + u' ' + words[random.Below(words.size())] +
                            u' ' + QString::number(random.Below(100000));
            Tos << QStringLiteral("Team %1 <team%1@example.net>").arg(random.Below(300));
            const double date = 36526.0 + random.Below(7300) + random.Below(86400) / 86400.0;
            Dates << Format().FormatDateTime(date);
            Sizes << Format().FormatThousands(random.Below(20000));
            Anexo.push_back(random.Below(5) == 0 ? 1 : 0);
        }
    }
};

const Rows& TheRows() {
    static const Rows rows;
    return rows;
}

void Append(store::CdsMens& ATable, int AIndex) {
    const Rows& rows = TheRows();
    ATable.Append();
    ATable.cds_mensID.SetAsInteger(AIndex + 1);
    ATable.cds_mensFrom.SetAsString(rows.Froms[AIndex]);
    ATable.cds_mensassunto.SetAsString(rows.Subjects[AIndex]);
    ATable.cds_menspara.SetAsString(rows.Tos[AIndex]);
    ATable.cds_mensdataenvio.SetAsString(rows.Dates[AIndex]);
    ATable.cds_menstamanho.SetAsString(rows.Sizes[AIndex]);
    ATable.cds_mensanexo.SetAsInteger(rows.Anexo[AIndex]);
    ATable.Post();
}

// A table of a million rows, filled once.
store::CdsMens& FullTable() {
    static std::unique_ptr<store::CdsMens> table = [] {
        auto made = std::make_unique<store::CdsMens>(Format().TableLocale());
        for (int i = 0; i < kRows; ++i) Append(*made, i);
        return made;
    }();
    return *table;
}

std::unique_ptr<app::MessageTableModel> MakeModel(store::CdsMens& ATable) {
    return std::make_unique<app::MessageTableModel>(
        ATable, app::MakeDateReader(Format(), QLocale::c()), QCollator(QLocale::c()));
}

// A grid as the main window sets it up, at the window's designed size.
std::unique_ptr<QTableView> MakeGrid(app::MessageTableModel& AModel) {
    auto grid = std::make_unique<QTableView>();
    grid->setModel(&AModel);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->verticalHeader()->hide();
    grid->resize(1385, 684);
    grid->show();
    QCoreApplication::processEvents();
    return grid;
}

// One million rows appended to a table the grid shows, with events let through after every
// kRowsPerEventPass rows as the import does. "max_event_block_ms" is the longest of those event
// passes: the time the window's own work (flushes, relayouts, repaints) holds the event loop.
void BM_AppendDuringImport(benchmark::State& AState) {
    TheRows();
    for (auto _ : AState) {
        store::CdsMens table(Format().TableLocale());
        auto model = MakeModel(table);
        auto grid = MakeGrid(*model);
        qint64 longest = 0;
        QElapsedTimer pass;
        for (int i = 0; i < kRows; ++i) {
            Append(table, i);
            if ((i + 1) % kRowsPerEventPass == 0) {
                pass.start();
                QCoreApplication::processEvents();
                longest = std::max(longest, pass.nsecsElapsed());
            }
        }
        pass.start();
        model->FlushAppended();
        QCoreApplication::processEvents();
        longest = std::max(longest, pass.nsecsElapsed());
        AState.counters["max_event_block_ms"] = static_cast<double>(longest) / 1e6;
        AState.counters["rows_shown"] = model->rowCount();
    }
}
BENCHMARK(BM_AppendDuringImport)->Unit(benchmark::kMillisecond)->Iterations(1);

// A screenful of the grid drawn in the middle of a million rows.
void BM_PaintScreenful(benchmark::State& AState) {
    auto model = MakeModel(FullTable());
    auto grid = MakeGrid(*model);
    grid->scrollTo(model->index(kRows / 2, 0), QAbstractItemView::PositionAtTop);
    QImage image(grid->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : AState) {
        QPainter painter(&image);
        grid->render(&painter);
    }
}
BENCHMARK(BM_PaintScreenful)->Unit(benchmark::kMillisecond);

// The first sort by date: the keys are read from the table's texts, then sorted.
void BM_SortByDateFirstTime(benchmark::State& AState) {
    FullTable();
    for (auto _ : AState) {
        auto model = MakeModel(FullTable());
        model->sort(app::kColumnDataenvio, Qt::AscendingOrder);
        benchmark::DoNotOptimize(model->TableRow(0));
    }
}
BENCHMARK(BM_SortByDateFirstTime)->Unit(benchmark::kMillisecond)->Iterations(1);

// The date texts of a million rows read by the grid's date reader alone (no table).
void BM_ReadDateKeys(benchmark::State& AState) {
    const Rows& rows = TheRows();
    const app::DateReader reader = app::MakeDateReader(Format(), QLocale::c());
    for (auto _ : AState) {
        double sum = 0;
        for (const QString& text : rows.Dates) sum += reader(text).value_or(0);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_ReadDateKeys)->Unit(benchmark::kMillisecond)->Iterations(1);

// Sorts by date with the keys already read (every later click on the title).
void BM_SortByDateCachedKeys(benchmark::State& AState) {
    auto model = MakeModel(FullTable());
    model->sort(app::kColumnDataenvio, Qt::AscendingOrder);
    bool ascending = false;
    for (auto _ : AState) {
        model->sort(app::kColumnDataenvio, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        ascending = !ascending;
    }
}
BENCHMARK(BM_SortByDateCachedKeys)->Unit(benchmark::kMillisecond);

// The yardstick: std::sort of the same million date keys.
void BM_StdSortDateKeys(benchmark::State& AState) {
    const Rows& rows = TheRows();
    std::vector<double> keys;
    keys.reserve(kRows);
    for (const QString& text : rows.Dates) keys.push_back(Format().ReadDateTime(text).value_or(0));
    for (auto _ : AState) {
        std::vector<double> copy = keys;
        std::sort(copy.begin(), copy.end());
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_StdSortDateKeys)->Unit(benchmark::kMillisecond);

// A filter applied to the table the grid shows and cleared again ("Open DB"), the grid following.
void BM_ApplyFilter(benchmark::State& AState) {
    store::CdsMens& table = FullTable();
    auto model = MakeModel(table);
    auto grid = MakeGrid(*model);
    table.SetFilter(QStringLiteral("anexo = 1 AND assunto LIKE '%report%'"));
    for (auto _ : AState) {
        table.SetFiltered(true);
        QCoreApplication::processEvents();
        AState.counters["rows_matching"] = model->rowCount();
        table.SetFiltered(false);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_ApplyFilter)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
