// Decoding speed of text bodies: a few megabytes of text turned into characters through the
// encoding that a charset name gives, as a text part is decoded.
#include <benchmark/benchmark.h>

#include <QString>

#include "mime/IdCharsets.h"

namespace {

using namespace korvane::mime;

// 4 MiB, the target size of each generated body.
constexpr qsizetype kBodySize = 4 * 1024 * 1024;

// Repeats ALine (with CR LF) until the body holds about kBodySize bytes.
TIdBytes Body(const TIdBytes& ALine) {
    TIdBytes body;
    // The loop can go past kBodySize by at most one line and its CR LF. Reserving that much keeps
    // the body from reallocating while it grows.
    body.reserve(kBodySize + ALine.size() + 2);
    // Appending stops once the size reaches kBodySize, so the body always ends with a complete
    // line.
    while (body.size() < kBodySize) {
        body += ALine;
        body += "\r\n";
    }
    return body;
}

void DecodeBody(benchmark::State& AState, const char* ACharset, const TIdBytes& ABody) {
    const QString charset = QString::fromLatin1(ACharset);
    for (auto _ : AState) {
        // The charset lookup sits inside the timed loop, so each iteration measures the lookup as
        // well as the decoding.
        const IIdTextEncodingPtr encoding = TextEncodingForCharset(charset);
        QString text = encoding->GetString(ABody);
        // Keeps the decoded text from being optimised away as unused.
        benchmark::DoNotOptimize(text.data());
    }
    // Reports bytes per second from the input size, not from the decoded text.
    AState.SetBytesProcessed(AState.iterations() * ABody.size());
}

void BM_Utf8Latin(benchmark::State& AState) {
    DecodeBody(AState, "utf-8",
               Body(QStringLiteral("The quick brown fox jumps over the lazy dog, caf\u00E9 "
                                   "cr\u00E8me br\u00FBl\u00E9e.")
                        .toUtf8()));
}

void BM_Utf8Cyrillic(benchmark::State& AState) {
    DecodeBody(AState, "UTF-8",
               Body(QStringLiteral("\u0421\u044A\u0435\u0448\u044C \u0436\u0435 \u0435\u0449"
                                   "\u0451 \u044D\u0442\u0438\u0445 \u043C\u044F\u0433\u043A"
                                   "\u0438\u0445 \u0431\u0443\u043B\u043E\u043A")
                        .toUtf8()));
}

void BM_8Bit(benchmark::State& AState) {
    // The same line repeated to the body size, decoded with an empty charset name.
    DecodeBody(AState, "", Body(TIdBytes("The quick brown fox jumps over the lazy dog \xE9\xE8")));
}

void BM_Windows1251(benchmark::State& AState) {
    DecodeBody(AState, "windows-1251",
               Body(TIdBytes("\xD1\xFA\xE5\xF8\xFC \xE6\xE5 \xE5\xF9\xB8 \xFD\xF2\xE8\xF5 "
                             "\xEC\xFF\xE3\xEA\xE8\xF5 \xE1\xF3\xEB\xEE\xEA")));
}

void BM_SystemAnsiName(benchmark::State& AState) {
    DecodeBody(AState, "windows-1252",
               Body(TIdBytes("Caf\xE9 \x93quoted\x94 \x80 100 and more plain text")));
}

void BM_UsAscii(benchmark::State& AState) {
    DecodeBody(AState, "us-ascii", Body(TIdBytes("The quick brown fox jumps over the lazy dog")));
}

}  // namespace

// Each case reports its times in milliseconds; BENCHMARK_MAIN below supplies main.
BENCHMARK(BM_Utf8Latin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Utf8Cyrillic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_8Bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Windows1251)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SystemAnsiName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UsAscii)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
