// The import's own folder for decoded attachments, inside the temporary folder.
//
// Attachments are decoded into temporary files until they are saved under their names. Each
// import keeps these in a folder of its own, "korvane-import-XXXXXX", private to the user (0700),
// that holds a lock file its process keeps locked (flock) for as long as it lives. A process that
// dies leaves the folder behind with its lock free: the next import removes it.
#pragma once

#include <QString>

namespace korvane::importer {

inline constexpr char kScratchFolderPrefix[] = "korvane-import-";
inline constexpr char kScratchLockName[] = "lock";

class ScratchFolder {
public:
    // Creates the folder in AParent (with or without a trailing "/"). When it cannot be made,
    // Path() is AParent itself, as temporary files go without an import of their own.
    explicit ScratchFolder(const QString& AParent);
    // Removes the folder with everything in it.
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The folder, with a trailing "/".
    const QString& Path() const { return FPath; }

    // Removes the folders of imports in AParent whose process is gone (their lock is free).
    // Only folders of this user are looked at.
    static void RemoveAbandoned(const QString& AParent);

private:
    QString FPath;
    int FLockFd = -1;
    int FDirFd = -1;
};

}  // namespace korvane::importer
