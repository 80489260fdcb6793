// Opening the message viewer: time from the open call until the body page has finished loading,
// for a 25 MB message with 20 attachments and a 2 KB message, against the decoder alone loading
// the same file. Run offscreen (QT_QPA_PLATFORM=offscreen; as root also
// QTWEBENGINE_DISABLE_SANDBOX=1).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineView>

#include "mime/IdMessage.h"
#include "store/MessageTables.h"
#include "store/ProgramFolder.h"
#include "viewer/BrowserControl.h"
#include "viewer/FMessage.h"
#include "viewer/MessageView.h"
#include "common/NewFile.h"

namespace {

using namespace korvane;

// Ids name both the message files in the program folder and the rows passed to the viewer.
constexpr qint32 kLargeId = 1;
constexpr qint32 kSmallId = 2;
constexpr int kAttachments = 20;
// Raw bytes per attachment: base64 makes the message about 25 MB.
constexpr int kAttachmentBytes = 930000;

QByteArray HtmlBody(int AParagraphs) {
    QByteArray html = "<html><head><style>p{font-family:sans-serif}</style></head><body>";
    for (int i = 0; i < AParagraphs; ++i) {
        html += "<p>Paragraph " + QByteArray::number(i) +
                ": the quarterly figures are attached, with the notes from the meeting.</p>\n";
    }
    return html + "</body></html>\n";
}

// A multipart/mixed message with LF line ends: an HTML body of 100 paragraphs, then kAttachments
// base64 parts.
QByteArray LargeMessage() {
    QByteArray message =
        "From: Ana Lima <ana@example.com>\nTo: Bruno Reis <bruno@example.com>\n"
        "Subject: Quarterly figures\nDate: Tue, 05 Mar 2024 10:00:00 +0000\n"
        "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"mix\"\n\n"
        "--mix\nContent-Type: text/html; charset=utf-8\n\n" +
        HtmlBody(100);
    QRandomGenerator random(42);
    // 930000 raw bytes give 1240000 base64 characters in 16316 lines per part, about 1.26 MB with
    // line ends, or about 25 MB for the 20 parts.
    QByteArray raw(kAttachmentBytes, '\0');
    for (int a = 0; a < kAttachments; ++a) {
        // Refilled for each attachment, so no two parts hold the same bytes; 930000 is a multiple
        // of 4, so every byte is filled.
        random.fillRange(reinterpret_cast<quint32*>(raw.data()), raw.size() / 4);
        const QByteArray encoded = raw.toBase64();
        message += "--mix\nContent-Type: application/octet-stream; name=\"part" +
                   QByteArray::number(a) +
                   ".bin\"\nContent-Disposition: attachment; "
                   "filename=\"part" +
                   QByteArray::number(a) + ".bin\"\nContent-Transfer-Encoding: base64\n\n";
        for (qsizetype i = 0; i < encoded.size(); i += 76) message += encoded.mid(i, 76) + '\n';
    }
    return message + "--mix--\n";
}

// A multipart/alternative message with a one-line plain part and a 14-paragraph HTML part.
QByteArray SmallMessage() {
    return "From: Ana Lima <ana@example.com>\nTo: Bruno Reis <bruno@example.com>\n"
           "Subject: Lunch\nDate: Tue, 05 Mar 2024 10:00:00 +0000\n"
           "MIME-Version: 1.0\nContent-Type: multipart/alternative; boundary=\"alt\"\n\n"
           "--alt\nContent-Type: text/plain; charset=utf-8\n\nLunch at one?\n"
           "--alt\nContent-Type: text/html; charset=utf-8\n\n" +
           HtmlBody(14) + "--alt--\n";
}

// A program folder with the two messages and the large one's attachment rows, made once.
struct Workload {
    // Folder is made from Dir's path, then the working folders, both message files and one
    // attachment file plus table row per part.
    Workload() : Folder(Dir.path()) {
        store::CreateWorkingFolders(Folder);
        WriteNewFile(Folder.MessageFile(kLargeId), LargeMessage());
        WriteNewFile(Folder.MessageFile(kSmallId), SmallMessage());
        for (int a = 0; a < kAttachments; ++a) {
            const QString name = QStringLiteral("part%1.bin").arg(a);
            // Each attachment file on disk holds a single byte.
            WriteNewFile(Folder.AttachmentFile(kLargeId, name), "x");
            Anexos.Append();
            Anexos.cds_anexosID.SetAsInteger(kLargeId);
            Anexos.cds_anexosarquivo.SetAsString(name);
            Anexos.Post();
        }
    }
    // Dir must stay declared before Folder: members are built in declaration order, and Folder's
    // constructor reads Dir.path().
    QTemporaryDir Dir;
    store::ProgramFolder Folder;
    store::CdsAnexos Anexos;
};

// Built on the first call; main calls it before any benchmark, so the temporary folder is never
// made inside a timed loop.
Workload& TheWorkload() {
    static Workload workload;
    return workload;
}

// Same fixed header values for both messages; only the id differs.
viewer::MessageRow RowOf(qint32 AId) {
    return {AId,
            QStringLiteral("ana@example.com"),
            QStringLiteral("05/03/2024 10:00:00"),
            QStringLiteral("Subject"),
            QStringLiteral("bruno@example.com"),
            QStringLiteral("1")};
}

// Opens the viewer on AId and returns once its body page has loaded; false when it did not.
bool OpenViewer(qint32 AId, benchmark::State* AState) {
    Workload& w = TheWorkload();
    // Timing resumes only when a state is given; the caller has paused it, so building the window
    // through the page load is what gets measured.
    if (AState != nullptr) AState->ResumeTiming();
    auto window = std::make_unique<viewer::TFMessage>(w.Folder, w.Anexos, RowOf(AId));
    auto* body = window->findChild<QWebEngineView*>(QStringLiteral("webhtml"));
    bool ok = false;
    QEventLoop loop;
    // loadFinished records whether the page loaded and ends the wait.
    QObject::connect(body, &QWebEngineView::loadFinished, &loop, [&](bool AOk) {
        ok = AOk;
        loop.quit();
    });
    // After 60 seconds the wait ends anyway, and ok stays false.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    // Shown only after the connection exists, so a fast load cannot finish unobserved.
    window->show();
    loop.exec();
    // Paused before the window is destroyed, so teardown is not measured.
    if (AState != nullptr) AState->PauseTiming();
    window.reset();
    // Runs the events left by the destroyed window before the next iteration starts.
    QCoreApplication::processEvents();
    return ok;
}

void BM_DecoderLoad(benchmark::State& AState) {
    // range(0) is the message id, kLargeId or kSmallId.
    const QString file = TheWorkload().Folder.MessageFile(static_cast<qint32>(AState.range(0)));
    for (auto _ : AState) {
        mime::TIdMessage message;
        message.LoadFromFile(file);
        benchmark::DoNotOptimize(message.MessageParts().Count());
    }
}
BENCHMARK(BM_DecoderLoad)
    ->Arg(kLargeId)
    ->Arg(kSmallId)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Parses the message and writes the body file with no window or browser, to separate that cost
// from the page load.
void BM_MessageViewLoadAndWrite(benchmark::State& AState) {
    Workload& w = TheWorkload();
    const qint32 id = static_cast<qint32>(AState.range(0));
    for (auto _ : AState) {
        viewer::MessageView view(w.Folder, RowOf(id));
        view.Load();
        benchmark::DoNotOptimize(view.WriteBodyFile());
    }
}
BENCHMARK(BM_MessageViewLoadAndWrite)
    ->Arg(kLargeId)
    ->Arg(kSmallId)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Timing is paused around OpenViewer, which resumes it only for its own open-to-loaded span.
void BM_ViewerOpenUntilBodyLoaded(benchmark::State& AState) {
    const qint32 id = static_cast<qint32>(AState.range(0));
    for (auto _ : AState) {
        AState.PauseTiming();
        if (!OpenViewer(id, &AState)) AState.SkipWithError("the body page did not load");
        AState.ResumeTiming();
    }
}
// Wall time, since the wait is spent in the event loop rather than in this thread's CPU time.
BENCHMARK(BM_ViewerOpenUntilBodyLoaded)
    ->Arg(kLargeId)
    ->Arg(kSmallId)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same window showing the message again (what Previous and Next do): the page load without
// making the window and its browser controls.
void BM_ViewerShowAgainUntilBodyLoaded(benchmark::State& AState) {
    Workload& w = TheWorkload();
    const qint32 id = static_cast<qint32>(AState.range(0));
    // One window for the whole benchmark; its first show and load happen before the timed loop.
    viewer::TFMessage window(w.Folder, w.Anexos, RowOf(id));
    auto* body = window.findChild<QWebEngineView*>(QStringLiteral("webhtml"));
    QEventLoop loop;
    bool ok = false;
    QObject::connect(body, &QWebEngineView::loadFinished, &loop, [&](bool AOk) {
        ok = AOk;
        loop.quit();
    });
    window.show();
    loop.exec();
    for (auto _ : AState) {
        // Each iteration shows the message again and waits on the same loop; the lambda updates ok
        // on every load.
        window.FormShow();
        loop.exec();
        if (!ok) AState.SkipWithError("the body page did not load");
    }
}
BENCHMARK(BM_ViewerShowAgainUntilBodyLoaded)
    ->Arg(kLargeId)
    ->Arg(kSmallId)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Offscreen is only the default; a platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    viewer::RegisterViewerSchemes();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The browser engine starts once per process; that start is not part of opening a message.
    TheWorkload();
    // Warm-up open of the small message with no state, so its time is not recorded anywhere.
    OpenViewer(kSmallId, nullptr);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
