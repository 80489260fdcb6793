/*
 * Builds a throwaway program folder holding three sample messages and the attachments of the
 * third, records them in message and attachment tables, then opens the viewer window on each
 * message in turn and saves a grab of it. The logo, beach picture, PDF and message texts are all
 * generated in memory by the helpers in the anonymous namespace, so the sample data needs no files
 * of its own. Each capture waits in nested event loops, first for the page to load and then for a
 * fixed painting time, so the call blocks for several seconds per window.
 */
#include "viewer/Screenshots.h"

#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineView>

#include "store/ProgramFolder.h"
#include "viewer/FMessage.h"
#include "common/NewFile.h"

namespace korvane::viewer {

namespace {

// Upper bound on each page-load wait: WaitForLoad returns after this even when loadFinished never
// comes, so a stuck page costs 15 seconds instead of hanging the run.
constexpr int kLoadTimeoutMs = 15000;
// Time for the browser's compositor to put a loaded page on the screen; there is no signal for
// "painted", and these pictures are for people, not for tests.
constexpr int kPaintMs = 700;

// Runs a local event loop for AMs milliseconds so that timers, painting and the browser's work
// keep going while the caller waits; a plain sleep would freeze them.
void Wait(int AMs) {
    QEventLoop loop;
    QTimer::singleShot(AMs, &loop, &QEventLoop::quit);
    loop.exec();
}

// Waits until AView has loaded a page (or the time is up).
void WaitForLoad(QWebEngineView* AView) {
    QEventLoop loop;
    QObject::connect(AView, &QWebEngineView::loadFinished, &loop, &QEventLoop::quit);
    // Whichever comes first, loadFinished (successful or not) or the timeout, ends the loop; the
    // caller cannot tell which it was.
    QTimer::singleShot(kLoadTimeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
}

// Encodes AImage as PNG into memory and returns the bytes; if saving fails the result is empty.
QByteArray Png(const QImage& AImage) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    AImage.save(&buffer, "PNG");
    return bytes;
}

// A small logo: a rounded blue square with a white envelope.
QImage Logo() {
    // Filled transparent, so the corners outside the rounded square stay see-through.
    QImage image(120, 120, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x2b, 0x6c, 0xb0));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(4, 4, 112, 112), 22, 22);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(24, 38, 72, 48));
    p.setPen(QPen(QColor(0x2b, 0x6c, 0xb0), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // A V from near the top corners of the white rectangle down towards its middle draws the
    // envelope flap.
    p.drawPolyline(QPolygonF({QPointF(26, 40), QPointF(60, 66), QPointF(94, 40)}));
    return image;
}

// A beach, drawn: sky, sea, sand and a sun.
QImage Beach() {
    // No fill is needed because sky, sea and the sand ellipse cover every pixel: at the left edge
    // the ellipse (centre 320,420, half-axes 520 and 160) starts at about y 294, above the sea's
    // end at 300, and runs past the bottom at 400.
    QImage image(640, 400, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 220);
    sky.setColorAt(0, QColor(0x7e, 0xc8, 0xf0));
    sky.setColorAt(1, QColor(0xd8, 0xef, 0xfb));
    p.fillRect(0, 0, 640, 220, sky);
    // Drawn after the sky, so the overlapping band from 200 to 220 shows sea.
    p.fillRect(0, 200, 640, 100, QColor(0x1f, 0x7a, 0xb8));
    p.setBrush(QColor(0xee, 0xd9, 0xa8));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(-200, 260, 1040, 320));
    p.setBrush(QColor(0xff, 0xd0, 0x40));
    p.drawEllipse(QRectF(480, 40, 80, 80));
    return image;
}

QByteArray Pdf() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setTitle(QStringLiteral("Annual report"));
    QPainter p(&writer);
    QFont font = p.font();
    font.setPointSize(20);
    p.setFont(font);
    // Coordinates are in the writer's device units; the body box starts at 800, below the title's
    // 600-high box, and both span the page width.
    p.drawText(QRect(0, 0, writer.width(), 600), Qt::AlignLeft,
               QStringLiteral("Annual report 2023"));
    font.setPointSize(11);
    p.setFont(font);
    p.drawText(QRect(0, 800, writer.width(), 4000), Qt::AlignLeft | Qt::TextWordWrap,
               QStringLiteral("Members met four times this year. The accounts are in order and "
                              "the new boat was delivered in May."));
    // Ending the painter writes the rest of the PDF into bytes, which has to happen before they
    // are returned.
    p.end();
    return bytes;
}

