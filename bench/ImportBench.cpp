// Mailbox import throughput: reading and splitting alone, and the whole import (message files,
// decoding, attachments, tables) on a generated mailbox; plus the attachment table's filter, set
// once per message (as rows are added) against once per import.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "import/LocaleFormat.h"
#include "store/UDM.h"
#include "import/ImportHost.h"
#include "import/MailboxImport.h"
#include "import/MboxLineReader.h"
#include "import/MessageLines.h"
#include "store/MessageTables.h"

namespace {

using namespace korvane;

// A mailbox of AMessages messages: every third carries a base64 attachment of about 30 KB, every
// fifth a quoted-printable body; the rest are short plain messages.
QByteArray MakeMailbox(int AMessages) {
    // The 30000 attachment bytes come from a fixed formula of the index, so every run builds the
    // same mailbox.
    QByteArray attachment(30000, '\0');
    for (int i = 0; i < attachment.size(); ++i) attachment[i] = static_cast<char>((i * 7919) >> 3);
    QByteArray encoded = attachment.toBase64();
    QByteArray wrapped;
    // The base64 text is wrapped at 76 characters per line. 30000 bytes give 40000 characters,
    // which wrap into 527 lines.
    for (qsizetype i = 0; i < encoded.size(); i += 76) wrapped += encoded.mid(i, 76) + '\n';
    QByteArray mailbox;
    for (int n = 0; n < AMessages; ++n) {
        // The message number goes into the envelope line and the encoded subject, so the messages
        // differ.
        mailbox += "From 17000000000" + QByteArray::number(n) +
                   "@xxx Tue Mar 05 14:07:09 +0000 2024\n"
                   "X-GM-THRID: 17000000000\nX-Gmail-Labels: Inbox\n"
                   "Received: by 2002:a05:6a10:8e0c with SMTP id x12csp;\n        Tue, 5 Mar 2024\n"
                   "Date: Tue, 5 Mar 2024 14:07:09 +0000\nFrom: Ana <ana@example.com>\n"
                   "To: Bruno <bruno@example.org>, carla@example.org\n"
                   "Subject: =?UTF-8?Q?Relat=C3=B3rio_n=C2=BA_" +
                   QByteArray::number(n) +
                   "?=\n"
                   "MIME-Version: 1.0\n";
        // The multiple-of-3 test comes first, so a number like 15 gets the attachment. Of 600
        // messages, 200 carry attachments, 80 are quoted-printable (120 multiples of 5 minus the
        // 40 multiples of 15), and 320 are plain.
        if (n % 3 == 0) {
            mailbox +=
                "Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\nContent-Type: text/plain\n\n"
                "See the attachment.\n--b\nContent-Type: application/pdf; name=\"r.pdf\"\n"
                "Content-Disposition: attachment; filename=\"r.pdf\"\n"
                "Content-Transfer-Encoding: base64\n\n" +
                wrapped + "--b--\n\n";
        } else if (n % 5 == 0) {
            mailbox +=
                "Content-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: "
                "quoted-printable\n\n";
            for (int line = 0; line < 40; ++line)
                mailbox +=
                    "Ol=C3=A1, linha " + QByteArray::number(line) + " do texto =\ncontinua.\n";
            mailbox += "\n";
        } else {
            mailbox += "Content-Type: text/plain\n\n";
            for (int line = 0; line < 20; ++line)
                mailbox += "A plain line of text in the body of the message.\n";
            mailbox += "\n";
        }
    }
    return mailbox;
}

void BM_ReadAndSplit(benchmark::State& AState) {
    const QByteArray mailbox = MakeMailbox(600);
    for (auto _ : AState) {
        // A fresh buffer per iteration starts reading from the beginning each time.
        QBuffer buffer;
        buffer.setData(mailbox);
        buffer.open(QIODevice::ReadOnly);
        importer::MboxLineReader reader(buffer);
        importer::MessageLines lines;
        int messages = 0;
        while (!reader.AtEnd()) {
            const QByteArrayView line = reader.ReadLine();
            // A line beginning "From " starts a new message. The collected lines are cleared there
            // without any parsing, so only reading and splitting are timed.
            if (line.startsWith("From ")) {
                ++messages;
                lines.Clear();
            }
            lines.Add(line);
        }
        benchmark::DoNotOptimize(messages);
    }
    AState.SetBytesProcessed(AState.iterations() * mailbox.size());
}
BENCHMARK(BM_ReadAndSplit)->Unit(benchmark::kMillisecond);

// Answers every import question without a person. Confirm says no, ChooseMailbox returns the
// written file, and the other callbacks do nothing, so no dialog or event loop runs during timing.
class QuietHost : public importer::ImportHost {
public:
    bool Confirm(const QString&) override { return false; }
    std::optional<QString> ChooseMailbox(const importer::OpenDialogSettings&) override {
        return Mailbox;
    }
    void ShowMessage(const QString&) override {}
    void SetStatusPanel(int, const QString&) override {}
    void ProcessPendingEvents() override {}
    void ShowOpenDB() override {}
    QString Mailbox;
};

void BM_ImportMailbox(benchmark::State& AState) {
    QTemporaryDir scratch;
    const QByteArray mailbox = MakeMailbox(600);
    QuietHost host;
    host.Mailbox = scratch.filePath(QStringLiteral("bench.mbox"));
    {
        QFile file(host.Mailbox);
        file.open(QIODevice::WriteOnly);
        file.write(mailbox);
    }
    // The C locale keeps the formatting the same on every machine.
    const importer::LocaleFormat format(QLocale::c());
    int run = 0;
    for (auto _ : AState) {
        // The setup is untimed. Each run gets its own folder and fresh tables, so every import
        // starts from empty tables.
        AState.PauseTiming();
        const QString folder = scratch.filePath(QStringLiteral("run%1").arg(run++));
        QDir().mkpath(folder);
        store::TDM dm(folder, format.TableLocale());
        dm.StartUp();
        importer::MailboxImport engine(dm.cds_mens, dm.cds_anexos, dm.Folder(), host, format);
        AState.ResumeTiming();
        // Only the import itself is timed: reading, decoding, message files, attachments and
        // tables.
        engine.Open1Click();
        AState.PauseTiming();
        // The run's folder is deleted outside the timing, so runs do not pile up files.
        QDir(folder).removeRecursively();
        AState.ResumeTiming();
    }
    AState.SetBytesProcessed(AState.iterations() * mailbox.size());
}
BENCHMARK(BM_ImportMailbox)->Unit(benchmark::kMillisecond);

// Two attachment rows per message for AState.range(0) messages. PerMessage changes the filter
// "ID = n" with every new message, which makes the table test all its rows again each time;
// Once sets it after the last row, as the import does.
void AttachmentRows(benchmark::State& AState, bool APerMessage) {
    // The message count comes from the range set at registration.
    const int messages = static_cast<int>(AState.range(0));
    for (auto _ : AState) {
        store::CdsAnexos anexos;
        for (int n = 1; n <= messages; ++n) {
            for (int k = 0; k < 2; ++k) {
                anexos.Close();
                anexos.Open();
                anexos.First();
                anexos.Append();
                anexos.cds_anexosID.SetAsInteger(n);
                anexos.cds_anexosarquivo.SetAsString(QStringLiteral("file.pdf"));
                anexos.Post();
                // The filter here is set after each posted row, twice per message, since it sits
                // inside the k loop.
                if (APerMessage) {
                    anexos.SetFilter(QStringLiteral("ID = ") + QString::number(n));
                    anexos.SetFiltered(true);
                    anexos.First();
                }
            }
        }
        // Both variants end with the same filter on the last message, so only the per-row
        // filtering differs between them.
        anexos.SetFilter(QStringLiteral("ID = ") + QString::number(messages));
        anexos.SetFiltered(true);
        anexos.First();
        benchmark::DoNotOptimize(anexos.RecordCount());
    }
    // Records n so Complexity() can fit the time against the message count.
    AState.SetComplexityN(messages);
}
void BM_AttachmentFilterPerMessage(benchmark::State& AState) { AttachmentRows(AState, true); }
void BM_AttachmentFilterOnce(benchmark::State& AState) { AttachmentRows(AState, false); }
// Multiplier 4 from 1000 to 16000 runs 1000, 4000 and 16000 messages.
BENCHMARK(BM_AttachmentFilterPerMessage)
    ->RangeMultiplier(4)
    ->Range(1000, 16000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
// The cheaper variant runs one size further: 1000, 4000, 16000 and 64000.
BENCHMARK(BM_AttachmentFilterOnce)
    ->RangeMultiplier(4)
    ->Range(1000, 64000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace

BENCHMARK_MAIN();
