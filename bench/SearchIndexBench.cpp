// The search index at the size of a very large mailbox: one million generated messages (records
// made directly, no message files), then the queries people type most: one word, a sender within
// a date range, a label, an exact phrase. The index is built once into a folder under the
// temporary folder and reused by later runs; KORVANE_BENCH_INDEX_MESSAGES sets another size.
//
// Run: bench_SearchIndexBench (each query repeats and reports its median), then look at the
// IndexSize counters: the index file against the body text it holds.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "searchindex/IndexWriter.h"
#include "searchindex/SearchIndex.h"

namespace {

using namespace korvane::searchindex;

// Bump when the generated mailbox changes, so a cached index of the old one is not reused.
constexpr int kGeneratorVersion = 1;
constexpr int kDefaultMessages = 1'000'000;
constexpr int kVocabulary = 30'000;
constexpr int kPeople = 5'000;
constexpr int kUserLabels = 40;

class Random {
public:
    explicit Random(std::uint64_t ASeed) : FState(ASeed) {}
    std::uint64_t Next() {
        FState = FState * 6364136223846793005ULL + 1442695040888963407ULL;
        return FState >> 11;
    }
    int Below(int ALimit) { return static_cast<int>(Next() % static_cast<std::uint64_t>(ALimit)); }
    double Unit() { return static_cast<double>(Next() % (1ULL << 52)) / double(1ULL << 52); }

private:
    std::uint64_t FState;
};

// Picks ranks 0..N-1 with probability proportional to 1 / (rank + 1): word frequencies of
// natural text.
class Zipf {
public:
    explicit Zipf(int ACount) : FCumulative(static_cast<std::size_t>(ACount)) {
        double sum = 0;
        for (int i = 0; i < ACount; ++i) FCumulative[static_cast<std::size_t>(i)] = sum += 1.0 / (i + 1);
        for (double& c : FCumulative) c /= sum;
    }
    int Pick(Random& ARandom) const {
        const auto it = std::lower_bound(FCumulative.begin(), FCumulative.end(), ARandom.Unit());
        return static_cast<int>(std::min<std::ptrdiff_t>(it - FCumulative.begin(),
                                                         static_cast<std::ptrdiff_t>(FCumulative.size()) - 1));
    }

private:
    std::vector<double> FCumulative;
};

// Word number N written in syllables, some accented, so that every word is distinct and reads
// like Portuguese or English.
QString WordOf(int ANumber) {
    static const char16_t* const kSyllables[] = {
        u"ba", u"ce", u"di", u"fo", u"gu", u"la", u"me", u"ni", u"po", u"ru", u"sa", u"te",
        u"vi", u"zo", u"ção", u"ma", u"re", u"to", u"ca", u"lo", u"pre", u"tra", u"des", u"con",
        u"ão", u"é", u"in", u"er", u"an", u"or", u"st", u"ing", u"ment", u"ly", u"pro", u"com",
        u"ex", u"un", u"de", u"ra"};
    constexpr int kCount = sizeof(kSyllables) / sizeof(kSyllables[0]);
    QString word;
    int n = ANumber;
    do {
        word += QString::fromUtf16(kSyllables[n % kCount]);
        n /= kCount;
    } while (n > 0 || word.size() < 4);
    return word;
}

struct Person {
    QString Name;
    QString Address;
};

struct Generator {
    QStringList Words;
    std::vector<Person> People;
    QStringList UserLabels;
    Zipf WordRank{kVocabulary};
    Zipf PersonRank{kPeople};
    Zipf LabelRank{kUserLabels};

