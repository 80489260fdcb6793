/*
 * Opens the message viewer modally on one message found by ID, reporting a missing ID through the
 * default error display instead.
 */
#include "viewer/ShowMessage.h"

#include "viewer/FMessage.h"
#include "widgets/Dialogs.h"

namespace korvane::viewer {

int ShowMessageWindow(const store::ProgramFolder& AFolder, store::CdsMens& AMens,
                      store::CdsAnexos& AAnexos, qint32 AId, QWidget* AParent) {
    const int row = FindMessageRow(AMens, AId);
    if (row < 0) {
        widgets::ShowDefaultError(AParent, QString::fromUtf16(kNoMessageWithIdText).arg(AId));
        return 1;
    }
    // Moves AMens to the found row before the window opens; the navigator starts from the same
    // row.
    AMens.MoveTo(row);
    TableRowNavigator navigator(AMens, row);
    TFMessage window(AFolder, AAnexos, MessageRowAt(AMens, row), &navigator, AParent);
    window.exec();
    return 0;
}

}  // namespace korvane::viewer
