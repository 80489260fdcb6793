// Files the viewer writes (body files, saved copies of messages and attachments) are written the
// safe way: a new file is made next to the target, exclusively and without following links, made
// private to the user (0600) through its descriptor, filled, and then renamed over the target. An
// existing path is never opened for writing, so a link planted at the target is replaced, never
// followed, and a reader never sees a half-written file.
#pragma once

#include <QByteArrayView>
#include <QString>

namespace korvane::viewer {

// Raises mime::FileCreateError ("Cannot create file ...") when the new file cannot be made, and
// mime::FileWriteError ("Cannot write file ...") when it cannot be filled or renamed; the new
// file is then removed and the target left as it was.
class SafeFileWriter {
public:
    // Makes the new file in the folder of ATarget.
    explicit SafeFileWriter(QString ATarget);
    // Removes the new file unless Commit ran.
    ~SafeFileWriter();
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    void Write(QByteArrayView ABytes);
    // Closes the new file and renames it over the target.
    void Commit();

    const QString& Target() const { return FTarget; }

private:
    void Discard();
    [[noreturn]] void RaiseWriteError(int AErrno);

    QString FTarget;
    QString FTempName;
    int FFd = -1;
    bool FCommitted = false;
};

// Writes ABytes to ATarget through a SafeFileWriter.
void WriteFileSafely(const QString& ATarget, QByteArrayView ABytes);
// Copies the file ASource to ATarget through a SafeFileWriter, in pieces. Raises
// mime::FileOpenError when ASource cannot be read.
void CopyFileSafely(const QString& ASource, const QString& ATarget);

}  // namespace korvane::viewer
