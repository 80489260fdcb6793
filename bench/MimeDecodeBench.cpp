// Loading whole MIME messages from files, end to end: line source, body reader, part decoder,
// transfer decoders and attachment files. Throughput is counted in bytes of the message file.
//   Base64Attachment: one text part and one 20 MB base64 attachment.
//   QuotedPrintableText: one 8 MB quoted-printable text part (held in memory, split into lines).
//   ManySmallParts: 4000 small parts, every fourth a base64 attachment with a file of its own.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <random>

#include "mime/IdMessage.h"

namespace {

using korvane::mime::TIdMessage;

constexpr qsizetype kMB = 1024 * 1024;

// Each byte is the low 8 bits of one draw from a generator seeded with ASeed, so the same seed
// always yields the same bytes and every run builds the same message file.
QByteArray RandomBytes(qsizetype ASize, unsigned ASeed) {
    std::mt19937 rng(ASeed);
    QByteArray out(ASize, Qt::Uninitialized);
    for (qsizetype i = 0; i < ASize; ++i) out[i] = static_cast<char>(rng() & 0xFF);
    return out;
}

// Splits the base64 text into lines of at most 76 characters, each ending in CRLF. For example,
// 1024 bytes encode to 1368 characters, which is 18 full lines; the reserve is then 1368 + 18 * 2
// + 2. Empty input gives an empty result.
QByteArray Base64Lines(const QByteArray& AData) {
    const QByteArray encoded = AData.toBase64();
    QByteArray out;
    out.reserve(encoded.size() + encoded.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < encoded.size(); i += 76) {
        out.append(encoded.constData() + i, std::min<qsizetype>(76, encoded.size() - i));
        out.append("\r\n");
    }
    return out;
}

// Opens with a "From " envelope line before the headers; every part below is delimited by the
// "bench-boundary" declared here.
const QByteArray kHead =
    "From bench@example.com Mon Jan  1 00:00:00 2024\r\n"
    "From: Bench <bench@example.com>\r\nTo: a@example.com\r\nSubject: bench\r\n"
    "Date: Mon, 1 Jan 2024 00:00:00 +0000\r\nMIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"bench-boundary\"\r\n\r\n";

QByteArray Base64AttachmentMessage() {
    QByteArray data = kHead;
    data +=
        "--bench-boundary\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nSee attached.\r\n"
        "--bench-boundary\r\nContent-Type: application/octet-stream\r\n"
        "Content-Transfer-Encoding: base64\r\n"
        "Content-Disposition: attachment; filename=\"big.bin\"\r\n\r\n";
    // The 20 MB of random bytes become about 28.7 MB of base64 lines, so the reported throughput
    // is in file bytes, not decoded bytes.
    data += Base64Lines(RandomBytes(20 * kMB, 1u));
    data += "--bench-boundary--\r\n";
    return data;
}

QByteArray QuotedPrintableMessage() {
    QByteArray data = kHead;
    data +=
        "--bench-boundary\r\nContent-Type: text/plain; charset=utf-8\r\n"
        "Content-Transfer-Encoding: quoted-printable\r\n\r\n";
    // The "=\r\n" inside the first line is a soft line break that splits "fim". The loop stops at
    // the first size of 8 MB or more, so it overshoots by less than one line.
    const QByteArray line =
        "Ol=C3=A1, uma linha de texto com acentua=C3=A7=C3=A3o e uma quebra suave no fi=\r\n"
        "m, seguida de mais texto comum para completar a linha.\r\n";
    while (data.size() < 8 * kMB) data += line;
    data += "--bench-boundary--\r\n";
    return data;
}

QByteArray ManySmallPartsMessage() {
    QByteArray data = kHead;
    // One 1024-byte payload is encoded once and reused by every attachment part.
    const QByteArray small = Base64Lines(RandomBytes(1024, 2u));
    for (int i = 0; i < 4000; ++i) {
        // Parts 3, 7, …, 3999 are attachments (1000 of them), each with its own file name
        // "p<i>.png"; the other 3000 are text parts.
        if (i % 4 == 3) {
            data +=
                "--bench-boundary\r\nContent-Type: image/png\r\n"
                "Content-Transfer-Encoding: base64\r\n"
                "Content-Disposition: attachment; filename=\"p" +
                QByteArray::number(i) + ".png\"\r\n\r\n" + small;
        } else {
            data +=
                "--bench-boundary\r\nContent-Type: text/plain; charset=iso-8859-1\r\n"
                "Content-Transfer-Encoding: quoted-printable\r\nX-Part: " +
                QByteArray::number(i) +
                "\r\n\r\nA short text part, caf=E9 included.\r\nSecond line.\r\n";
        }
    }
    // The closing boundary ends the multipart body.
    data += "--bench-boundary--\r\n";
    return data;
}

// A single temporary folder holds both the message files and the attachment files, and is removed
// when the process exits.
QTemporaryDir& Folder() {
    static QTemporaryDir folder;
    return folder;
}

// Each message is generated only when its file is absent, so it is built once per process however
// often the benchmark runs. If the file cannot be opened, an empty path is returned.
QString MessageFile(const char* AName, QByteArray (*AMake)()) {
    const QString path = Folder().filePath(QString::fromLatin1(AName));
    if (!QFileInfo::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return QString();
        file.write(AMake());
    }
    return path;
}

void LoadFile(benchmark::State& AState, const QString& APath) {
    const qint64 size = QFileInfo(APath).size();
    TIdMessage msg;
    // Decoded attachments are written into the same folder as the message files.
    msg.SetAttachmentTempDirectory(Folder().path());
    for (auto _ : AState) {
        msg.LoadFromFile(APath);
        benchmark::DoNotOptimize(msg.MessageParts().Count());
    }
    // Bytes per iteration are the size of the message file on disk.
    AState.SetBytesProcessed(AState.iterations() * size);
    // The part count is taken from the last load.
    AState.counters["parts"] = msg.MessageParts().Count();
}

void Base64Attachment(benchmark::State& AState) {
    LoadFile(AState, MessageFile("base64.eml", Base64AttachmentMessage));
}
BENCHMARK(Base64Attachment)->Unit(benchmark::kMillisecond);

void QuotedPrintableText(benchmark::State& AState) {
    LoadFile(AState, MessageFile("qp.eml", QuotedPrintableMessage));
}
BENCHMARK(QuotedPrintableText)->Unit(benchmark::kMillisecond);

void ManySmallParts(benchmark::State& AState) {
    LoadFile(AState, MessageFile("parts.eml", ManySmallPartsMessage));
}
BENCHMARK(ManySmallParts)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
