// What the viewer asks of the desktop: opening a link or a file with the desktop's own program,
// choosing a file to save to and choosing a printer. Windows go through the current
// `DesktopServices`, so that tests answer instead of the desktop; the program uses the desktop's.
#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>
#include <optional>

class QPrinter;

namespace korvane::viewer {

struct SaveFileSettings {
    QString Title;
    QString SuggestedName;  // a file name, without folder
    QString NameFilter;     // as Qt writes them, for example "Mail message (*.eml)"
};

class DesktopServices {
public:
    virtual ~DesktopServices() = default;
    // Hands AUrl (a web or mail link, or a local file) to the desktop's program for it; false when
    // the desktop has none.
    virtual bool OpenUrl(const QUrl& AUrl) = 0;
    // The file to save to (the dialog asked before replacing one), or nothing when cancelled.
    virtual std::optional<QString> ChooseSaveFile(QWidget* AParent,
                                                  const SaveFileSettings& ASettings) = 0;
    // Lets the user set up APrinter; false when cancelled.
    virtual bool ChoosePrinter(QWidget* AParent, QPrinter& APrinter) = 0;
};

// The services in use: the desktop's unless a test installed others.
DesktopServices& CurrentDesktop();
// Installs AServices (null restores the desktop's); AServices must outlive its use.
void SetDesktop(DesktopServices* AServices);

}  // namespace korvane::viewer
