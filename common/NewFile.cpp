/*
 * Writes each file as a new file beside its target and renames it over the target only once the
 * whole content is in. The constructor picks a name no file has yet (the prefix, this process's id
 * and a counter shared by all threads), opens it exclusively and narrows its mode. Write or
 * CopyFrom fills the file, and Commit closes it and renames it. An object destroyed before a
 * successful Commit removes its new file. Every failure goes through Fail, which raises
 * FileWriteFailure naming the target rather than the new file's own name.
 */
#include "common/NewFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace korvane {

namespace {

// Atomic, so two threads of one process never draw the same number; the process id in the name
// keeps processes apart.
std::atomic<quint64> gNewFileCounter{0};

// Keeps the trailing slash so the prefix can be appended directly: "/d/f.txt" gives "/d/"; a bare
// "f.txt" gives an empty string, so the new file lands in the current folder, as the target would.
QString FolderOf(const QString& ATarget) {
    const qsizetype slash = ATarget.lastIndexOf(u'/');
    return slash < 0 ? QString() : ATarget.left(slash + 1);
}

}  // namespace

QString SystemErrorText(int AErrno) { return QString::fromLocal8Bit(std::strerror(AErrno)); }

FileWriteFailure::FileWriteFailure(const QString& AFileName, const QString& AReason)
    : Exception(QString::fromUtf16(kCannotWriteFileText).arg(AFileName, AReason)), FReason(AReason) {}

NewFile::NewFile(const QString& ATarget) : FTarget(ATarget) {
    // A NUL would cut the name short at the system call and write to another file.
    if (ATarget.isEmpty() || ATarget.contains(QChar(0)) || ATarget.endsWith(u'/')) Fail(EINVAL);
    // For target "/d/f" in process 42 with the counter at 7, the new file is "/d/" +
    // kNewFilePrefix + "42-7".
    const QString prefix = FolderOf(ATarget) + QString::fromLatin1(kNewFilePrefix) +
                           QString::number(::getpid()) + u'-';
    for (;;) {
        const QString name = prefix + QString::number(gNewFileCounter.fetch_add(1));
        const int fd = ::open(QFile::encodeName(name).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateFileMode);
        if (fd < 0) {
            // O_EXCL refuses any existing name, so a taken name just moves on to the next counter
            // value, and the file opened is always one this call created.
            if (errno == EEXIST) continue;
            Fail(errno);
        }
        FFd = fd;
        // Set only after a successful open, so the destructor never unlinks a name this object did
        // not create.
        FName = name;
        break;
    }
    // The umask may have narrowed the mode asked for at the creation; the file is private, no more
    // and no less.
    if (::fchmod(FFd, kPrivateFileMode) != 0) Fail(errno);
}

NewFile::~NewFile() {
    if (FFd >= 0) ::close(FFd);
    // After a successful Commit the new name no longer exists, because it was renamed; FCommitted
    // keeps the destructor from touching the path.
    if (!FCommitted && !FName.isEmpty()) ::unlink(QFile::encodeName(FName).constData());
}

void NewFile::Fail(int AErrno) const {
    throw FileWriteFailure(FTarget, SystemErrorText(AErrno));
}

// write may take fewer bytes than asked, so the loop continues from where the last call stopped;
// EINTR is retried, and a return of 0 is reported as ENOSPC so the loop cannot spin without
// progress.
void NewFile::Write(QByteArrayView ABytes) {
    const char* data = ABytes.data();
    qsizetype left = ABytes.size();
    while (left > 0) {
        const ssize_t written = ::write(FFd, data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) Fail(written < 0 ? errno : ENOSPC);
        data += written;
        left -= written;
    }
}

void NewFile::CopyFrom(int ASourceFd) {
    // Rewinds the source so the copy starts at its beginning wherever the caller left it; the null
    // offsets below make both files' own offsets advance.
    if (::lseek(ASourceFd, 0, SEEK_SET) < 0) Fail(errno);
    // The kernel copies without a pass through this process where it can (on one file system
    // even without copying the blocks); across file systems it may refuse, then a plain loop.
    for (;;) {
        // At most 1 GiB per call; a return of 0 means the end of the source.
        const ssize_t copied = ::copy_file_range(ASourceFd, nullptr, FFd, nullptr, 1 << 30, 0);
        if (copied == 0) return;
        if (copied > 0) continue;
        if (errno == EINTR) continue;
        // These mean the kernel will not copy between this pair of files; any other error fails.
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) break;
        Fail(errno);
    }
    // What copy_file_range did copy is before both offsets: the loop goes on from there.
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t got = ::read(ASourceFd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) Fail(errno);
        if (got == 0) return;
        Write(QByteArrayView(buffer.data(), got));
    }
}

void NewFile::Close() {
    if (FFd < 0) return;
    const int fd = FFd;
    // Cleared before close, so a throw from close leaves nothing for the destructor to close
    // again.
    FFd = -1;
    if (::close(fd) != 0 && errno != EINTR) Fail(errno);
}

void NewFile::Commit() {
    // Closed first so a failure reported by close stops the rename; FCommitted is set only after
    // the rename succeeds, so a failed rename leaves the destructor to unlink the new file.
    Close();
    if (std::rename(QFile::encodeName(FName).constData(), QFile::encodeName(FTarget).constData()) !=
        0) {
        Fail(errno);
    }
    FCommitted = true;
}

void WriteNewFile(const QString& ATarget, QByteArrayView ABytes) {
    NewFile file(ATarget);
    file.Write(ABytes);
    file.Commit();
}

void CopyToNewFile(const QString& ASource, const QString& ATarget) {
    const int source = ::open(QFile::encodeName(ASource).constData(), O_RDONLY | O_CLOEXEC);
    if (source < 0) {
        throw FileWriteFailure(ATarget, SystemErrorText(errno));
    }
    struct Closer {
        int Fd;
        ~Closer() { ::close(Fd); }
    } closer{source};
    NewFile file(ATarget);
    file.CopyFrom(source);
    file.Commit();
}

bool IsNewFileName(QStringView AName) {
    return AName.startsWith(QLatin1StringView(kNewFilePrefix));
}

void RemoveLeftoverNewFiles(const QString& AFolder) {
    // O_NOFOLLOW refuses a link in place of the folder, and removal goes through unlinkat on this
    // descriptor, so it acts on the folder that was listed.
    const int dirFd = ::open(QFile::encodeName(AFolder).constData(),
                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0) return;
    DIR* dir = ::fdopendir(dirFd);
    if (dir == nullptr) {
        ::close(dirFd);
        return;
    }
    // All names are collected before any is removed, because whether readdir returns entries
    // removed during the listing is unspecified.
    std::vector<std::string> leftovers;
    while (const dirent* entry = ::readdir(dir)) {
        // sizeof minus 1 leaves out the terminating NUL, so only the prefix's characters are
        // compared.
        if (std::strncmp(entry->d_name, kNewFilePrefix, sizeof(kNewFilePrefix) - 1) == 0) {
            leftovers.emplace_back(entry->d_name);
        }
    }
    for (const std::string& name : leftovers) ::unlinkat(dirFd, name.c_str(), 0);
    ::closedir(dir);
}

}  // namespace korvane
