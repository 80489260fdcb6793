/*
 * Base routines for attachment content, built on the subclass's four stream hooks. Loading copies
 * a device into a fresh store. Saving opens the stored content and writes it to a device, or to a
 * new file that replaces the target only after it was created, written and flushed. Every copy
 * goes through CopyAttachmentContent in fixed-size pieces, and a failed read or short write raises
 * AttachmentCopyError.
 */
#include "mime/IdAttachment.h"

#include <QFile>
#include <exception>
#include <optional>
#include <vector>

#include "common/NewFile.h"
#include "mime/IdMessageClient.h"

namespace korvane::mime {

void CopyAttachmentContent(QIODevice& ASource, QIODevice& ADest) {
    std::vector<char> buffer(static_cast<size_t>(kAttachmentCopyChunk));
    for (;;) {
        const qint64 got = ASource.read(buffer.data(), kAttachmentCopyChunk);
        // A negative result means a read error; zero means the source is exhausted.
        if (got < 0) {
            throw AttachmentCopyError(
                QString::fromUtf16(kAttachmentCopyError).arg(ASource.errorString()));
        }
        if (got == 0) break;
        if (ADest.write(buffer.data(), got) != got) {
            throw AttachmentCopyError(
                QString::fromUtf16(kAttachmentCopyError).arg(ADest.errorString()));
        }
    }
}

void TIdAttachment::LoadFromFile(const QString& AFileName) {
    QFile file(AFileName);
    OpenFileForReading(file);
    LoadFromStream(file);
}

void TIdAttachment::LoadFromStream(QIODevice& AStream) {
    QIODevice& dest = PrepareTempStream();
    try {
        CopyAttachmentContent(AStream, dest);
    } catch (...) {
        // The copy's error is the one to report; a second failure while closing adds nothing.
        try {
            FinishTempStream();
        } catch (const std::exception&) {
        }
        // Rethrows the copy's original exception.
        throw;
    }
    FinishTempStream();
}

void TIdAttachment::SaveToFile(const QString& AFileName) {
    // A new file replaces AFileName once complete: an existing path is never opened for writing.
    std::optional<NewFile> target;
    try {
        target.emplace(AFileName);
    } catch (const FileWriteFailure& error) {
        // NewFile's failure is turned into FileCreateError, so callers of SaveToFile catch the
        // same type that a failed open raises.
        throw FileCreateError(error.Message());
    }
    QFile file;
    // DontCloseHandle leaves the descriptor to NewFile; closing the QFile does not close it.
    if (!file.open(target->Descriptor(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
        throw FileCreateError(
            QString::fromUtf16(kCannotCreateFile).arg(AFileName, file.errorString()));
    }
    SaveToStream(file);
    // Any write error shows up at the latest here, before Commit, so a failed write never replaces
    // AFileName.
    if (!file.flush()) {
        throw AttachmentCopyError(QString::fromUtf16(kAttachmentCopyError).arg(file.errorString()));
    }
    file.close();
    target->Commit();
}

void TIdAttachment::SaveToStream(QIODevice& AStream) {
    QIODevice& source = OpenLoadStream();
    try {
        CopyAttachmentContent(source, AStream);
    } catch (...) {
        CloseLoadStream();
        throw;
    }
    CloseLoadStream();
}

}  // namespace korvane::mime