QByteArray Base64Lines(const QByteArray& ABytes) {
    const QByteArray encoded = ABytes.toBase64();
    QByteArray lines;
    // Splits the base64 text into lines of at most 76 characters, each ending in a newline; 100
    // encoded characters give lines of 76 and 24. The final newline lets the closing boundary
    // start its own line; empty input gives empty output.
    for (qsizetype i = 0; i < encoded.size(); i += 76) lines += encoded.mid(i, 76) + '\n';
    return lines;
}

// A multipart/related message whose HTML part shows the logo through a cid: reference; the PNG
// part's Content-ID carries the same identifier, so the viewer can resolve the inline picture from
// within the message.
QByteArray HtmlMessage() {
    return QByteArrayLiteral(
               "From: Clube Náutico <news@clube.example>\n"
               "To: Bruno Reis <bruno@example.com>\n"
               "Subject: Summer regatta: programme and results\n"
               "Date: Sat, 06 Jul 2024 09:12:00 +0000\n"
               "MIME-Version: 1.0\n"
               "Content-Type: multipart/related; boundary=\"rel\"\n\n"
               "--rel\n"
               "Content-Type: text/html; charset=utf-8\n\n"
               "<html><head><style>"
               "body{font-family:sans-serif;color:#222;margin:24px;max-width:720px}"
               "h1{font-size:22px;color:#2b6cb0;margin:8px 0}"
               "table{border-collapse:collapse;margin-top:12px}"
               "td,th{border:1px solid #ccd;padding:4px 12px;text-align:left}"
               "th{background:#eef3fa}"
               "</style></head><body>"
               "<img src=\"cid:logo@clube.example\" width=\"72\" height=\"72\" alt=\"logo\">"
               "<h1>Summer regatta</h1>"
               "<p>Dear members, thank you for a wonderful day on the water. Here are the "
               "results of Saturday's races.</p>"
               "<table><tr><th>Place</th><th>Boat</th><th>Skipper</th></tr>"
               "<tr><td>1</td><td>Gaivota</td><td>Ana Lima</td></tr>"
               "<tr><td>2</td><td>Maré Alta</td><td>Carla Dias</td></tr>"
               "<tr><td>3</td><td>Vento Sul</td><td>Dan Moreira</td></tr></table>"
               "<p>Photos are on <a href=\"https://clube.example/photos\">our website</a>.</p>"
               "<img src=\"https://tracker.example/open.gif\" width=\"1\" height=\"1\">"
               "</body></html>\n"
               "--rel\n"
               "Content-Type: image/png; name=\"logo.png\"\n"
               "Content-ID: <logo@clube.example>\n"
               "Content-Disposition: inline; filename=\"logo.png\"\n"
               "Content-Transfer-Encoding: base64\n\n") +
           Base64Lines(Png(Logo())) + QByteArrayLiteral("--rel--\n");
}

// Plain text with no MIME headers, with CC recipients, one unbroken long line to show wrapping,
// and quoted lines at the end.
QByteArray PlainMessage() {
    return QByteArrayLiteral(
        "From: Ana Lima <ana@example.com>\n"
        "To: Bruno Reis <bruno@example.com>\n"
        "CC: Carla Dias <carla@example.com>, dan@example.com\n"
        "Subject: Re: dinner on Friday?\n"
        "Date: Thu, 04 Jul 2024 18:40:00 +0000\n\n"
        "Hi Bruno,\n\n"
        "Friday works for me. Shall we say 8 pm at the usual place? I booked a table\n"
        "for four, in case Carla and Dan can come too.\n\n"
        "A very long line that goes on and on to show that plain text wraps at the edge of the "
        "window instead of running off to the right where nobody can read it, which matters "
        "for messages written without line breaks.\n\n"
        "Cheers,\nAna\n\n"
        "> On Thu, 4 Jul 2024, Bruno Reis wrote:\n"
        "> Are you free for dinner on Friday? <grin>\n");
}

// The message itself carries only a text part; its attachments are the files SaveScreenshots
// writes for message 3 and lists in the attachment table.
QByteArray AttachmentsMessage() {
    return QByteArrayLiteral(
        "From: Carla Dias <carla@example.com>\n"
        "To: Bruno Reis <bruno@example.com>\n"
        "Subject: Photos and the annual report\n"
        "Date: Mon, 08 Jul 2024 08:05:00 +0000\n"
        "MIME-Version: 1.0\n"
        "Content-Type: multipart/mixed; boundary=\"mix\"\n\n"
        "--mix\n"
        "Content-Type: text/plain; charset=utf-8\n\n"
        "Here are the photos from the beach and the report.\n"
        "--mix--\n");
}

}  // namespace

