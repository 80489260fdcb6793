/*
 * Implements SafeFileWriter and the two helpers built on it. The constructor creates a new file
 * with a random name in the target's folder, Write appends bytes to it, and Commit closes it and
 * renames it over the target. If Commit never succeeds, the destructor or the failing step removes
 * the new file. Every failure raises a mime error whose text names the target or source and the
 * system's reason.
 */
#include "viewer/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>

#include "mime/IdAttachment.h"
#include "mime/IdAttachmentFile.h"
#include "mime/IdMessageClient.h"
#include "store/ProgramFolder.h"

namespace korvane::viewer {

namespace {

QString SystemError(int AErrno) { return QString::fromLocal8Bit(std::strerror(AErrno)); }

constexpr int kNameAttempts = 100;
constexpr qint64 kCopyPiece = 1 << 20;

}  // namespace

SafeFileWriter::SafeFileWriter(QString ATarget) : FTarget(std::move(ATarget)) {
    const QString folder = store::FolderOfFile(FTarget);
    const QString name = FTarget.mid(folder.size());
    int lastError = EEXIST;
    // A new random name is tried only when the last one already existed (EEXIST), up to
    // kNameAttempts times; any other open error stops the loop at once.
    for (int attempt = 0; attempt < kNameAttempts && FFd < 0; ++attempt) {
        FTempName = folder + u'.' + name + u'.' +
                    QString::number(QRandomGenerator::global()->generate64(), 36) +
                    QStringLiteral(".tmp");
        FFd = ::open(QFile::encodeName(FTempName).constData(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        lastError = errno;
        if (FFd < 0 && lastError != EEXIST) break;
    }
    if (FFd < 0) {
        throw mime::FileCreateError(
            QString::fromUtf16(mime::kCannotCreateFile).arg(FTarget, SystemError(lastError)));
    }
    // The umask can only narrow 0600; set it on the descriptor so no path is looked up again.
    ::fchmod(FFd, 0600);
}

SafeFileWriter::~SafeFileWriter() {
    if (!FCommitted) Discard();
}

void SafeFileWriter::Discard() {
    if (FFd >= 0) {
        ::close(FFd);
        // Resetting the descriptor makes a second Discard, such as the destructor after
        // RaiseWriteError, do nothing.
        FFd = -1;
        ::unlink(QFile::encodeName(FTempName).constData());
    }
}

void SafeFileWriter::RaiseWriteError(int AErrno) {
    Discard();
    throw mime::FileWriteError(
        QString::fromUtf16(mime::kCannotWriteFile).arg(FTarget, SystemError(AErrno)));
}

void SafeFileWriter::Write(QByteArrayView ABytes) {
    const char* data = ABytes.data();
    qsizetype left = ABytes.size();
    // write may store fewer bytes than asked, so the loop continues from where it stopped; EINTR
    // retries the same piece.
    while (left > 0) {
        const ssize_t written = ::write(FFd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR) continue;
            RaiseWriteError(errno);
        }
        data += written;
        left -= written;
    }
}

void SafeFileWriter::Commit() {
    if (::close(FFd) != 0) {
        const int error = errno;
        FFd = -1;
        ::unlink(QFile::encodeName(FTempName).constData());
        throw mime::FileWriteError(
            QString::fromUtf16(mime::kCannotWriteFile).arg(FTarget, SystemError(error)));
    }
    // The descriptor is reset before the rename, so that if the rename fails the destructor does
    // not close it again; the new file is unlinked here instead.
    FFd = -1;
    const QByteArray temp = QFile::encodeName(FTempName);
    if (::rename(temp.constData(), QFile::encodeName(FTarget).constData()) != 0) {
        const int error = errno;
        ::unlink(temp.constData());
        throw mime::FileWriteError(
            QString::fromUtf16(mime::kCannotWriteFile).arg(FTarget, SystemError(error)));
    }
    FCommitted = true;
}

void WriteFileSafely(const QString& ATarget, QByteArrayView ABytes) {
    SafeFileWriter writer(ATarget);
    writer.Write(ABytes);
    writer.Commit();
}

void CopyFileSafely(const QString& ASource, const QString& ATarget) {
    QFile source(ASource);
    mime::OpenFileForReading(source);
    // The source is opened before the writer, so a source that cannot be opened leaves no new file
    // behind.
    SafeFileWriter writer(ATarget);
    QByteArray piece;
    for (;;) {
        piece = source.read(kCopyPiece);
        if (piece.isEmpty()) break;
        writer.Write(piece);
    }
    // An empty read ends the loop both at the end of the file and on a read error, so the error is
    // checked here, before Commit; throwing leaves the writer uncommitted and its destructor
    // removes the new file.
    if (source.error() != QFileDevice::NoError) {
        throw mime::FileOpenError(
            QString::fromUtf16(mime::kCannotOpenFile).arg(ASource, source.errorString()));
    }
    writer.Commit();
}

}  // namespace korvane::viewer
