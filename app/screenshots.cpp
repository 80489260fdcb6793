// korvane-screenshots OUTPUT MAILBOX: pictures of every window for review. Run under Xvfb
// (scripts/screenshots). Imports MAILBOX through the main window into a scratch program folder,
// then shows each window, waits until the display has painted it and saves it as OUTPUT/<name>.png.
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QWebEngineView>
#include <cstdio>

#include "app/UFAbout.h"
#include "app/UFHelp.h"
#include "app/UFmain.h"
#include "import/LocaleFormat.h"
#include "search/UPesquisar.h"
#include "viewer/BrowserControl.h"
#include "viewer/FMessage.h"
#include "store/UDM.h"
#include "widgets/Dialogs.h"

namespace {

using namespace korvane;

QString gOutput;
bool gFailed = false;

// Saves what AWindow draws, once the display has exposed and painted it.
void Grab(QWidget& AWindow, const char* AName) {
    if (!QTest::qWaitForWindowExposed(&AWindow)) {
        std::fprintf(stderr, "%s: the window was never shown\n", AName);
        gFailed = true;
        return;
    }
    AWindow.raise();
    AWindow.activateWindow();
    AWindow.repaint();
    QTest::qWait(300);  // the X server draws what the window sent it
    // The window's own drawing, browser controls included: a window partly off the virtual
    // screen (no window manager places it) is still pictured whole.
    const QPixmap picture = AWindow.grab();
    const QString path = gOutput + u'/' + QString::fromLatin1(AName) + QStringLiteral(".png");
    if (!picture.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        gFailed = true;
        return;
    }
    std::printf("%s\n", qPrintable(path));
}

// Answers the import's questions without a person: replace the tables, no message boxes. The
// main window is pictured while its import shows "Finished...", progress at its end.
class ScriptedDialogs : public widgets::Dialogs {
public:
    explicit ScriptedDialogs(app::TFmain*& AWindow) : FWindow(AWindow) {}
    bool AskYesNo(QWidget*, const QString&) override { return false; }
    void ShowMessage(QWidget*, const QString& AText) override {
        if (AText == QString::fromUtf16(importer::kFinishedText) && FWindow != nullptr) {
            Grab(*FWindow, "main-window-importing");
        }
    }
    void ShowError(QWidget*, const QString& AText) override {
        std::fprintf(stderr, "error: %s\n", qPrintable(AText));
        gFailed = true;
    }
    std::optional<QString> OpenFile(QWidget*, const widgets::OpenFileSettings&) override {
        return std::nullopt;
    }

private:
    app::TFmain*& FWindow;
};

class FixedKeys : public app::KeyStateSource {
public:
    app::LockStates Read() override { return {true, false}; }
};

}  // namespace

int main(int argc, char** argv) {
    viewer::RegisterViewerSchemes();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("korvane"));
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUTPUT MAILBOX\n", argv[0]);
        return 2;
    }
    gOutput = QString::fromLocal8Bit(argv[1]);
    const QString mailbox = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(gOutput);
    QTemporaryDir folder;

    app::TFmain* window = nullptr;
    ScriptedDialogs dialogs(window);
    widgets::SetDialogs(&dialogs);
    const importer::LocaleFormat format;
    store::TDM dm(folder.path(), format.TableLocale());
    app::TFmain main(dm, format, app::SystemClock(), std::make_unique<FixedKeys>());
    window = &main;
    const QRect screen = application.primaryScreen()->availableGeometry();
    main.setGeometry(screen.adjusted(0, 0, 0, 0));
    main.SetStartupMailbox(mailbox);
    QSignalSpy ended(&main, &app::TFmain::ImportEnded);
    main.show();
    if (!ended.wait(60000)) {
        std::fprintf(stderr, "the import did not end\n");
        return 1;
    }
    main.Timer1Timer();
    main.Grid().setFocus();
    main.Grid().selectRow(2);
    Grab(main, "main-window");

    main.Model().sort(app::kColumnDataenvio, Qt::DescendingOrder);
    main.Grid().horizontalHeader()->setSortIndicatorShown(true);
    main.Grid().horizontalHeader()->setSortIndicator(app::kColumnDataenvio, Qt::DescendingOrder);
    Grab(main, "main-window-sorted-by-date");

    // The viewer as the grid opens it, on an HTML message and on one with attachments.
    main.Model().sort(-1);
    for (const auto& [row, name] : {std::pair{2, "viewer-from-grid"}, std::pair{5, "viewer-attachment-message"}}) {
        main.Grid().selectRow(row);
        app::GridRowNavigator navigator(main.Grid(), main.Model(), dm.cds_mens);
        viewer::TFMessage message(dm.Folder(), dm.cds_anexos, viewer::MessageRowAt(dm.cds_mens, row),
                                  &navigator, &main);
        auto* body = message.findChild<QWebEngineView*>(QStringLiteral("webhtml"));
        QSignalSpy loaded(body, &QWebEngineView::loadFinished);
        message.show();
        if (loaded.isEmpty() && !loaded.wait(20000)) {
            std::fprintf(stderr, "%s: the body did not load\n", name);
            gFailed = true;
        }
        Grab(message, name);
    }
    {
        search::TFpesquisar pesquisar(dm.cds_mens, &main);
        pesquisar.show();
        Grab(pesquisar, "search");
    }
    {
        app::TFHelp help(&main);
        help.show();
        Grab(help, "help");
    }
    {
        app::TFAbout about(&main);
        about.show();
        Grab(about, "about");
    }
    widgets::SetDialogs(nullptr);
    return gFailed ? 1 : 0;
}
