// The viewer window, offscreen, with its browser controls running.
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <map>

#include "store/MessageTables.h"
#include "store/ProgramFolder.h"
#include "viewer/BrowserControl.h"
#include "viewer/DesktopServices.h"
#include "viewer/FMessage.h"
#include "viewer/ShowMessage.h"
#include "widgets/Dialogs.h"

using namespace korvane;
using namespace korvane::viewer;

namespace {

// First start of the browser engine can take a while on a loaded machine.
constexpr int kLoadTimeoutMs = 60000;

// Joins the test-data folder's viewer subfolder with AName; the data-folder macro is a string
// literal, so it is pasted onto the literal at compile time.
QString Fixture(const char* AName) {
    return QStringLiteral(KORVANE_TEST_DATA "/viewer/") + QString::fromLatin1(AName);
}

// Returns an empty array when the file cannot be opened, so a comparison against expected content
// fails instead of the test stopping here.
QByteArray ReadAll(const QString& AFileName) {
    QFile file(AFileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncates any earlier content. QVERIFY only returns from this helper on failure, so the calling
// test carries on and fails at its next check.
void WriteAll(const QString& AFileName, const QByteArray& ABytes) {
    QFile file(AFileName);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(ABytes);
}

// Runs AScript in the application's own script world (page scripts are off) and returns its
// result.
QVariant RunScript(QWebEngineView* AView, const QString& AScript) {
    // The nested loop waits for the callback. The timer quits it if the callback never comes, and
    // then result stays an invalid QVariant, so the caller's comparison fails rather than hanging.
    QVariant result;
    QEventLoop loop;
    AView->page()->runJavaScript(AScript, QWebEngineScript::ApplicationWorld,
                                 [&](const QVariant& AResult) {
                                     result = AResult;
                                     loop.quit();
                                 });
    QTimer::singleShot(kLoadTimeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return result;
}

// Stands in for the program's dialogs so that nothing modal blocks an offscreen test. It records
// each text shown, answers every yes/no question with Answer, and declines every file-open
// request.
class RecordingDialogs : public widgets::Dialogs {
public:
    bool AskYesNo(QWidget*, const QString& AText) override {
        Questions << AText;
        return Answer;
    }
    void ShowMessage(QWidget*, const QString& AText) override { Messages << AText; }
    void ShowError(QWidget*, const QString& AText) override { Errors << AText; }
    std::optional<QString> OpenFile(QWidget*, const widgets::OpenFileSettings&) override {
        return std::nullopt;
    }
    QStringList Questions;
    QStringList Messages;
    QStringList Errors;
    // Defaults to yes, so a question about opening a file lets the action go ahead.
    bool Answer = true;
};

// Stands in for the desktop. It records each URL it is asked to open and emits opened, so a test
// can wait for the signal. Save requests record the suggested name and answer with SaveTo, and
// printing is always refused.
class RecordingDesktop : public QObject, public DesktopServices {
    Q_OBJECT
public:
    bool OpenUrl(const QUrl& AUrl) override {
        Opened << AUrl;
        Q_EMIT opened(AUrl);
        return true;
    }
    // With SaveTo empty, the caller is answered with no file.
    std::optional<QString> ChooseSaveFile(QWidget*, const SaveFileSettings& ASettings) override {
        Suggested << ASettings.SuggestedName;
        return SaveTo;
    }
    bool ChoosePrinter(QWidget*, QPrinter&) override { return false; }

    QList<QUrl> Opened;
    QStringList Suggested;
    std::optional<QString> SaveTo;

Q_SIGNALS:
    void opened(const QUrl& AUrl);
};

// A web server on 127.0.0.1 that counts what it is asked for and answers every request with a
// small picture.
class CountingServer : public QObject {
    Q_OBJECT
public:
    // Port 0 lets the system choose a free port. If listening fails, Port() returns 0, which the
    // tests check before relying on the server.
    CountingServer() {
        FServer.listen(QHostAddress::LocalHost, 0);
        connect(&FServer, &QTcpServer::newConnection, this, &CountingServer::Accept);
    }
    quint16 Port() const { return FServer.serverPort(); }

    QStringList Paths;
    int Connections = 0;

Q_SIGNALS:
    void requested(const QString& APath);

private:
    // Drains every pending connection. Each socket's bytes collect in its own buffer until the
    // blank line that ends the request headers. The request target is the second space-separated
    // word; for example, "GET /pixel.png?id=42 HTTP/1.1" gives "/pixel.png?id=42". Every path gets
    // the same logo picture, and then the connection closes.
    void Accept() {
        while (QTcpSocket* socket = FServer.nextPendingConnection()) {
            ++Connections;
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                QByteArray& buffer = FBuffers[socket];
                buffer += socket->readAll();
                if (!buffer.contains("\r\n\r\n")) return;
                const QString path = QString::fromLatin1(buffer.split(' ').value(1));
                // Drops the finished request's buffer so that later bytes on this socket would
                // start a new request.
                FBuffers.erase(socket);
                Paths << path;
                const QByteArray body = ReadAll(Fixture("logo.png"));
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                              QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" +
                              body);
                socket->disconnectFromHost();
                // Emitted after Paths has the new entry, so a waiter woken by the signal already
                // sees the path in the list.
                Q_EMIT requested(path);
            });
        }
    }

    QTcpServer FServer;
    // Buffers are keyed by socket, so partial requests on several connections do not mix.
    std::map<QTcpSocket*, QByteArray> FBuffers;
};

}  // namespace

