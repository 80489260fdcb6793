// A picture of the search window with a few criteria filled in, for reviewing its look.
#pragma once

#include <QString>

#include "store/MessageTables.h"

namespace korvane::search {

// Shows the window over ATable (whose filter it does not touch), fills two criteria, and saves
// what it draws as a PNG file AFile. Needs a QApplication. Raises korvane::Exception when the
// file cannot be written.
void SaveScreenshot(store::CdsMens& ATable, const QString& AFile);

}  // namespace korvane::search
