// The lock an import holds on its program folder, so that two imports (two windows, or a window
// and korvane-cli) never write into one folder at once. An advisory lock (flock) on the file
// "import.lock" in the program folder, taken without waiting; reading the folder never takes it,
// so reading never blocks. The system drops the lock when the process ends, however it ends.
#pragma once

#include <QString>

#include "common/Exception.h"
#include "store/ProgramFolder.h"

namespace korvane::importer {

inline constexpr char kImportLockFileName[] = "import.lock";

// The folder is locked by another import, or cannot be locked. "%1" is the folder.
class ImportLockError : public korvane::Exception {
public:
    using korvane::Exception::Exception;
};
inline constexpr char16_t kImportRunningText[] =
    u"Another import is writing into the folder \"%1\". Try again when it has finished.";
// "%2" is the reason the system gave.
inline constexpr char16_t kCannotLockFolderText[] =
    u"Cannot lock the folder \"%1\" for an import. %2";

class ImportLock {
public:
    // Takes the lock of AFolder; raises ImportLockError when another import holds it or the lock
    // file cannot be made.
    explicit ImportLock(const store::ProgramFolder& AFolder);
    ~ImportLock();
    ImportLock(const ImportLock&) = delete;
    ImportLock& operator=(const ImportLock&) = delete;

private:
    int FFd = -1;
};

}  // namespace korvane::importer