class FMessageTest : public QObject {
    Q_OBJECT

private:
    // Created in init and deleted in cleanup, so every test starts with an empty program folder.
    QTemporaryDir* FDir = nullptr;
    store::ProgramFolder FFolder;
    // A fresh attachment table is made for each test, and the window filters it by message ID.
    store::CdsAnexos* FAnexos = nullptr;
    RecordingDialogs FDialogs;
    RecordingDesktop FDesktop;

    // QFile::copy fails if the target already exists, so each ID can be stored only once per test.
    void StoreMessage(qint32 AId, const char* AFixture) {
        QVERIFY(QFile::copy(Fixture(AFixture), FFolder.MessageFile(AId)));
    }
    // Writes the attachment file, then adds its table row with the ID and bare name, and returns
    // the full path. Rows for other IDs let tests show that the window lists only its own
    // message's files.
    QString AddAttachment(qint32 AId, const QString& AName, const QByteArray& ABytes) {
        const QString file = FFolder.AttachmentFile(AId, AName);
        WriteAll(file, ABytes);
        FAnexos->Append();
        FAnexos->cds_anexosID.SetAsInteger(AId);
        FAnexos->cds_anexosarquivo.SetAsString(AName);
        FAnexos->Post();
        return file;
    }
    // The size field "1" appears in the window's field list as "1 Kb".
    static MessageRow Row(qint32 AId) {
        return {AId,
                QStringLiteral("ana@example.com"),
                QStringLiteral("05/03/2024 10:00:00"),
                QStringLiteral("Subject %1").arg(AId),
                QStringLiteral("bruno@example.com"),
                QStringLiteral("1")};
    }
    // Joins each row's field and content with a space; for example, "ID:" and "3" become "ID: 3".
    // This expects both cells to be set on every row.
    static QStringList FieldTexts(TFMessage& AWindow) {
        auto* list = AWindow.findChild<QTableWidget*>(QStringLiteral("ValEdit"));
        QStringList texts;
        for (int row = 0; row < list->rowCount(); ++row) {
            texts << list->item(row, 0)->text() + u' ' + list->item(row, 1)->text();
        }
        return texts;
    }
    static QWebEngineView* View(TFMessage& AWindow, const char* AName) {
        return AWindow.findChild<QWebEngineView*>(QString::fromLatin1(AName));
    }
    static bool AttachmentsTabVisible(TFMessage& AWindow) {
        auto* tabs = AWindow.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
        // The visibility is looked up by the attachments page's index, because that page's index
        // within the tab control is what isTabVisible takes.
        return tabs->isTabVisible(
            tabs->indexOf(AWindow.findChild<QWidget*>(QStringLiteral("TabSheet3"))));
    }
    // Shows AWindow and waits until its body page has loaded.
    static bool ShowAndWaitForBody(TFMessage& AWindow) {
        // The spy must exist before show(), because showing starts the body load, and a spy made
        // afterwards could miss loadFinished. The result is true only if the signal came in time
        // and reported success.
        QSignalSpy loaded(View(AWindow, "webhtml"), &QWebEngineView::loadFinished);
        AWindow.show();
        return loaded.wait(kLoadTimeoutMs) && loaded.first().first().toBool();
    }

private Q_SLOTS:
    // Runs before each test. FDialogs is reset by assignment, which keeps the address handed to
    // SetDialogs. FDesktop is a QObject and cannot be assigned, so its fields are cleared one by
    // one.
    void init() {
        FDir = new QTemporaryDir;
        FFolder = store::ProgramFolder(FDir->path());
        store::CreateWorkingFolders(FFolder);
        FAnexos = new store::CdsAnexos;
        FDialogs = {};
        FDesktop.Opened.clear();
        FDesktop.Suggested.clear();
        FDesktop.SaveTo.reset();
        widgets::SetDialogs(&FDialogs);
        SetDesktop(&FDesktop);
    }

