#include "mime/IdAttachmentFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFileInfo>
#include <QMimeDatabase>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "mime/IdMessage.h"
#include "mime/IdMessageClient.h"

namespace korvane::mime {

namespace {

// Temporary files of parts that are still alive, so that a normal process exit can delete the
// ones whose parts were never destroyed. The registry is never freed: parts destroyed during
// static destruction, after the exit handler ran, still find it.
class LiveTempFiles {
public:
    static LiveTempFiles& Instance() {
        static LiveTempFiles* const instance = new LiveTempFiles;
        return *instance;
    }

    void Add(const QString& APath) {
        std::lock_guard lock(FMutex);
        if (!FExitHandlerInstalled) {
            std::atexit(&DeleteAllAtExit);
            FExitHandlerInstalled = true;
        }
        FPaths.insert(APath);
    }

    void Remove(const QString& APath) {
        std::lock_guard lock(FMutex);
        FPaths.remove(APath);
    }

private:
    static void DeleteAllAtExit() {
        LiveTempFiles& self = Instance();
        std::lock_guard lock(self.FMutex);
        for (const QString& path : std::as_const(self.FPaths)) QFile::remove(path);
        self.FPaths.clear();
    }

    std::mutex FMutex;
    QSet<QString> FPaths;
    bool FExitHandlerInstalled = false;
};

// The number after the last one NewTempFileName handed out in this process.
std::atomic<quint64> gNextTempFileTick{0};

std::filesystem::path FileSystemPath(const QString& AName) {
    return std::filesystem::path(QFile::encodeName(AName).toStdString());
}

// A name is taken when anything is there, a dangling symbolic link included (an exclusive create
// would fail on it too).
bool NameIsTaken(const QString& AName) {
    const QFileInfo info(AName);
    return info.exists() || info.isSymLink();
}

QString TempFilePrefix(const QString& ADirectory) {
    QString folder = ADirectory.isEmpty() ? TempFolder() : ADirectory;
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) return QStringLiteral("Vexo");
    if (!folder.endsWith(u'/')) folder += u'/';
    return folder + QStringLiteral("Vexo");
}

QString TempFileCandidate(const QString& APrefix, quint64 ANumber) {
    return APrefix + QString::number(ANumber, 16).toUpper().rightJustified(8, u'0') +
           QStringLiteral(".tmp");
}

// The first free name from ANumber on; VNumber receives the number it carries.
QString FirstFreeTempFileName(const QString& ADirectory, quint64 ANumber, quint64& VNumber) {
    const QString prefix = TempFilePrefix(ADirectory);
    quint64 n = std::min(ANumber, kMaxTempFileTick);
    QString candidate = TempFileCandidate(prefix, n);
    while (NameIsTaken(candidate)) {
        n = n == kMaxTempFileTick ? 0 : n + 1;
        candidate = TempFileCandidate(prefix, n);
    }
    VNumber = n;
    return candidate;
}

QString MediaTypeOfFileName(const QString& AFileName) {
    static const QMimeDatabase database;
    return database.mimeTypeForFile(AFileName, QMimeDatabase::MatchExtension).name();
}

// Copies ASource over ADest with the file system's own copy (no pass through this process's
// memory). False on any failure; a destination that did not exist before is removed again.
bool CopyFileReplacing(const QString& ASource, const QString& ADest) {
    // A NUL would cut the name short at the system call and write to another file.
    if (ASource.isEmpty() || ADest.isEmpty() || ADest.contains(QChar(0))) return false;
    const std::filesystem::path source = FileSystemPath(ASource);
    const std::filesystem::path dest = FileSystemPath(ADest);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(source, ec)) return false;
    const std::filesystem::file_status destStatus = std::filesystem::symlink_status(dest, ec);
    // A missing destination is reported as an error too; only other errors count.
    if (ec && destStatus.type() != std::filesystem::file_type::not_found) return false;
    const bool destExisted = std::filesystem::exists(destStatus);
    ec.clear();
    std::filesystem::copy_file(source, dest, std::filesystem::copy_options::overwrite_existing, ec);
    if (!ec) return true;
    if (!destExisted) {
        std::error_code ignored;
        std::filesystem::remove(dest, ignored);
    }
    return false;
}

}  // namespace

const QString& TempFolder() {
    static const QString folder = [] {
        std::error_code ec;
        const std::filesystem::path path = std::filesystem::temp_directory_path(ec);
        if (ec || path.empty()) return QString();
        QString result = QFile::decodeName(QByteArray::fromStdString(path.native()));
        if (!result.endsWith(u'/')) result += u'/';
        return result;
    }();
    return folder;
}

quint64 TickCount64() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<quint64>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

QString NewTempFileName(const QString& ADirectory, quint64 ATickCount) {
    quint64 number = 0;
    return FirstFreeTempFileName(ADirectory, ATickCount, number);
}