    Generator() {
        for (int i = 0; i < kVocabulary; ++i) Words.append(WordOf(i));
        Random random(7);
        for (int i = 0; i < kPeople; ++i) {
            const QString first = WordOf(1000 + random.Below(3000));
            const QString last = WordOf(5000 + random.Below(8000));
            People.push_back({first + u' ' + last,
                              first + u'.' + last + u'@' + WordOf(i % 300) +
                                  QStringLiteral(".com")});
        }
        for (int i = 0; i < kUserLabels; ++i) {
            UserLabels.append(WordOf(20000 + i) + (i % 5 == 0 ? QStringLiteral("/") + WordOf(i) : QString()));
        }
    }

    QString Text(Random& ARandom, int AWords, bool ALines) const {
        QString text;
        text.reserve(AWords * 8);
        for (int i = 0; i < AWords; ++i) {
            if (i > 0) text += ALines && i % 12 == 0 ? u'\n' : u' ';
            text += Words[WordRank.Pick(ARandom)];
            // A phrase every search benchmark can look for, in about one message in 200.
            if (ALines && i == 30 && ARandom.Below(200) == 0) {
                text += QStringLiteral(" quarterly budget review");
            }
        }
        return text;
    }

    IndexRecord Record(int AId) const {
        Random random(0x9E3779B97F4A7C15ULL ^ static_cast<std::uint64_t>(AId));
        IndexRecord r;
        r.Id = AId;
        r.Thread = QString::number(1'600'000'000'000'000'000LL + AId / 3);
        r.MessageId = QStringLiteral("<%1@bench.example>").arg(AId);
        // 2008-01-01 .. 2024-12-31, UTC
        r.Date = 1199145600LL + static_cast<qint64>(random.Below(536'112'000));
        const Person& from = People[static_cast<std::size_t>(PersonRank.Pick(random))];
        r.From = {{from.Name, from.Address}};
        const int to = 1 + random.Below(3);
        for (int i = 0; i < to; ++i) {
            const Person& p = People[static_cast<std::size_t>(PersonRank.Pick(random))];
            r.To.push_back({p.Name, p.Address});
        }
        if (random.Below(4) == 0) {
            const Person& p = People[static_cast<std::size_t>(PersonRank.Pick(random))];
            r.Cc.push_back({p.Name, p.Address});
        }
        r.Subject = Text(random, 3 + random.Below(8), false);
        r.Body = Text(random, 40 + random.Below(320), true);
        if (random.Below(7) == 0) {
            static const char* const kTypes[][2] = {{"pdf", "application/pdf"},
                                                    {"docx", "application/msword"},
                                                    {"jpg", "image/jpeg"},
                                                    {"xlsx", "application/vnd.ms-excel"}};
            const int count = 1 + random.Below(2);
            for (int i = 0; i < count; ++i) {
                const auto& type = kTypes[random.Below(4)];
                r.Attachments.push_back({Words[WordRank.Pick(random)] + u'_' +
                                             Words[random.Below(kVocabulary)] + u'.' +
                                             QString::fromLatin1(type[0]),
                                         QString::fromLatin1(type[1])});
            }
        }
        const bool sent = random.Below(6) == 0;
        if (sent) {
            r.Labels.append(QStringLiteral("Sent"));
        } else {
            if (random.Below(10) < 7) r.Labels.append(QStringLiteral("Inbox"));
            static const char* const kCategories[] = {"Personal", "Social", "Promotions", "Updates",
                                                      "Forums"};
            r.Labels.append(QStringLiteral("Category ") + QString::fromLatin1(kCategories[random.Below(5)]));
            r.Labels.append(random.Below(5) == 0 ? QStringLiteral("Unread") : QStringLiteral("Opened"));
        }
        if (random.Below(4) == 0) r.Labels.append(QStringLiteral("Important"));
        if (random.Below(30) == 0) r.Labels.append(QStringLiteral("Starred"));
        const int user = random.Below(3);
        for (int i = 0; i < user; ++i) {
            const QString label = UserLabels[LabelRank.Pick(random)];
            if (!r.Labels.contains(label)) r.Labels.append(label);
        }
        r.SizeBytes = 1500 + r.Body.size() + (r.Attachments.empty() ? 0 : 20'000 + random.Below(2'000'000));
        return r;
    }
};

const Generator& TheGenerator() {
    static const Generator generator;
    return generator;
}

int MessageCount() {
    const QByteArray value = qgetenv("KORVANE_BENCH_INDEX_MESSAGES");
    bool ok = false;
    const int count = value.toInt(&ok);
    return ok && count > 0 ? count : kDefaultMessages;
}

// Builds the index into AFolder: one thread generates and packs records, this one writes them.
void BuildIndex(const QString& AFolder, int ACount) {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::vector<PackedRecord>> batches;
    bool done = false;
    std::thread producer([&] {
        constexpr int kBatch = 500;
        for (int first = 1; first <= ACount; first += kBatch) {
            std::vector<PackedRecord> batch;
            for (int id = first; id < first + kBatch && id <= ACount; ++id) {
                batch.push_back(PackRecord(TheGenerator().Record(id)));
            }
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return batches.size() < 8; });
            batches.push_back(std::move(batch));
            changed.notify_all();
        }
        std::lock_guard lock(mutex);
        done = true;
        changed.notify_all();
    });
    IndexWriter writer(AFolder);
    QElapsedTimer timer;
    timer.start();
    while (true) {
        std::vector<PackedRecord> batch;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return !batches.empty() || done; });
            if (batches.empty()) break;
            batch = std::move(batches.front());
            batches.pop_front();
            changed.notify_all();
        }
        writer.Add(batch);
        if (writer.Count() % 100'000 == 0) {
            std::fprintf(stderr, "  %lld records, %.0f s\n", static_cast<long long>(writer.Count()),
                         timer.elapsed() / 1000.0);
        }
    }
    producer.join();
    const qint64 inserted = timer.elapsed();
    writer.Finish();
    std::fprintf(stderr, "Index of %d messages: inserts %.1f s, finish %.1f s\n", ACount,
                 inserted / 1000.0, (timer.elapsed() - inserted) / 1000.0);
}

