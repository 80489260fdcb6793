/*
 * Builds a search window over a table and fills From with an address ("equal", "and") and Subject
 * with a word ("contains"). It finds the widgets through their object names, then shows the window
 * and grabs its pixels into a PNG.
 */
#include "search/SearchScreenshot.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPixmap>

#include "common/Exception.h"
#include "search/UPesquisar.h"

namespace korvane::search {

using namespace Qt::StringLiterals;

namespace {

void Fill(TFpesquisar& AWindow, const QString& AName, const QString& AText) {
    // AName must be one of the object names the window gives its widgets.
    AWindow.findChild<QLineEdit*>(AName)->setText(AText);
}

void Select(TFpesquisar& AWindow, const QString& AName, int AIndex) {
    AWindow.findChild<QComboBox*>(AName)->setCurrentIndex(AIndex);
}

}  // namespace

void SaveScreenshot(store::CdsMens& ATable, const QString& AFile) {
    TFpesquisar window(ATable);
    Fill(window, u"Efrom"_s, u"ana@example.com"_s);
    Select(window, u"CBFrom"_s, 0);   // equal
    Select(window, u"CBCFrom"_s, 1);  // and
    Fill(window, u"Esubject"_s, u"invoice"_s);
    Select(window, u"CBSubject"_s, 1);  // contains
    window.show();
    // Takes away any text selection in the focused From box, so the picture shows plain text.
    window.findChild<QLineEdit*>(u"Efrom"_s)->deselect();
    const bool saved = window.grab().save(AFile, "PNG");
    // Closed before the check, so a failed save still closes the window.
    window.close();
    if (!saved) throw korvane::Exception(u"Cannot write the picture \"%1\""_s.arg(AFile));
}

}  // namespace korvane::search
