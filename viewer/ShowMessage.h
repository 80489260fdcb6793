// `korvane --show ID`: the viewer opened directly on one message, without the main window.
#pragma once

#include <QWidget>

#include "store/MessageTables.h"
#include "store/ProgramFolder.h"

namespace korvane::viewer {

inline constexpr char16_t kNoMessageWithIdText[] = u"No message with ID %1";

// Opens the viewer modally on the visible row of AMens whose ID is AId, with Previous and Next
// walking AMens's visible rows, and returns when it closes: 0. When AMens has no such row, the
// default error display says so and the result is 1. The tables are loaded by the caller.
int ShowMessageWindow(const store::ProgramFolder& AFolder, store::CdsMens& AMens,
                      store::CdsAnexos& AAnexos, qint32 AId, QWidget* AParent = nullptr);

}  // namespace korvane::viewer