// The folder of the benchmark index, built on first use.
const QString& IndexFolder() {
    static const QString folder = [] {
        const int count = MessageCount();
        const QString path =
            QString::fromStdString((std::filesystem::temp_directory_path() /
                                    "korvane-searchindex-bench")
                                       .string()) +
            QStringLiteral("/%1-schema%2-gen%3").arg(count).arg(kSchemaVersion).arg(kGeneratorVersion);
        QDir().mkpath(path);
        bool ready = ProbeIndex(path) == IndexState::Ready;
        if (ready) ready = SearchIndex(path).Summary().Messages == count;
        if (!ready) {
            std::fprintf(stderr, "Building the index of %d generated messages in %s ...\n", count,
                         qPrintable(path));
            BuildIndex(path, count);
        }
        return path;
    }();
    return folder;
}

SearchIndex& Index() {
    static SearchIndex index(IndexFolder());
    return index;
}

const Generator& G() { return TheGenerator(); }

void RunQuery(benchmark::State& AState, const QString& AQuery, ResultOrder AOrder) {
    SearchIndex& index = Index();
    const QueryContext context{QDateTime(QDate(2025, 1, 1), QTime(0, 0), QTimeZone::utc()),
                               QTimeZone::utc()};
    const QueryNode query = ParseQuery(AQuery, context);
    qsizetype count = 0;
    for (auto _ : AState) {
        const SearchResult result = index.Search(query, AOrder);
        count = result.Count();
        benchmark::DoNotOptimize(result.Ids.data());
    }
    AState.counters["matches"] = static_cast<double>(count);
    AState.SetLabel(AQuery.toStdString());
}

