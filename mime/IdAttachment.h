// An attachment part: content bytes kept somewhere the subclass decides (mime/IdAttachmentFile.h
// keeps them in a file).
//
// Content goes in through PrepareTempStream (a device open for writing) and FinishTempStream, and
// comes out through OpenLoadStream (a device open for reading) and CloseLoadStream. The devices
// belong to the attachment and stay valid until the matching Finish/Close call or the
// attachment's destruction.
#pragma once

#include <QIODevice>
#include <QString>

#include "mime/IdMessageParts.h"

namespace korvane::mime {

// A file could not be created for writing. "%1" is the file name, "%2" the reason the system
// gave.
class FileCreateError : public EIdException {
public:
    using EIdException::EIdException;
};
inline constexpr char16_t kCannotCreateFile[] = u"Cannot create file \"%1\". %2";

// Copying attachment content between devices failed. "%1" is the failing device's description of
// the error.
class AttachmentCopyError : public EIdException {
public:
    using EIdException::EIdException;
};
inline constexpr char16_t kAttachmentCopyError[] = u"Error copying attachment content: %1";

// Content is copied between devices in pieces of this many bytes.
inline constexpr qint64 kAttachmentCopyChunk = 1048576;

class TIdAttachment : public TIdMessagePart {
public:
    TIdMessagePartType PartType() const override { return mptAttachment; }

    // Opens the stored content for reading from its start.
    virtual QIODevice& OpenLoadStream() = 0;
    virtual void CloseLoadStream() = 0;
    // Makes a new, empty store for the content and returns it open for writing.
    virtual QIODevice& PrepareTempStream() = 0;
    // Ends writing the content.
    virtual void FinishTempStream() = 0;

    // Opens AFileName for reading (FileOpenError when it cannot) and loads it with LoadFromStream.
    virtual void LoadFromFile(const QString& AFileName);
    // Replaces the content with the rest of AStream: PrepareTempStream, copy, FinishTempStream
    // (also when the copy failed; the copy's error then wins).
    virtual void LoadFromStream(QIODevice& AStream);
    // Creates (or empties) AFileName and writes the content to it with SaveToStream.
    virtual void SaveToFile(const QString& AFileName);
    // Writes the whole content to AStream: OpenLoadStream, copy, CloseLoadStream (also on
    // failure).
    virtual void SaveToStream(QIODevice& AStream);

protected:
    explicit TIdAttachment(TIdMessageParts* ACollection) : TIdMessagePart(ACollection) {}
};

// Copies the rest of ASource to ADest in pieces of kAttachmentCopyChunk bytes. Raises
// AttachmentCopyError when a read fails or a write is short.
void CopyAttachmentContent(QIODevice& ASource, QIODevice& ADest);

}  // namespace korvane::mime
