// Header processing: how many messages per second get their header fields decoded (subject with
// encoded words, address lists, date, content type), loading headers only from memory.
#include <QBuffer>
#include <QByteArray>
#include <benchmark/benchmark.h>

#include "mime/IdMessage.h"

namespace {

using korvane::mime::TIdMessage;

// A Gmail-like header block: routing lines, labels, encoded words, several recipients.
QByteArray SampleHeaders(int AIndex) {
    QByteArray h;
    // The index goes into the envelope line, the thread id and the Message-ID, so each of the 64
    // samples differs.
    h += "From 1627000000000" + QByteArray::number(AIndex) + "@xxx Tue Mar 05 10:15:00 +0000 2019\r\n";
    h += "X-GM-THRID: 16270000000000" + QByteArray::number(AIndex) + "\r\n";
    h += "X-Gmail-Labels: Inbox,Important,Category_Updates\r\n";
    // Four Received fields, each folded onto a second indented line, so unfolding is part of the
    // work measured.
    for (int i = 0; i < 4; ++i) {
        h += "Received: by 2002:a05:6000:1:0:0:0:0 with SMTP id r1csp" + QByteArray::number(i) +
             ";\r\n        Tue, 5 Mar 2019 02:15:00 -0800 (PST)\r\n";
    }
    h += "ARC-Seal: i=1; a=rsa-sha256; t=1551780900; cv=none; d=google.com; s=arc-20160816;\r\n"
         "        b=AbCdEfGhIjKlMnOpQrStUvWxYz0123456789AbCdEfGhIjKlMnOpQrStUvWxYz012345\r\n";
    h += "MIME-Version: 1.0\r\n";
    h += "Date: Tue, 5 Mar 2019 11:15:00 +0100\r\n";
    h += "Message-ID: <CAF=abc" + QByteArray::number(AIndex) + "@mail.gmail.com>\r\n";
    h += "Subject: =?UTF-8?Q?Reuni=C3=A3o_de_equipe_sobre_o_or=C3=A7amento?=\r\n";
    h += "From: =?UTF-8?B?Sm9zw6kgTcO8bGxlcg==?= <jose.muller@gmail.com>\r\n";
    h += "To: Ana Souza <ana@gmail.com>, bob@example.com, \"Smith, Carla\" <carla@example.org>\r\n";
    h += "Cc: team@corp.example.co.uk\r\n";
    h += "Content-Type: multipart/alternative; boundary=\"000000000000abcdef0123\"\r\n";
    // The empty line ends the header block.
    h += "\r\n";
    return h;
}

void BM_ProcessHeaders(benchmark::State& state) {
    std::vector<QByteArray> messages;
    // The 64 distinct header blocks are built before timing starts.
    for (int i = 0; i < 64; ++i) messages.push_back(SampleHeaders(i));
    // A single message object is reused across iterations, so its construction is outside the
    // timed loop.
    TIdMessage msg;
    size_t i = 0;
    for (auto _ : state) {
        // i++ % 64 cycles through the samples in order.
        QBuffer buffer(&messages[i++ % messages.size()]);
        buffer.open(QIODevice::ReadOnly);
        // The true argument asks for headers only; the buffer holds nothing after the blank line
        // anyway.
        msg.LoadFromStream(buffer, true);
        // Reading the subject keeps the decoding from being optimised away.
        benchmark::DoNotOptimize(msg.Subject());
    }
    // One item per header block loaded, reported as messages per second.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProcessHeaders);

}  // namespace

BENCHMARK_MAIN();