// Words by frequency rank: about 0.2 %, 2 % and 17 % of the messages hold them.
void BM_OneWordRare(benchmark::State& s) { RunQuery(s, G().Words[9000], ResultOrder::ById); }
void BM_OneWordMedium(benchmark::State& s) { RunQuery(s, G().Words[900], ResultOrder::ById); }
void BM_OneWordCommon(benchmark::State& s) { RunQuery(s, G().Words[90], ResultOrder::ById); }
void BM_OneWordMediumByDate(benchmark::State& s) {
    RunQuery(s, G().Words[900], ResultOrder::ByDateDescending);
}
// The same on an index opened for the one search, as the command line does: the dates are read
// on the first search in date order.
void BM_OneWordMediumByDateFreshIndex(benchmark::State& AState) {
    const QString folder = IndexFolder();
    const QueryNode query = ParseQuery(G().Words[900], CurrentQueryContext());
    for (auto _ : AState) {
        const SearchIndex index(folder);
        benchmark::DoNotOptimize(index.Search(query, ResultOrder::ByDateDescending).Ids.data());
    }
}
// A frequent sender (rank 20) in one year.
void BM_FromAndDateRange(benchmark::State& s) {
    const QString last = G().People[20].Name.section(u' ', 1);
    RunQuery(s, QStringLiteral("from:%1 after:2015/01/01 before:2016/01/01").arg(last),
             ResultOrder::ById);
}
// A user label on about 5 % of the messages, and the inbox (about half of them).
void BM_Label(benchmark::State& s) {
    RunQuery(s, QStringLiteral("label:") + LabelSearchKey(G().UserLabels[3]), ResultOrder::ById);
}
void BM_LabelInbox(benchmark::State& s) { RunQuery(s, QStringLiteral("in:inbox"), ResultOrder::ById); }
// The planted phrase (about 0.5 % of the messages), and two frequent words side by side.
void BM_Phrase(benchmark::State& s) {
    RunQuery(s, QStringLiteral("\"quarterly budget review\""), ResultOrder::ById);
}
void BM_PhraseCommonWords(benchmark::State& s) {
    RunQuery(s, u'"' + G().Words[2] + u' ' + G().Words[5] + u'"', ResultOrder::ById);
}
// A mixed query: words, a label, a negation, an attachment.
void BM_Mixed(benchmark::State& s) {
    RunQuery(s,
             G().Words[900] + QStringLiteral(" in:inbox -is:unread has:attachment larger:100K"),
             ResultOrder::ById);
}

// The index file against the body text it indexes (target: at most 1.5 times).
void BM_IndexSize(benchmark::State& AState) {
    SearchIndex& index = Index();
    const IndexSummary summary = index.Summary();
    const double file = static_cast<double>(QFileInfo(index.FileName()).size());
    for (auto _ : AState) benchmark::DoNotOptimize(summary.Messages);
    AState.counters["file_MB"] = file / 1e6;
    AState.counters["body_MB"] = static_cast<double>(summary.BodyBytes) / 1e6;
    AState.counters["ratio"] = file / static_cast<double>(summary.BodyBytes);
    AState.counters["messages"] = static_cast<double>(summary.Messages);
}

#define KORVANE_QUERY_BENCH(name) \
    BENCHMARK(name)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true)

KORVANE_QUERY_BENCH(BM_OneWordRare);
KORVANE_QUERY_BENCH(BM_OneWordMedium);
KORVANE_QUERY_BENCH(BM_OneWordCommon);
KORVANE_QUERY_BENCH(BM_OneWordMediumByDate);
KORVANE_QUERY_BENCH(BM_OneWordMediumByDateFreshIndex);
KORVANE_QUERY_BENCH(BM_FromAndDateRange);
KORVANE_QUERY_BENCH(BM_Label);
KORVANE_QUERY_BENCH(BM_LabelInbox);
KORVANE_QUERY_BENCH(BM_Phrase);
KORVANE_QUERY_BENCH(BM_PhraseCommonWords);
KORVANE_QUERY_BENCH(BM_Mixed);
BENCHMARK(BM_IndexSize)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
