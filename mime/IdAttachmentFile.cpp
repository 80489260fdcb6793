#include "mime/IdAttachmentFile.h"

#include <fcntl.h>
#include <sys/stat.h>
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

#include "common/NewFile.h"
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

std::atomic<TempFileWriteFunction> gTempFileWrite{&::write};

// The temporary file of an attachment being decoded. Writes are buffered here and never fail
// towards the decoder: the first failure of the file system (a full disk) is kept, later content
// is dropped, and FinishTempStream tells the part. A message whose attachment does not fit thus
// still loads; only that attachment is lost.
class TempFileDevice : public QIODevice {
public:
    explicit TempFileDevice(int AFd) : FFd(AFd) { open(QIODevice::ReadWrite | QIODevice::Unbuffered); }
    ~TempFileDevice() override {
        FlushBuffer();
        if (FFd >= 0) ::close(FFd);
    }

    // The first errno of a failed write, 0 when every byte reached the file.
    int Error() const { return FError; }
    // Writes out what is buffered and closes the file; the Error() afterwards tells the outcome.
    void Finish() {
        FlushBuffer();
        if (FFd >= 0 && ::close(FFd) != 0 && errno != EINTR && FError == 0) FError = errno;
        FFd = -1;
        QIODevice::close();
    }

    bool isSequential() const override { return false; }
    bool seek(qint64 APos) override {
        FlushBuffer();
        if (FFd < 0 || ::lseek(FFd, APos, SEEK_SET) < 0) return false;
        return QIODevice::seek(APos);
    }
    qint64 size() const override {
        struct stat info {};
        if (FFd < 0 || ::fstat(FFd, &info) != 0) return 0;
        return info.st_size + static_cast<qint64>(FBuffer.size());
    }

protected:
    qint64 readData(char* AData, qint64 AMax) override {
        FlushBuffer();
        if (FFd < 0) return -1;
        const ssize_t got = ::read(FFd, AData, static_cast<size_t>(AMax));
        return got < 0 ? -1 : got;
    }
    qint64 writeData(const char* AData, qint64 ALength) override {
        if (FError != 0) return ALength;
        FBuffer.append(AData, ALength);
        if (FBuffer.size() >= kBufferSize) FlushBuffer();
        return ALength;
    }

private:
    static constexpr qsizetype kBufferSize = 64 << 10;

    void FlushBuffer() {
        const char* data = FBuffer.constData();
        qsizetype left = FBuffer.size();
        const TempFileWriteFunction write = gTempFileWrite.load();
        while (left > 0 && FError == 0 && FFd >= 0) {
            const ssize_t written = write(FFd, data, static_cast<size_t>(left));
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) {
                FError = written < 0 ? errno : ENOSPC;
                break;
            }
            data += written;
            left -= written;
        }
        FBuffer.clear();
    }

    int FFd;
    int FError = 0;
    QByteArray FBuffer;
};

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
    FWriteError.clear();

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
                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateFileMode);
        if (fd >= 0) {
            // Private whatever the umask: the file may later be moved into place as it is.
            ::fchmod(fd, kPrivateFileMode);
            auto file = std::make_unique<TempFileDevice>(fd);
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
        int error = 0;
        if (auto* temp = dynamic_cast<TempFileDevice*>(FTempFileStream.get())) {
            temp->Finish();
            error = temp->Error();
        }
        FTempFileStream.reset();
        if (error != 0) {
            // What did reach the file is of no use: it goes, and gives its room back.
            FWriteError = SystemErrorText(error);
            DeleteTempFile();
            return;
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
    if (auto* temp = dynamic_cast<TempFileDevice*>(FTempFileStream.get())) temp->seek(temp->pos());
    try {
        if (!FWriteError.isEmpty() || FStoredPathName.isEmpty()) {
            throw EIdException(QString::fromUtf16(kErrorSavingAttachment));
        }
        CopyToNewFile(FStoredPathName, AFileName);
    } catch (const FileWriteFailure&) {
        throw EIdException(QString::fromUtf16(kErrorSavingAttachment));
    }
}

void SetTempFileWriteFunction(TempFileWriteFunction AWrite) {
    gTempFileWrite.store(AWrite != nullptr ? AWrite : &::write);
}

}  // namespace korvane::mime
