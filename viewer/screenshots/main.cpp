// korvane-viewer-screenshots FOLDER: saves pictures of the viewer window in FOLDER for review.
// Run under Xvfb with the xcb platform (scripts/screenshots does).
#include <QApplication>
#include <QTextStream>

#include "viewer/BrowserControl.h"
#include "viewer/Screenshots.h"

int main(int argc, char** argv) {
    korvane::viewer::RegisterViewerSchemes();
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    QTextStream err(stderr);
    if (arguments.size() != 2) {
        err << "Usage: korvane-viewer-screenshots FOLDER\n";
        return 2;
    }
    const QStringList written = korvane::viewer::SaveScreenshots(arguments[1]);
    QTextStream out(stdout);
    for (const QString& file : written) out << file << '\n';
    return written.size() == 3 ? 0 : 1;
}