    void cleanup() {
        // The services are unregistered before the recorders' data goes away, so nothing later
        // reaches a test's recorder.
        widgets::SetDialogs(nullptr);
        SetDesktop(nullptr);
        delete FAnexos;
        delete FDir;
    }

    // An attachment stored for message 4 checks that message 3's window does not list it. The
    // window lives in its own block, so the filter checks below show what it leaves on the table
    // after it is destroyed.
    void fieldRowsHeaderAndBodyOfAMessageWithoutAttachments() {
        StoreMessage(3, "cc-bcc.eml");
        AddAttachment(4, QStringLiteral("other.txt"), "not this message's");
        {
            TFMessage window(FFolder, *FAnexos, Row(3));
            QCOMPARE(window.windowTitle(), QStringLiteral("Message"));
            QCOMPARE(window.size(), QSize(1290, 650));
            QVERIFY(ShowAndWaitForBody(window));
            QCOMPARE(FieldTexts(window),
                     QStringList({QStringLiteral("ID: 3"), QStringLiteral("From: ana@example.com"),
                                  QStringLiteral("Date: 05/03/2024 10:00:00"),
                                  QStringLiteral("Subject: Subject 3"),
                                  QStringLiteral("TO: bruno@example.com"),
                                  QStringLiteral("File size: 1 Kb"),
                                  QStringLiteral("CC: carla@example.com; dan@example.com; "),
                                  QStringLiteral("BCC: eva@example.com; ")}));
            auto* list = window.findChild<QTableWidget*>(QStringLiteral("ValEdit"));
            QCOMPARE(list->horizontalHeaderItem(0)->text(), QStringLiteral("Field"));
            QCOMPARE(list->horizontalHeaderItem(1)->text(), QStringLiteral("Content"));
            QCOMPARE(window.findChild<QPlainTextEdit*>(QStringLiteral("MHeader"))->toPlainText(),
                     QStringLiteral("From: Ana Lima <ana@example.com>\n"
                                    "To: Bruno Reis <bruno@example.com>\n"
                                    "CC: Carla Dias <carla@example.com>, dan@example.com\n"
                                    "Bcc: \"Eva Souza\" <eva@example.com>\n"
                                    "Subject: Copies\n"
                                    "Date: Tue, 05 Mar 2024 10:00:00 +0000"));
            // The body page is the work file the view writes for this fixture, opened as a local
            // file URL.
            QCOMPARE(
                View(window, "webhtml")->url(),
                QUrl::fromLocalFile(FFolder.WorkMessageFile(QStringLiteral("mensagem_5.html"))));
            QCOMPARE(RunScript(View(window, "webhtml"), QStringLiteral("document.body.innerText"))
                         .toString()
                         .trimmed(),
                     QStringLiteral("Who gets a copy."));
            // With no attachment rows, the attachments tab is hidden and the window opens on the
            // header tab.
            QVERIFY(!AttachmentsTabVisible(window));
            QCOMPARE(window.findChild<QTabWidget*>(QStringLiteral("PageControl1"))->currentWidget(),
                     window.findChild<QWidget*>(QStringLiteral("TabSheet2")));
            QVERIFY(FDialogs.Errors.isEmpty());
        }
        QCOMPARE(FAnexos->Filter(), QStringLiteral("ID = 3"));
        QVERIFY(FAnexos->Filtered());
    }

