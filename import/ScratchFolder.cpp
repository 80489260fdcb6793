/*
 * Creates a private folder for one import and removes it again, and clears away folders left by
 * imports whose process is gone. The constructor makes the folder with mkdtemp, opens it without
 * following links, then creates a lock file in it and holds an flock on it. The destructor and
 * RemoveAbandoned both delete the files through the folder's descriptor and then the folder itself
 * by name relative to its parent's descriptor. A folder's lock being free, or its lock file
 * missing, is what lets RemoveAbandoned treat it as abandoned.
 */
#include "import/ScratchFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cstring>
#include <string>
#include <vector>

#include "common/NewFile.h"

namespace korvane::importer {

namespace {

// An empty folder stays empty instead of becoming "/".
QString WithSlash(const QString& AFolder) {
    return AFolder.isEmpty() || AFolder.endsWith(u'/') ? AFolder : AFolder + u'/';
}

// Removes every file in the folder ADirFd (the folder holds files only), then the folder.
void RemoveFolder(int AParentFd, const char* AName, int ADirFd) {
    // fdopendir takes over the descriptor it is given and closedir closes it, so a copy is listed;
    // ADirFd stays open for the unlinks below and for the caller.
    const int listFd = ::dup(ADirFd);
    if (listFd < 0) return;
    DIR* dir = ::fdopendir(listFd);
    if (dir == nullptr) {
        ::close(listFd);
        return;
    }
    // The listing is read to its end before anything is unlinked.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            names.emplace_back(entry->d_name);
        }
    }
    ::closedir(dir);
    // Flag 0 removes files only: a subfolder would stay, and the folder's own removal then fails
    // and leaves it in place.
    for (const std::string& name : names) ::unlinkat(ADirFd, name.c_str(), 0);
    ::unlinkat(AParentFd, AName, AT_REMOVEDIR);
}

}  // namespace

// AParent with a slash is the path kept when no folder can be made.
ScratchFolder::ScratchFolder(const QString& AParent) : FPath(WithSlash(AParent)) {
    QByteArray pattern =
        QFile::encodeName(WithSlash(AParent) + QString::fromLatin1(kScratchFolderPrefix)) +
        "XXXXXX";
    // On failure FDirFd stays -1, so the destructor removes nothing.
    if (AParent.isEmpty() || ::mkdtemp(pattern.data()) == nullptr) return;
    const int dirFd = ::open(pattern.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int lockFd =
        dirFd < 0 ? -1
                  : ::openat(dirFd, kScratchLockName,
                             O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateFileMode);
    // The lock file is new, so the lock is normally free. On any failure, what was made is undone
    // (lock file, then folder) and Path() stays AParent.
    if (lockFd < 0 || ::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        if (lockFd >= 0) ::close(lockFd);
        if (dirFd >= 0) {
            ::unlinkat(dirFd, kScratchLockName, 0);
            ::close(dirFd);
        }
        ::rmdir(pattern.constData());
        return;
    }
    FDirFd = dirFd;
    FLockFd = lockFd;
    // mkdtemp has replaced the XXXXXX in pattern with the folder's actual name.
    FPath = QFile::decodeName(pattern) + u'/';
}

ScratchFolder::~ScratchFolder() {
    if (FDirFd < 0) return;
    // For example, "/tmp/korvane-import-abc123/" gives parent "/tmp/" and base
    // "korvane-import-abc123".
    QString path = FPath;
    path.chop(1);
    const QByteArray name = QFile::encodeName(path);
    const QByteArray parent = QFile::encodeName(path.left(path.lastIndexOf(u'/') + 1));
    const int parentFd = ::open(parent.isEmpty() ? "." : parent.constData(),
                                O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd >= 0) {
        const QByteArray base = name.mid(name.lastIndexOf('/') + 1);
        RemoveFolder(parentFd, base.constData(), FDirFd);
        ::close(parentFd);
    }
    ::close(FLockFd);
    ::close(FDirFd);
}

void ScratchFolder::RemoveAbandoned(const QString& AParent) {
    if (AParent.isEmpty()) return;
    const int parentFd = ::open(QFile::encodeName(AParent).constData(),
                                O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0) return;
    const int listFd = ::dup(parentFd);
    DIR* dir = listFd < 0 ? nullptr : ::fdopendir(listFd);
    if (dir == nullptr) {
        if (listFd >= 0) ::close(listFd);
        ::close(parentFd);
        return;
    }
    std::vector<std::string> candidates;
    // The size minus one leaves out the terminating NUL, so this compares the prefix only.
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strncmp(entry->d_name, kScratchFolderPrefix, sizeof(kScratchFolderPrefix) - 1) ==
            0) {
            candidates.emplace_back(entry->d_name);
        }
    }
    ::closedir(dir);
    for (const std::string& name : candidates) {
        const int dirFd = ::openat(parentFd, name.c_str(),
                                   O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dirFd < 0) continue;
        struct stat info {};
        // Folders owned by another user are skipped.
        if (::fstat(dirFd, &info) != 0 || info.st_uid != ::getuid()) {
            ::close(dirFd);
            continue;
        }
        // flock works on a descriptor opened read-only.
        const int lockFd = ::openat(dirFd, kScratchLockName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        // A folder without its lock is one whose process died while making it.
        if (lockFd < 0 || ::flock(lockFd, LOCK_EX | LOCK_NB) == 0) {
            // The lock taken here is held throughout the removal and is released when lockFd is
            // closed.
            RemoveFolder(parentFd, name.c_str(), dirFd);
        }
        if (lockFd >= 0) ::close(lockFd);
        ::close(dirFd);
    }
    ::close(parentFd);
}

}  // namespace korvane::importer
