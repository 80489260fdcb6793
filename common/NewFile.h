// Writing files without ever opening an existing path for writing.
//
// Every file the program writes is made as a new file beside its target, created exclusively and
// without following a link (O_CREAT | O_EXCL | O_NOFOLLOW), given mode 0600 on its open
// descriptor (so neither the umask nor the path it took matters), and renamed over the target once
// complete. A rename replaces a link planted at the target, never what it points at, and a reader
// sees either the old file or the whole new one.
//
// The new files carry names of the program's own (kNewFilePrefix), so the leftovers of a process
// that died while writing can be told apart and removed (RemoveLeftoverNewFiles).
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include "common/Exception.h"

namespace korvane {

// The mode of every file the program writes: private to the user.
inline constexpr unsigned kPrivateFileMode = 0600;
// The start of the names of new files not yet renamed into place.
inline constexpr char kNewFilePrefix[] = ".korvane-new-";

// A file could not be written; "%1" is the file's name, "%2" the reason the system gave.
class FileWriteFailure : public Exception {
public:
    FileWriteFailure(const QString& AFileName, const QString& AReason);
    // The reason alone.
    const QString& Reason() const { return FReason; }

private:
    QString FReason;
};
inline constexpr char16_t kCannotWriteFileText[] = u"Cannot write file \"%1\". %2";

// The system's text for an errno value.
QString SystemErrorText(int AErrno);

// A new file in the folder of ATarget that replaces ATarget when committed. Not committed, it is
// removed when the object goes. Raises FileWriteFailure naming ATarget.
class NewFile {
public:
    explicit NewFile(const QString& ATarget);
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    const QString& Target() const { return FTarget; }
    // The new file's own name, until it is committed.
    const QString& Name() const { return FName; }
    // Open until Close or Commit; -1 afterwards.
    int Descriptor() const { return FFd; }

    void Write(QByteArrayView ABytes);
    // Copies the whole content of the open file ASourceFd (from its start) into the new file.
    void CopyFrom(int ASourceFd);
    // Closes the descriptor, for writers that reopen the file by name.
    void Close();
    // Closes the file and renames it over the target.
    void Commit();

private:
    [[noreturn]] void Fail(int AErrno) const;

    QString FTarget;
    QString FName;
    int FFd = -1;
    bool FCommitted = false;
};

// Writes ABytes as the new content of ATarget. Raises FileWriteFailure.
void WriteNewFile(const QString& ATarget, QByteArrayView ABytes);
// Copies the file ASource to a new file that replaces ATarget. Raises FileWriteFailure.
void CopyToNewFile(const QString& ASource, const QString& ATarget);

// Whether AName (a name without folder) is one of the new files above.
bool IsNewFileName(QStringView AName);
// Removes the new files left in AFolder by a process that died before committing them. Only for
// a folder no other process writes into at the same time.
void RemoveLeftoverNewFiles(const QString& AFolder);

}  // namespace korvane