QStringList SaveScreenshots(const QString& AFolder) {
    // mkpath creates AFolder with any missing parents and does nothing when it already exists.
    QDir().mkpath(AFolder);
    // The temporary folder and everything written in it are removed when the function returns,
    // after every window has been closed.
    QTemporaryDir temp;
    const store::ProgramFolder folder(temp.path());
    store::CreateWorkingFolders(folder);
    // Message IDs 1 to 3 must match the IDs of the rows in shots and of the attachment rows below.
    WriteNewFile(folder.MessageFile(1), HtmlMessage());
    WriteNewFile(folder.MessageFile(2), PlainMessage());
    WriteNewFile(folder.MessageFile(3), AttachmentsMessage());
    store::CdsAnexos anexos;
    // Names with a space, an accented letter and a '#' are used as attachment file names.
    const std::pair<QString, QByteArray> files[] = {
        {QStringLiteral("foto da praia.png"), Png(Beach())},
        {QStringLiteral(u"Relatório anual 2023.pdf"), Pdf()},
        {QStringLiteral("notas #1.txt"), QByteArrayLiteral("Bring sunscreen.\n")},
    };
    for (const auto& [name, bytes] : files) {
        WriteNewFile(folder.AttachmentFile(3, name), bytes);
        // Each file gets a row with ID 3 and its name, in this order, so row 0 of the attachments
        // grid is the beach picture.
        anexos.Append();
        anexos.cds_anexosID.SetAsInteger(3);
        anexos.cds_anexosarquivo.SetAsString(name);
        anexos.Post();
    }

    // Row is what the viewer is opened on, File the name of the saved picture, and Attachments
    // whether to switch to the attachments tab before grabbing.
    struct Shot {
        MessageRow Row;
        QString File;
        bool Attachments;
    };
    const Shot shots[] = {
        {{1, QStringLiteral("news@clube.example"), QStringLiteral("06/07/2024 09:12:00"),
          QStringLiteral("Summer regatta: programme and results"),
          QStringLiteral("bruno@example.com"), QStringLiteral("9")},
         QStringLiteral("viewer-html.png"),
         false},
        {{2, QStringLiteral("ana@example.com"), QStringLiteral("04/07/2024 18:40:00"),
          QStringLiteral("Re: dinner on Friday?"), QStringLiteral("bruno@example.com"),
          QStringLiteral("1")},
         QStringLiteral("viewer-plain.png"),
         false},
        {{3, QStringLiteral("carla@example.com"), QStringLiteral("08/07/2024 08:05:00"),
          QStringLiteral("Photos and the annual report"), QStringLiteral("bruno@example.com"),
          QStringLiteral("48")},
         QStringLiteral("viewer-attachments.png"),
         true},
    };
    // The rows also form the list Previous and Next walk, as in the main window.
    store::CdsMens mens;
    // Rows are appended in shots order, so the row index counted in the next loop is each shot's
    // own row.
    for (const Shot& shot : shots) {
        mens.Append();
        mens.cds_mensID.SetAsInteger(shot.Row.ID);
        mens.cds_mensFrom.SetAsString(shot.Row.From);
        mens.cds_mensdataenvio.SetAsString(shot.Row.dataenvio);
        mens.cds_mensassunto.SetAsString(shot.Row.assunto);
        mens.cds_menspara.SetAsString(shot.Row.para);
        mens.cds_menstamanho.SetAsString(shot.Row.tamanho);
        mens.Post();
    }
    QStringList written;
    int row = 0;
    for (const Shot& shot : shots) {
        // Starts the navigator at this message's row so Previous and Next behave as they would
        // from the main window's list.
        TableRowNavigator navigator(mens, row++);
        TFMessage window(folder, anexos, shot.Row, &navigator);
        auto* body = window.findChild<QWebEngineView*>(QStringLiteral("webhtml"));
        window.show();
        // Waiting after show lets the message page finish loading before anything is grabbed.
        WaitForLoad(body);
        if (shot.Attachments) {
            auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
            auto* grid = window.findChild<QTableView*>(QStringLiteral("DBGrid2"));
            auto* attachment = window.findChild<QWebEngineView*>(QStringLiteral("webAnexo"));
            // Index 1 is the attachments tab; selecting row 0 loads the first attachment, the
            // beach picture, into the attachment view.
            tabs->setCurrentIndex(1);
            grid->selectRow(0);
            WaitForLoad(attachment);
        }
        // Extra time after loading for the page to reach the screen (see kPaintMs).
        Wait(kPaintMs);
        const QString file = QDir(AFolder).filePath(shot.File);
        // A file that cannot be saved is left out of the result, so the caller can compare the
        // count with the three shots.
        if (window.grab().save(file)) written << file;
    }
    return written;
}

}  // namespace korvane::viewer
