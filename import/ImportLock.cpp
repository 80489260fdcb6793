/*
 * Holds an exclusive, non-waiting flock on the lock file in the program folder for as long as the
 * object lives, and turns each way of failing into an ImportLockError whose message names the
 * folder.
 */
#include "import/ImportLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>

#include "common/NewFile.h"

namespace korvane::importer {

ImportLock::ImportLock(const store::ProgramFolder& AFolder) {
    const QString folder = AFolder.dire();
    const QString name = AFolder.Path(QString::fromLatin1(kImportLockFileName));
    // Opened for reading only, never following a link: the file's content is never written.
    FFd = ::open(QFile::encodeName(name).constData(),
                 O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kPrivateFileMode);
    if (FFd < 0) {
        throw ImportLockError(
            QString::fromUtf16(kCannotLockFolderText).arg(folder, SystemErrorText(errno)));
    }
    if (::flock(FFd, LOCK_EX | LOCK_NB) != 0) {
        // errno is saved before close, which may overwrite it; only EWOULDBLOCK means another
        // import holds the lock, and any other error reports the system's reason.
        const int error = errno;
        ::close(FFd);
        FFd = -1;
        if (error == EWOULDBLOCK) {
            throw ImportLockError(QString::fromUtf16(kImportRunningText).arg(folder));
        }
        throw ImportLockError(
            QString::fromUtf16(kCannotLockFolderText).arg(folder, SystemErrorText(error)));
    }
}

ImportLock::~ImportLock() {
    if (FFd >= 0) ::close(FFd);
}

}  // namespace korvane::importer