QString NewTempFileName(const QString& ADirectory) {
    quint64 number = 0;
    const QString result = FirstFreeTempFileName(
        ADirectory, std::max(TickCount64(), gNextTempFileTick.load()), number);
    gNextTempFileTick.store(number == kMaxTempFileTick ? 0 : number + 1);
    return result;
}

TIdAttachmentFile::TIdAttachmentFile(TIdMessageParts* ACollection, const QString& AFileName)
    : TIdAttachment(ACollection), FStoredPathName(AFileName) {
    SetFileName(QFileInfo(AFileName).fileName());
    if (!FileName().isEmpty()) SetContentType(MediaTypeOfFileName(FileName()));
}

TIdAttachmentFile::~TIdAttachmentFile() { DeleteTempFile(); }

void TIdAttachmentFile::DeleteTempFile() {
    FTempFileStream.reset();
    if (FFileIsTempFile && !FStoredPathName.isEmpty()) {
        QFile::remove(FStoredPathName);
        LiveTempFiles::Instance().Remove(FStoredPathName);
    }
    FFileIsTempFile = false;
}

void TIdAttachmentFile::SetFileIsTempFile(bool AValue) {
    if (AValue == FFileIsTempFile) return;
    FFileIsTempFile = AValue;
    if (FStoredPathName.isEmpty()) return;
    if (AValue) {
        LiveTempFiles::Instance().Add(FStoredPathName);
    } else {
        LiveTempFiles::Instance().Remove(FStoredPathName);
    }
}

QIODevice& TIdAttachmentFile::OpenLoadStream() {
    FTempFileStream.reset();
    auto file = std::make_unique<QFile>(FStoredPathName);
    OpenFileForReading(*file);
    FTempFileStream = std::move(file);
    return *FTempFileStream;
}

void TIdAttachmentFile::CloseLoadStream() { FTempFileStream.reset(); }

QIODevice& TIdAttachmentFile::PrepareTempStream() {
    DeleteTempFile();
    FStoredPathName.clear();
    FAttachmentBlocked = false;

    const TIdMessage* msg = OwnerMessage();
    const QString directory = msg == nullptr ? QString() : msg->AttachmentTempDirectory();
    // The name is not searched for first: the exclusive create itself tells whether a name is
    // free. A name that is taken (by an earlier file, another process or another thread) moves on
    // to the next number; any other failure is reported. Only the create's own answer counts: a
    // file that was in the way may be gone a moment later (moved into place by its owner).
    const QString prefix = TempFilePrefix(directory);
    quint64 number = std::min(std::max(TickCount64(), gNextTempFileTick.load()), kMaxTempFileTick);
    for (;;) {
        const QString name = TempFileCandidate(prefix, number);
        const int fd = ::open(QFile::encodeName(name).constData(),
                              O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            auto file = std::make_unique<QFile>(name);
            if (!file->open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
                ::close(fd);
                QFile::remove(name);
                throw FileCreateError(
                    QString::fromUtf16(kCannotCreateFile).arg(name, file->errorString()));
            }
            gNextTempFileTick.store(number == kMaxTempFileTick ? 0 : number + 1);
            // A name in the current folder is kept absolute, so the file is still found (and
            // deleted) after the current folder changes.
            FStoredPathName = QFileInfo(name).absoluteFilePath();
            FTempFileStream = std::move(file);
            break;
        }
        if (errno != EEXIST) {
            throw FileCreateError(QString::fromUtf16(kCannotCreateFile)
                                      .arg(name, QString::fromLocal8Bit(std::strerror(errno))));
        }
        number = number == kMaxTempFileTick ? 0 : number + 1;
    }
    FFileIsTempFile = true;
    LiveTempFiles::Instance().Add(FStoredPathName);
    return *FTempFileStream;
}

void TIdAttachmentFile::FinishTempStream() {
    if (FTempFileStream) {
        const bool flushed = FTempFileStream->flush();
        const QString reason = FTempFileStream->errorString();
        FTempFileStream.reset();
        if (!flushed) {
            throw FileWriteError(QString::fromUtf16(kCannotWriteFile).arg(FStoredPathName, reason));
        }
    }
    FAttachmentBlocked = FStoredPathName.isEmpty() || !QFileInfo::exists(FStoredPathName);
    if (!FAttachmentBlocked) return;
    const TIdMessage* msg = OwnerMessage();
    if (msg == nullptr || msg->ExceptionOnBlockedAttachments()) {
        throw EIdMessageCannotLoad(QString::fromUtf16(kAttachmentBlocked).arg(FStoredPathName));
    }
}

void TIdAttachmentFile::SaveToFile(const QString& AFileName) {
    // Content still being written must reach the file before it is copied.
    if (FTempFileStream && FTempFileStream->isWritable()) FTempFileStream->flush();
    if (!CopyFileReplacing(FStoredPathName, AFileName)) {
        throw EIdException(QString::fromUtf16(kErrorSavingAttachment));
    }
}

}  // namespace korvane::mime
