// Reads one message from a stream or a file into a `TIdMessage`.
//
// `ProcessMessage` wraps the stream in a line source (`TIdIOHandlerStreamMsg`, see
// mime/IdIOHandler.h), reads the header block with `ReadHeaderBlock` (which ends by calling the
// message's `ProcessHeaders`) and then, unless only headers were asked for and when the header
// block ended at a blank line, the body with `ReadBodyBlock`. Both are virtual: they are the seams
// where header and body reading are specialised.
//
// The line source lives for one `ProcessMessage`(message, stream, ...) call; `IOHandler` points to
// it during that call only and is null otherwise.
#pragma once

#include <QFile>
#include <QIODevice>
#include <QString>

#include "common/Exception.h"

namespace korvane::mime {

class TIdIOHandler;
class TIdMessage;

// A file that exists could not be opened for reading. "%1" is the file name, "%2" the reason the
// system gave.
class FileOpenError : public korvane::Exception {
public:
    using korvane::Exception::Exception;
};
inline constexpr char16_t kCannotOpenFile[] = u"Cannot open file \"%1\". %2";

// Opens AFile (its name already set) for reading, unbuffered so that reads go straight to the
// file; raises FileOpenError when that fails.
void OpenFileForReading(QFile& AFile);

class TIdMessageClient {
public:
    TIdMessageClient() = default;
    virtual ~TIdMessageClient() = default;
    TIdMessageClient(const TIdMessageClient&) = delete;
    TIdMessageClient& operator=(const TIdMessageClient&) = delete;

    // Reads one message from AStream's current position into AMsg, which is not cleared first.
    // The stream is neither closed nor owned.
    void ProcessMessage(TIdMessage& AMsg, QIODevice& AStream, bool AHeaderOnly = false);
    // Opens AFilename for reading (FileOpenError when that fails) and reads it as above.
    void ProcessMessage(TIdMessage& AMsg, const QString& AFilename, bool AHeaderOnly = false);
    // A file name must be a QString; without this a string literal would pick the overload below.
    void ProcessMessage(TIdMessage& AMsg, const char* AFilename, bool AHeaderOnly = false) = delete;
    // Reads one message from the current line source; nothing when there is none.
    void ProcessMessage(TIdMessage& AMsg, bool AHeaderOnly = false);

    // The current line source, or null.
    TIdIOHandler* IOHandler() const { return FIOHandler; }
    // AValue must outlive its use as the line source; the client never owns it.
    void SetIOHandler(TIdIOHandler* AValue) { FIOHandler = AValue; }

    // Used only when writing messages.
    int MsgLineLength() const { return FMsgLineLength; }
    void SetMsgLineLength(int AValue) { FMsgLineLength = AValue; }
    const QString& MsgLineFold() const { return FMsgLineFold; }
    void SetMsgLineFold(const QString& AValue) { FMsgLineFold = AValue; }

protected:
    // Reads the rest of the data, after the header block, into AMsg. ADelim is the end-of-message
    // line ("."). A message with a MIME boundary (and a known transfer encoding of its own), and a
    // non-MIME message whose body is not declared base64 or quoted-printable, are read line by
    // line: lines no registered message decoder claims go to AMsg.Body(), decoded with the
    // message's charset; each claimed piece becomes a TIdText or a TIdAttachment in
    // AMsg.MessageParts(), with its ParentPart. Any other body is read as one piece, into Body
    // when it is text in a known encoding, else into one attachment (IsMsgSinglePartMime is then
    // set). A part whose reading fails is removed again and the exception goes on; parts made
    // before it stay.
    virtual void ReadBodyBlock(TIdMessage& AMsg, const QString& ADelim);
    // Appends every non-empty line to AMsg.Headers() until a line equal to AAltTerm (with an empty
    // AAltTerm: the first empty line) or the end of the data, then calls AMsg.ProcessHeaders().
    // Returns the last line read: the line that stopped the block, or "." at the end of the data.
    // Requires a line source.
    virtual QString ReadHeaderBlock(TIdMessage& AMsg, const QString& AAltTerm);

private:
    TIdIOHandler* FIOHandler = nullptr;
    int FMsgLineLength = 79;
    QString FMsgLineFold = QStringLiteral("\t");
};

}  // namespace korvane::mime
