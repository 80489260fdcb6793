// Pictures of the viewer window for review: an HTML message with an inline picture, a plain
// message, and the attachments tab showing a picture. Run under a display (Xvfb with the xcb
// platform); the browser controls do not paint into grabbed pictures on the offscreen platform.
#pragma once

#include <QString>
#include <QStringList>

namespace korvane::viewer {

// Builds a temporary program folder with sample messages, opens the viewer on each and saves
// "viewer-html.png", "viewer-plain.png" and "viewer-attachments.png" in AFolder (created when
// missing). Returns the files written. Needs a running QApplication (made after
// RegisterViewerSchemes).
QStringList SaveScreenshots(const QString& AFolder);

}  // namespace korvane::viewer
