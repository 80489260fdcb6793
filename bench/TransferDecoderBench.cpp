// Transfer decoding speed as a part body sees it: one Decode call per line into a QBuffer.
// bytes_per_second counts the encoded input.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <random>
#include <vector>

#include "mime/IdCoderMIME.h"
#include "mime/IdCoderQuotedPrintable.h"

using namespace korvane::mime;

namespace {

// Takes the low byte of each Mersenne Twister output; the same seed always gives the same bytes.
QByteArray RandomBytes(qsizetype ASize, unsigned ASeed) {
    std::mt19937 rng(ASeed);
    // Left uninitialised because the loop writes every byte.
    QByteArray out(ASize, Qt::Uninitialized);
    for (qsizetype i = 0; i < ASize; ++i) out[i] = static_cast<char>(rng() & 0xFF);
    return out;
}

// 20 MB of binary data as base64 lines of 76 characters.
const std::vector<QByteArray>& Base64Lines() {
    static const std::vector<QByteArray> lines = [] {
        // 20971520 bytes become 27962028 base64 characters, split into 367922 lines whose last one
        // holds 32 characters; the lines carry no line ends.
        const QByteArray encoded = RandomBytes(20 * 1024 * 1024, 1).toBase64();
        std::vector<QByteArray> result;
        // mid clamps at the end, which gives the shorter last line.
        for (qsizetype i = 0; i < encoded.size(); i += 76) result.push_back(encoded.mid(i, 76));
        return result;
    }();
    return lines;
}

// About 4 MB of mostly Latin text with accented letters, quoted-printable lines with CR LF.
const std::vector<QByteArray>& QuotedPrintableLines() {
    static const std::vector<QByteArray> lines = [] {
        std::mt19937 rng(2);
        // The hex escape for the u-umlaut is closed before "ber" because 'b' and 'e' are hex
        // digits and would otherwise extend the escape.
        const char* words[] = {"caf\xE9",
                               "na\xEFve",
                               "mail",
                               "the",
                               "reader",
                               "=",
                               "text",
                               "\xFC"
                               "ber",
                               "a",
                               "message",
                               "box"};
        std::vector<QByteArray> result;
        QByteArray line;
        qsizetype total = 0;
        // Stops once about 4 MiB of finished lines exist; the partly built last line is dropped.
        while (total < 4 * 1024 * 1024) {
            const QByteArray word = words[rng() % std::size(words)];
            QByteArray encoded;
            for (const char c : word) {
                const auto u = static_cast<unsigned char>(c);
                // Bytes from 0x80 up and '=' itself become =XX with uppercase hex: 0xE9 gives
                // "=E9", '=' gives "=3D".
                if (u < 0x80 && c != '=') {
                    encoded += c;
                } else {
                    encoded += '=';
                    encoded += "0123456789ABCDEF"[u >> 4];
                    encoded += "0123456789ABCDEF"[u & 15];
                }
            }
            // Closes the line when the word plus its trailing space would pass 75 characters,
            // which leaves room for a soft-break '=' within 76.
            if (line.size() + encoded.size() + 1 > 75) {
                // Every other line ends in a soft break, the rest in a hard one.
                if (rng() & 1) line += '=';
                line += "\r\n";
                // Counts the finished line, CR LF included.
                total += line.size();
                result.push_back(line);
                line.clear();
            }
            line += encoded;
            line += ' ';
        }
        return result;
    }();
    return lines;
}

// Latin-1 maps each byte to one character; all these lines are ASCII already.
std::vector<QString> AsText(const std::vector<QByteArray>& ALines) {
    std::vector<QString> text;
    text.reserve(ALines.size());
    for (const QByteArray& line : ALines) text.push_back(QString::fromLatin1(line));
    return text;
}

// Encoded input size, used for bytes_per_second by both the byte and the text variants.
qint64 TotalSize(const std::vector<QByteArray>& ALines) {
    qint64 total = 0;
    for (const QByteArray& line : ALines) total += line.size();
    return total;
}

// Each iteration makes a fresh output buffer and decoder and runs DecodeBegin, one Decode per line
// and DecodeEnd, so buffer growth is timed too.
template <class TDecoder, class TLine>
void DecodeAll(benchmark::State& AState, const std::vector<TLine>& ALines, qint64 AInputBytes) {
    for (auto _ : AState) {
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        TDecoder decoder;
        decoder.DecodeBegin(&buffer);
        for (const TLine& line : ALines) decoder.Decode(line);
        decoder.DecodeEnd();
        benchmark::DoNotOptimize(out.data());
    }
    AState.SetBytesProcessed(AState.iterations() * AInputBytes);
}

void Base64LinesAsBytes(benchmark::State& AState) {
    const std::vector<QByteArray>& lines = Base64Lines();
    // Views into the static lines, which outlive the run.
    std::vector<QByteArrayView> views(lines.begin(), lines.end());
    DecodeAll<TIdDecoderMIMELineByLine>(AState, views, TotalSize(lines));
}

void Base64LinesAsText(benchmark::State& AState) {
    // The local QStrings back the views, so they must stay alive until DecodeAll returns.
    const std::vector<QString> text = AsText(Base64Lines());
    std::vector<QStringView> views(text.begin(), text.end());
    // Counts the byte lines' size, so text and byte runs report rates over the same input.
    DecodeAll<TIdDecoderMIMELineByLine>(AState, views, TotalSize(Base64Lines()));
}

void QuotedPrintableLinesAsBytes(benchmark::State& AState) {
    const std::vector<QByteArray>& lines = QuotedPrintableLines();
    std::vector<QByteArrayView> views(lines.begin(), lines.end());
    DecodeAll<TIdDecoderQuotedPrintable>(AState, views, TotalSize(lines));
}

void QuotedPrintableLinesAsText(benchmark::State& AState) {
    const std::vector<QString> text = AsText(QuotedPrintableLines());
    std::vector<QStringView> views(text.begin(), text.end());
    DecodeAll<TIdDecoderQuotedPrintable>(AState, views, TotalSize(QuotedPrintableLines()));
}

}  // namespace

BENCHMARK(Base64LinesAsBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(Base64LinesAsText)->Unit(benchmark::kMillisecond);
BENCHMARK(QuotedPrintableLinesAsBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(QuotedPrintableLinesAsText)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