    // The attachment for message 5 must not appear, so exactly two rows are expected. The first
    // name has a space, '#', '%' and a non-ASCII letter. These reach the browser only through a
    // local-file URL that escapes them; otherwise '#' would start a fragment and '%' an escape.
    void attachmentRowsAndAClickShowingTheRightFile() {
        StoreMessage(4, "plain-mentions-html.eml");
        AddAttachment(5, QStringLiteral("other.txt"), "another message's file");
        const QString tricky =
            AddAttachment(4, QStringLiteral(u"my file #1 50% é.txt"), "the right file");
        const QString plain = AddAttachment(4, QStringLiteral("plain.txt"), "the second file");
        {
            TFMessage window(FFolder, *FAnexos, Row(4));
            QVERIFY(ShowAndWaitForBody(window));
            QVERIFY(AttachmentsTabVisible(window));
            auto* grid = window.findChild<QTableView*>(QStringLiteral("DBGrid2"));
            QCOMPARE(grid->model()->rowCount(), 2);
            QCOMPARE(grid->model()->headerData(1, Qt::Horizontal).toString(),
                     QStringLiteral("arquivo"));
            QCOMPARE(grid->model()->index(0, 1).data().toString(),
                     QStringLiteral(u"my file #1 50% é.txt"));

            // Switches to the attachments page so that its browser view is shown before the cells
            // are clicked.
            window.findChild<QTabWidget*>(QStringLiteral("PageControl1"))->setCurrentIndex(1);
            QWebEngineView* attachment = View(window, "webAnexo");
            // For each row, a fresh spy is made before the click, so only that click's load is
            // counted. Each pass checks the loaded URL, the text shown, and that the table's
            // current record moved to the clicked file.
            for (const auto& [row, file, text] : {std::tuple{0, tricky, "the right file"},
                                                  std::tuple{1, plain, "the second file"}}) {
                QSignalSpy loaded(attachment, &QWebEngineView::loadFinished);
                const QRect cell = grid->visualRect(grid->model()->index(row, 1));
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
                QVERIFY(loaded.wait(kLoadTimeoutMs));
                QVERIFY(loaded.first().first().toBool());
                QCOMPARE(attachment->url(), QUrl::fromLocalFile(file));
                QCOMPARE(RunScript(attachment, QStringLiteral("document.body.innerText"))
                             .toString()
                             .trimmed(),
                         QString::fromLatin1(text));
                // Stored files carry a prefix before the bare name, "A_4_" for message 4, so
                // mid(4) strips it. That holds only for one-digit IDs.
                QCOMPARE(FAnexos->cds_anexosarquivo.AsString(), QFileInfo(file).fileName().mid(4));
            }

            // Double click opens with the desktop's program.
            const QRect first = grid->visualRect(grid->model()->index(0, 1));
            // After the loop, row 1 is current, so this single click moves back to row 0 before
            // the double click acts on it.
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, first.center());
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, first.center());
            QCOMPARE(FDesktop.Opened, QList<QUrl>{QUrl::fromLocalFile(tricky)});

