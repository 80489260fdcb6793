// Loading large message files: the time must grow with the size of the file and nothing else.
// Each benchmark runs at two sizes (the argument is the size in MB); MB/s that stays flat from the
// small to the large size shows the load is linear. Shapes: many short body lines, a huge header
// block whose looked-up fields sit at its end (every lookup walks it all), one header folded over
// many continuation lines, and a few very long lines that span many refills of the reader.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <utility>

#include "mime/IdMessage.h"

namespace {

using korvane::mime::TIdMessage;

constexpr qsizetype kMB = 1024 * 1024;

enum class Shape { ManyLines, LargeHeaderBlock, FoldedHeader, LongLines };

QByteArray Generate(Shape shape, qsizetype bytes) {
    QByteArray data;
    data.reserve(bytes + 4096);
    const QByteArray line =
        "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod t\r\n";
    switch (shape) {
        case Shape::ManyLines:
            data +=
                "From: a@example.com\r\nSubject: big\r\nMIME-Version: 1.0\r\n"
                "Content-Type: text/plain; charset=\"utf-8\"\r\n\r\n";
            while (data.size() < bytes) data += line;
            break;
        case Shape::LargeHeaderBlock:
            for (int i = 0; data.size() < bytes; ++i) {
                data += "Received: from host" + QByteArray::number(i) +
                        ".example.com by mx.example.com; Mon, 1 Jan 2024 12:34:56 +0000\r\n";
            }
            data +=
                "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=us-ascii\r\n"
                "Content-Transfer-Encoding: 7bit\r\n\r\nbody\r\n";
            break;
        case Shape::FoldedHeader:
            data += "References: <first@example.com>\r\n";
            for (int i = 0; data.size() < bytes; ++i) {
                data += "  <message" + QByteArray::number(i) + "@example.com>\r\n";
            }
            data += "Content-Type: text/plain\r\n\r\nbody\r\n";
            break;
        case Shape::LongLines:
            data += "Subject: long\r\n\r\n";
            for (int i = 0; i < 4; ++i) {
                data += QByteArray(bytes / 4, static_cast<char>('a' + i)) + "\r\n";
            }
            break;
    }
    return data;
}

const QByteArray& Data(Shape shape, int megabytes) {
    static std::map<std::pair<Shape, int>, QByteArray> cache;
    QByteArray& data = cache[{shape, megabytes}];
    if (data.isEmpty()) data = Generate(shape, megabytes * kMB);
    return data;
}

void LoadFromMemory(benchmark::State& state, Shape shape) {
    QByteArray data = Data(shape, static_cast<int>(state.range(0)));
    TIdMessage msg;
    for (auto _ : state) {
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        msg.LoadFromStream(buffer);
        // Headers().GetValue walks the whole header block; done once per load like header
        // processing does for each field it reads.
        benchmark::DoNotOptimize(msg.Headers().GetValue(u"References").size());
    }
    state.SetBytesProcessed(state.iterations() * data.size());
    state.counters["lines"] = static_cast<double>(msg.Body().size() + msg.Headers().Count());
}

void BM_LoadFromFile_ManyLines(benchmark::State& state) {
    static QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("M_%1.txt").arg(state.range(0)));
    const QByteArray& data = Data(Shape::ManyLines, static_cast<int>(state.range(0)));
    {
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) {
            state.SkipWithError("cannot write the message file");
            return;
        }
    }
    TIdMessage msg;
    for (auto _ : state) msg.LoadFromFile(name);
    state.SetBytesProcessed(state.iterations() * data.size());
    state.counters["lines"] = static_cast<double>(msg.Body().size());
}

void BM_LoadFromStream_ManyLines(benchmark::State& state) {
    LoadFromMemory(state, Shape::ManyLines);
}
void BM_LoadFromStream_LargeHeaderBlock(benchmark::State& state) {
    LoadFromMemory(state, Shape::LargeHeaderBlock);
}
void BM_LoadFromStream_FoldedHeader(benchmark::State& state) {
    LoadFromMemory(state, Shape::FoldedHeader);
}
void BM_LoadFromStream_LongLines(benchmark::State& state) {
    LoadFromMemory(state, Shape::LongLines);
}

BENCHMARK(BM_LoadFromFile_ManyLines)->Arg(8)->Arg(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFromStream_ManyLines)->Arg(8)->Arg(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFromStream_LargeHeaderBlock)->Arg(8)->Arg(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFromStream_FoldedHeader)->Arg(8)->Arg(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFromStream_LongLines)->Arg(8)->Arg(30)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
