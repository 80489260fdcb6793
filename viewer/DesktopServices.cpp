/*
 * Implements the desktop side of DesktopServices with Qt's own URL opener, file dialog and print
 * dialog. It keeps one process-wide override pointer, which CurrentDesktop checks before it falls
 * back to the built-in instance.
 */
#include "viewer/DesktopServices.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QStandardPaths>

namespace korvane::viewer {

namespace {

class PlatformDesktop : public DesktopServices {
public:
    bool OpenUrl(const QUrl& AUrl) override { return QDesktopServices::openUrl(AUrl); }

    std::optional<QString> ChooseSaveFile(QWidget* AParent,
                                          const SaveFileSettings& ASettings) override {
        // The dialog starts in the documents folder. When Qt reports no writable documents
        // location, it starts in the home folder instead.
        QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (folder.isEmpty()) folder = QDir::homePath();
        const QString name = QFileDialog::getSaveFileName(
            AParent, ASettings.Title, QDir(folder).filePath(ASettings.SuggestedName),
            ASettings.NameFilter);
        // QFileDialog returns an empty name on cancel, so an empty name becomes nullopt.
        if (name.isEmpty()) return std::nullopt;
        return name;
    }

    bool ChoosePrinter(QWidget* AParent, QPrinter& APrinter) override {
        // The dialog edits APrinter in place, so the caller's printer carries the user's settings
        // only when Accepted is returned.
        QPrintDialog dialog(&APrinter, AParent);
        return dialog.exec() == QDialog::Accepted;
    }
};

PlatformDesktop gPlatform;
// This pointer starts null, so every caller gets gPlatform until SetDesktop installs something
// else.
DesktopServices* gCurrent = nullptr;

}  // namespace

DesktopServices& CurrentDesktop() { return gCurrent != nullptr ? *gCurrent : gPlatform; }

void SetDesktop(DesktopServices* AServices) { gCurrent = AServices; }

}  // namespace korvane::viewer