            // Save As copies the file where the user chose.
            FDesktop.SaveTo = FDir->filePath(QStringLiteral("saved copy.txt"));
            // Saves by row index. The suggested name is the bare stored name, without the file
            // prefix.
            window.SaveAttachmentAs(0);
            QCOMPARE(FDesktop.Suggested.last(), QStringLiteral(u"my file #1 50% é.txt"));
            QCOMPARE(ReadAll(*FDesktop.SaveTo), QByteArray("the right file"));
            QVERIFY(FDialogs.Errors.isEmpty());
        }
        QCOMPARE(FAnexos->Filter(), QStringLiteral("ID = 4"));
    }

    void missingMessageFileShowsTheErrorAndTheFieldRowsOnly() {
        // The table is left filtered to message 4 before a window opens for message 8. The empty
        // grid below shows that the window filters again for its own ID even when its message
        // fails to load.
        AddAttachment(4, QStringLiteral("earlier.txt"), "an earlier message's file");
        FilterAttachments(*FAnexos, FFolder, 4);
        TFMessage window(FFolder, *FAnexos, Row(8));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The window's error text is the loader's message followed by a full stop.
        QCOMPARE(FDialogs.Errors, QStringList{QStringLiteral("Cannot load message from file ") +
                                              FFolder.MessageFile(8) + u'.'});
        // Six rows means only the fixed fields from the table row; no CC or BCC rows come from a
        // message that never loaded.
        QCOMPARE(FieldTexts(window).size(), 6);
        QVERIFY(
            window.findChild<QPlainTextEdit*>(QStringLiteral("MHeader"))->toPlainText().isEmpty());
        QVERIFY(View(window, "webhtml")->url().isEmpty());
        // The tab keeps its design-time visibility, and the list shows no other message's rows.
        QVERIFY(AttachmentsTabVisible(window));
        QCOMPARE(window.findChild<QTableView*>(QStringLiteral("DBGrid2"))->model()->rowCount(), 0);
        QVERIFY(!window.findChild<QPushButton*>(QStringLiteral("SaveEml"))->isEnabled());
    }

    // The fixture's @PORT@ placeholder becomes the counting server's port, so every remote
    // reference in the message points at a server that records what it is asked. The test expects
    // no request before "ShowRemote", the picture and style sheet after it, never the script, and
    // an unchanged page title throughout.
    void hostileHtmlRunsNoScriptAndCallsNoServerUntilAsked() {
        CountingServer server;
        QVERIFY(server.Port() != 0);
        QByteArray message = ReadAll(Fixture("hostile.eml"));
        message.replace("@PORT@", QByteArray::number(server.Port()));
        WriteAll(FFolder.MessageFile(6), message);

        TFMessage window(FFolder, *FAnexos, Row(6));
        auto* body = qobject_cast<BrowserControl*>(View(window, "webhtml"));
        QVERIFY(body != nullptr);
        // The spy is made before show(), because blocking can happen during the first load.
        QSignalSpy remote(&body->Page().Interceptor(), &RequestInterceptor::remoteContentBlocked);
        QVERIFY(ShowAndWaitForBody(window));
        // The blocked signal may already have come while the load was awaited, so the test waits
        // only if the spy is still empty.
        if (remote.isEmpty()) QVERIFY(remote.wait(kLoadTimeoutMs));
        QCOMPARE(body->title(), QStringLiteral("Original title"));
        QCOMPARE(RunScript(body, QStringLiteral("document.title")).toString(),
                 QStringLiteral("Original title"));
        // Zero connections, not only zero paths, shows that nothing even opened a socket before
        // permission was given.
        QCOMPARE(server.Paths, QStringList());
        QCOMPARE(server.Connections, 0);
        auto* bar = window.findChild<QWidget*>(QStringLiteral("RemoteBar"));
        QVERIFY(bar->isVisible());

        QSignalSpy requested(&server, &CountingServer::requested);
        QSignalSpy reloaded(body, &QWebEngineView::loadFinished);
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("ShowRemote")),
                          Qt::LeftButton);
        QVERIFY(!bar->isVisible());
        // A requested signal can be for another path, so the test keeps waiting until the
        // picture's own path has been seen.
        while (!server.Paths.contains(QStringLiteral("/pixel.png?id=42"))) {
            QVERIFY(requested.wait(kLoadTimeoutMs));
        }
        if (reloaded.isEmpty()) QVERIFY(reloaded.wait(kLoadTimeoutMs));
        QVERIFY(server.Paths.contains(QStringLiteral("/style.css")));
        QVERIFY(!server.Paths.contains(QStringLiteral("/evil.js")));
        QCOMPARE(body->title(), QStringLiteral("Original title"));
        QCOMPARE(RunScript(body, QStringLiteral("document.title")).toString(),
                 QStringLiteral("Original title"));
        // Width 37 is that of the logo every request is answered with, so this shows the picture
        // really came from the server.
        QCOMPARE(RunScript(body, QStringLiteral("document.getElementById('tracker').naturalWidth"))
                     .toInt(),
                 37);

        // Allowed for that opening only: showing the message again blocks remote content again.
        const int served = server.Paths.size();
        QSignalSpy again(body, &QWebEngineView::loadFinished);
        QSignalSpy remoteAgain(&body->Page().Interceptor(),
                               &RequestInterceptor::remoteContentBlocked);
        window.FormShow();
        QVERIFY(again.wait(kLoadTimeoutMs));
        if (remoteAgain.isEmpty()) QVERIFY(remoteAgain.wait(kLoadTimeoutMs));
        QVERIFY(bar->isVisible());
        QCOMPARE(server.Paths.size(), served);
    }

    void pdfAttachmentShowsInTheControl() {
        StoreMessage(4, "only-attachment.eml");
        QByteArray pdf;
        {
            // The painter and then the writer are destroyed at the end of this block, which ends
            // the PDF document. pdf holds the whole file only after the block.
            QBuffer buffer(&pdf);
            buffer.open(QIODevice::WriteOnly);
            QPdfWriter writer(&buffer);
            QPainter painter(&writer);
            painter.drawText(QPointF(100, 100), QStringLiteral("Scanned page"));
        }
        const QString file = AddAttachment(4, QStringLiteral("scan.pdf"), pdf);
        TFMessage window(FFolder, *FAnexos, Row(4));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWebEngineView* attachment = View(window, "webAnexo");
        QSignalSpy loaded(attachment, &QWebEngineView::loadFinished);
        // The cell-click handler is called directly with the first row's file cell, so no mouse
        // position is needed.
        window.DBGrid2CellClick(
            window.findChild<QTableView*>(QStringLiteral("DBGrid2"))->model()->index(0, 1));
        QVERIFY(loaded.wait(kLoadTimeoutMs));
        QVERIFY(loaded.first().first().toBool());
        QCOMPARE(attachment->url(), QUrl::fromLocalFile(file));
        // A file the browser view can show raises no question and is not handed to the desktop.
        QVERIFY(FDialogs.Questions.isEmpty());
        QVERIFY(FDesktop.Opened.isEmpty());
    }

    void linkClickGoesToTheDesktopAndThePageStays() {
        CountingServer server;
        // The same fixture is reused; here only its link matters.
        QByteArray message = ReadAll(Fixture("hostile.eml"));
        message.replace("@PORT@", QByteArray::number(server.Port()));
        WriteAll(FFolder.MessageFile(6), message);
        TFMessage window(FFolder, *FAnexos, Row(6));
        QVERIFY(ShowAndWaitForBody(window));
        QWebEngineView* body = View(window, "webhtml");
        const QUrl page = body->url();
        QSignalSpy opened(&FDesktop, &RecordingDesktop::opened);
        RunScript(body, QStringLiteral("document.getElementById('prize').click()"));
        // The click may be handled before RunScript returns, so the test waits only if the spy is
        // still empty.
        if (opened.isEmpty()) QVERIFY(opened.wait(kLoadTimeoutMs));
        QCOMPARE(FDesktop.Opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/claim"))});
        // The page URL is unchanged, so the link did not navigate the body view.
        QCOMPARE(body->url(), page);
    }

    // The picture is referenced from the message's own part. Width 37 matches the logo fixture,
    // and the remote-content bar stays hidden because nothing remote was blocked.
    void inlinePictureLoadsFromTheMessagesOwnPart() {
        StoreMessage(7, "inline-picture.eml");
        TFMessage window(FFolder, *FAnexos, Row(7));
        QVERIFY(ShowAndWaitForBody(window));
        QCOMPARE(View(window, "webhtml")->url(),
                 QUrl::fromLocalFile(FFolder.WorkMessageFile(QStringLiteral("mensagem_6.html"))));
        QCOMPARE(RunScript(View(window, "webhtml"),
                           QStringLiteral("document.getElementById('logo').naturalWidth"))
                     .toInt(),
                 37);
        QVERIFY(!window.findChild<QWidget*>(QStringLiteral("RemoteBar"))->isVisible());
    }

    void fileTheControlCannotShowIsOfferedToTheDesktop() {
        StoreMessage(4, "only-attachment.eml");
        // The explicit length keeps exactly the four signature bytes, and 2000 filler bytes follow
        // them, giving content the browser view cannot show.
        QByteArray zip("PK\x03\x04", 4);
        zip += QByteArray(2000, '\x01');
        const QString file = AddAttachment(4, QStringLiteral("archive.zip"), zip);
        TFMessage window(FFolder, *FAnexos, Row(4));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy opened(&FDesktop, &RecordingDesktop::opened);
        auto* grid = window.findChild<QTableView*>(QStringLiteral("DBGrid2"));
        window.DBGrid2CellClick(grid->model()->index(0, 1));
        // With FDialogs.Answer left true, the one question about the file is answered yes, and the
        // file goes to the desktop.
        QVERIFY(opened.wait(kLoadTimeoutMs));
        QCOMPARE(FDesktop.Opened, QList<QUrl>{QUrl::fromLocalFile(file)});
        QCOMPARE(FDialogs.Questions.size(), 1);
        QVERIFY(FDialogs.Questions.first().startsWith(QStringLiteral("\"archive.zip\"")));
    }

    // Four table rows are set up, and message 4 has no stored file because its fixture entry is
    // null. The navigator starts at row 0, so Previous is disabled. Alt+Right, the Next button and
    // Alt+Left each step one row, and the table's current record follows.
    void previousAndNextStepThroughTheListAndEscapeCloses() {
        store::CdsMens mens;
        // Message 4's file is gone.
        const char* fixtures[] = {"single-plain.eml", "html-and-plain.eml", "cc-bcc.eml", nullptr};
        for (qint32 id = 1; id <= 4; ++id) {
            if (fixtures[id - 1] != nullptr) StoreMessage(id, fixtures[id - 1]);
            mens.Append();
            mens.cds_mensID.SetAsInteger(id);
            mens.cds_mensassunto.SetAsString(QStringLiteral("Subject %1").arg(id));
            mens.Post();
        }
        AddAttachment(2, QStringLiteral("a.txt"), "a");
        TableRowNavigator navigator(mens, 0);
        TFMessage window(FFolder, *FAnexos, MessageRowAt(mens, 0), &navigator);
        QVERIFY(ShowAndWaitForBody(window));
        auto* previous = window.findChild<QPushButton*>(QStringLiteral("Previous"));
        auto* next = window.findChild<QPushButton*>(QStringLiteral("Next"));
        QVERIFY(!previous->isEnabled());
        QVERIFY(next->isEnabled());
        QVERIFY(!AttachmentsTabVisible(window));

        QSignalSpy loaded(View(window, "webhtml"), &QWebEngineView::loadFinished);
        QTest::keyClick(&window, Qt::Key_Right, Qt::AltModifier);
        // The row and field list change at once on the key press; only the body page loads later,
        // so the wait comes after these checks.
        QCOMPARE(window.Row().ID, 2);
        QCOMPARE(FieldTexts(window).first(), QStringLiteral("ID: 2"));
        QVERIFY(loaded.wait(kLoadTimeoutMs));
        QCOMPARE(View(window, "webhtml")->url(),
                 QUrl::fromLocalFile(FFolder.WorkMessageFile(QStringLiteral("mensagem_6.html"))));
        QVERIFY(AttachmentsTabVisible(window));
        QCOMPARE(FAnexos->Filter(), QStringLiteral("ID = 2"));
        QCOMPARE(mens.cds_mensID.AsInteger(), 2);

        QTest::mouseClick(next, Qt::LeftButton);
        QCOMPARE(window.Row().ID, 3);
        // Message 3 has no attachment rows, so the tab that message 2 showed is hidden again.
        QVERIFY(!AttachmentsTabVisible(window));
        QTest::mouseClick(next, Qt::LeftButton);
        QCOMPARE(window.Row().ID, 4);
        QVERIFY(!next->isEnabled());
        // Nothing of the message before stays on show.
        QCOMPARE(FDialogs.Errors.size(), 1);
        QCOMPARE(FieldTexts(window).size(), 6);
        QCOMPARE(View(window, "webhtml")->url(), QUrl(QStringLiteral("about:blank")));
        QVERIFY(
            window.findChild<QPlainTextEdit*>(QStringLiteral("MHeader"))->toPlainText().isEmpty());
        // At the last row, Alt+Right leaves the window on message 4.
        QTest::keyClick(&window, Qt::Key_Right, Qt::AltModifier);
        QCOMPARE(window.Row().ID, 4);
        QTest::keyClick(&window, Qt::Key_Left, Qt::AltModifier);
        QCOMPARE(window.Row().ID, 3);
        QCOMPARE(View(window, "webhtml")->url(),
                 QUrl::fromLocalFile(FFolder.WorkMessageFile(QStringLiteral("mensagem_5.html"))));

        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(!window.isVisible());
        // Escape closes the dialog as rejected.
        QCOMPARE(window.result(), int(QDialog::Rejected));
    }

    void savesTheMessageFileAndTheRenderedBody() {
        StoreMessage(2, "html-and-plain.eml");
        TFMessage window(FFolder, *FAnexos, Row(2));
        QVERIFY(ShowAndWaitForBody(window));
        FDesktop.SaveTo = FDir->filePath(QStringLiteral("copy.eml"));
        // The saved copy must be byte-identical to the stored message. The suggested name is the
        // subject followed by ".eml".
        window.SaveAsEml();
        QCOMPARE(FDesktop.Suggested.last(), QStringLiteral("Subject 2.eml"));
        QCOMPARE(ReadAll(*FDesktop.SaveTo), ReadAll(Fixture("html-and-plain.eml")));

        FDesktop.SaveTo = FDir->filePath(QStringLiteral("body.pdf"));
        QSignalSpy saved(&window, &TFMessage::pdfSaved);
        // Saving as PDF finishes later, so the test waits for pdfSaved, which carries the path
        // written, before reading the file.
        window.SaveAsPdf();
        QVERIFY(saved.wait(kLoadTimeoutMs));
        QCOMPARE(saved.first().first().toString(), *FDesktop.SaveTo);
        QVERIFY(ReadAll(*FDesktop.SaveTo).startsWith("%PDF"));
        QVERIFY(FDialogs.Errors.isEmpty());
    }

    void showByIdOpensTheViewerOnThatRow() {
        store::CdsMens mens;
        for (qint32 id : {1, 2}) {
            StoreMessage(id, id == 1 ? "single-plain.eml" : "html-and-plain.eml");
            mens.Append();
            mens.cds_mensID.SetAsInteger(id);
            mens.Post();
        }
        QStringList fields;
        bool loaded = false;
        bool nextEnabled = true;
        // Runs inside the window's modal loop: reads the window once its body is there, then
        // closes it.
        QTimer::singleShot(0, this, [&] {
            auto* window = qobject_cast<TFMessage*>(QApplication::activeModalWidget());
            if (window == nullptr) return;
            QTimer::singleShot(kLoadTimeoutMs, window, &QDialog::reject);
            connect(View(*window, "webhtml"), &QWebEngineView::loadFinished, window,
                    [&, window](bool AOk) {
                        loaded = AOk;
                        fields = FieldTexts(*window);
                        nextEnabled =
                            window->findChild<QPushButton*>(QStringLiteral("Next"))->isEnabled();
                        window->reject();
                    });
        });
        // Result 0 means a message with that ID was found and shown.
        QCOMPARE(ShowMessageWindow(FFolder, mens, *FAnexos, 2), 0);
        QVERIFY(loaded);
        QCOMPARE(fields.value(0), QStringLiteral("ID: 2"));
        // ID 2 is the last visible row, so Next is disabled.
        QVERIFY(!nextEnabled);
        QCOMPARE(mens.cds_mensID.AsInteger(), 2);
        QVERIFY(FDialogs.Errors.isEmpty());
    }

    void showByIdSaysWhenThereIsNoSuchMessage() {
        store::CdsMens mens;
        // An empty table has no row with ID 42, so the result is 1 and the error names the ID.
        QCOMPARE(ShowMessageWindow(FFolder, mens, *FAnexos, 42), 1);
        QCOMPARE(FDialogs.Errors, QStringList{QStringLiteral("No message with ID 42.")});
    }
};

int main(int argc, char** argv) {
    // Called before the application object is constructed. A hand-written main, rather than
    // QTEST_MAIN, is what lets this call come first.
    RegisterViewerSchemes();
    QApplication app(argc, argv);
    FMessageTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "FMessageTest.moc"
