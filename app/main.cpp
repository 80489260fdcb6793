// korvane: the desktop program (see app/Launch.h for its command line).
#include <QApplication>

#include "app/Launch.h"
#include "viewer/BrowserControl.h"

int main(int argc, char** argv) {
    korvane::viewer::RegisterViewerSchemes();
    QApplication application(argc, argv);
    // Names the per-user data folder used when the executable's own folder is not writable.
    QApplication::setApplicationName(QStringLiteral("korvane"));
    QApplication::setDesktopFileName(QStringLiteral("korvane"));
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    return korvane::app::RunKorvane(application, korvane::app::ParseLaunch(arguments));
}
