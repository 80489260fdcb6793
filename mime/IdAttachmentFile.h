// The attachment the decoder makes: its content lives in a file, normally a temporary file of its
// own that is deleted with the part.
//
// Temporary files are created exclusively (an existing file is never reused or emptied), readable
// and writable by the owner only, in the temporary folder (or the message's
// AttachmentTempDirectory). A temporary file is deleted when its part is destroyed, when the
// part prepares a new one, and, for parts still alive then, when the process exits normally.
//
// States of a decoded attachment: made (no file) -> writing (PrepareTempStream: file open) ->
// stored (FinishTempStream: file closed, present) or blocked (FinishTempStream found the file
// gone; SaveToFile then fails) -> destroyed (file deleted).
#pragma once

#include <sys/types.h>

#include <QFile>
#include <QIODevice>
#include <QString>
#include <memory>

#include "mime/IdAttachment.h"

namespace korvane::mime {

// SaveToFile could not write the content to the file asked for.
inline constexpr char16_t kErrorSavingAttachment[] = u"Error saving attachment.";
// Raised as EIdMessageCannotLoad (mime/IdMessage.h) by FinishTempStream; "%1" is the full name of
// the vanished file.
inline constexpr char16_t kAttachmentBlocked[] = u"Attachment %1 is blocked.";

// How temporary files are written: ::write unless a test makes the disk look full. Set only
// while no attachment is being decoded.
using TempFileWriteFunction = ssize_t (*)(int AFd, const void* AData, size_t ALength);
void SetTempFileWriteFunction(TempFileWriteFunction AWrite);

// The folder for temporary files with a trailing "/", taken once per process from
// std::filesystem::temp_directory_path(); empty when the system names none.
const QString& TempFolder();

// Milliseconds from a monotonic clock.
quint64 TickCount64();

// Largest tick number used in a temporary file name.
inline constexpr quint64 kMaxTempFileTick = 9223372036854775807ULL;

// A name for a new temporary file: the folder ADirectory (TempFolder() when empty; the process's
// current folder when the folder is empty or does not exist), then "Vexo", then a number in
// upper-case hexadecimal of at least eight digits, then ".tmp". The number is ATickCount (capped
// at kMaxTempFileTick), counted up (wrapping to 0 after the cap) while a file of that name
// exists. Nothing is created, so a name may be taken by somebody else before it is used.
QString NewTempFileName(const QString& ADirectory, quint64 ATickCount);
// As above with the current tick count, never below the number after the last one this process
// handed out, so names made in one millisecond are consecutive and found without a search.
QString NewTempFileName(const QString& ADirectory);

class TIdAttachmentFile : public TIdAttachment {
public:
    // AFileName empty (as the decoder makes it): no file yet. Otherwise the attachment stands for
    // that existing file, which is not deleted with the part: FileName is its name without
    // folder, StoredPathName the whole name, and ContentType the media type of its extension.
    explicit TIdAttachmentFile(TIdMessageParts* ACollection, const QString& AFileName = QString());
    // Closes the file and deletes it when it is a temporary file; a failed deletion is ignored.
    ~TIdAttachmentFile() override;

    // Opens StoredPathName for reading; FileOpenError (mime/IdMessageClient.h) when it cannot.
    QIODevice& OpenLoadStream() override;
    void CloseLoadStream() override;
    // Deletes the previous temporary file, if any, and creates a new one, exclusively, in the
    // owner message's AttachmentTempDirectory (the temporary folder when there is none). Returns
    // it open for reading and writing. Raises FileCreateError when it cannot be created.
    QIODevice& PrepareTempStream() override;
    // Closes the file and sets AttachmentBlocked when the file is gone. Content that could not be
    // written out completely (a full disk) raises nothing: the file is deleted and WriteError
    // gives the reason, so the message still loads without that attachment's content. A blocked attachment raises
    // EIdMessageCannotLoad ("Attachment %1 is blocked.") when the part has no owner message or
    // the owner's ExceptionOnBlockedAttachments is set.
    void FinishTempStream() override;
    // Copies the content to a new file that then replaces AFileName (a link planted there is
    // replaced, never followed; the file is private, mode 0600). The stored file stays, so the
    // call may be repeated with other names. Raises EIdException "Error saving attachment." when
    // the copy fails (folder missing, name refused, stored file gone, content never written, ...);
    // AFileName is then left as it was.
    void SaveToFile(const QString& AFileName) override;

    const QString& StoredPathName() const { return FStoredPathName; }
    // The stored file is a temporary file of this part and is deleted with it. Clearing it hands
    // the file over to the caller.
    bool FileIsTempFile() const { return FFileIsTempFile; }
    void SetFileIsTempFile(bool AValue);
    bool AttachmentBlocked() const { return FAttachmentBlocked; }
    // Why the content could not be written to the temporary file (the system's text); empty when
    // it was.
    const QString& WriteError() const { return FWriteError; }

private:
    void DeleteTempFile();

    std::unique_ptr<QIODevice> FTempFileStream;
    QString FStoredPathName;
    bool FFileIsTempFile = false;
    bool FAttachmentBlocked = false;
    QString FWriteError;
};

}  // namespace korvane::mime
