// The message-decoder framework: the objects that read one piece of a message body, the factories
// that recognise where a piece starts, and the process-wide registry of those factories.
//
// The body reader (TIdMessageClient::ReadBodyBlock) offers every body line it reads itself to the
// registry. A factory (`TIdMessageDecoderInfo`) that recognises the line answers with a new
// decoder (`TIdMessageDecoder`); the body reader then calls its `ReadHeader`, looks at its
// `PartType`, `Filename` and `Headers`, and calls `ReadBody`, which writes the piece's decoded
// bytes to a destination device and returns the decoder of the next piece, if the piece ended
// where another one starts.
//
// Lifetimes: a decoder keeps non-owning pointers to the message it reads into (its owner, may be
// null) and to the line source it reads from; both must outlive it. The body reader owns each
// decoder through a std::unique_ptr and keeps at most one alive at a time.
//
// Lines are 8-bit text: each byte of the message file is the character of the same code.
//
// The registry holds two factories, registered the first time it is used and in this order:
// "MIME" (mime/IdMessageCoderMIME.h) and "UUE" (mime/IdMessageCoderUUE.h). Each of those units
// defines the function below that makes its factory. More factories may be registered at
// start-up, before any message is loaded; loading only reads the registry, so it needs no lock.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <memory>

#include "mime/IdException.h"

namespace korvane::mime {

class TIdIOHandler;
class TIdMessage;

// What a decoder found after reading a piece's header.
enum TIdMessageCoderPartType { mcptText, mcptAttachment, mcptIgnore, mcptEOF };

// "Message decoder not found" + ": " + the name asked for.
inline constexpr char16_t kMessageDecoderNotFound[] = u"Message decoder not found: %1";
// A decoder was asked for a line before it was given a line source.
inline constexpr char16_t kNoLineSource[] = u"Message decoder has no line source";

class TIdMessageDecoder {
public:
    // AOwner: the message being read, or null (decoders made on their own, as in tests).
    explicit TIdMessageDecoder(TIdMessage* AOwner);
    virtual ~TIdMessageDecoder();
    TIdMessageDecoder(const TIdMessageDecoder&) = delete;
    TIdMessageDecoder& operator=(const TIdMessageDecoder&) = delete;

    // Writes the piece's decoded content to ADestStream. AMsgEnd is set when the end of the
    // message data was reached. Returns the decoder of the piece that starts where this one
    // ended, or null.
    virtual std::unique_ptr<TIdMessageDecoder> ReadBody(QIODevice& ADestStream, bool& AMsgEnd) = 0;
    // Reads the piece's header and sets PartType and Filename. The base does nothing.
    virtual void ReadHeader();

    TIdMessage* Owner() const { return FOwner; }
    const QString& Filename() const { return FFilename; }
    TIdMessageCoderPartType PartType() const { return FPartType; }
    // The piece's header fields, one "name=value" entry per field.
    const QStringList& Headers() const { return FHeaders; }
    // Value of the first entry of Headers whose name equals AName ignoring ASCII case; empty
    // text when there is none.
    QString HeaderValue(QStringView AName) const;

    // The line source; it must outlive its use by the decoder and is never owned.
    TIdIOHandler* SourceStream() const { return FSourceStream; }
    void SetSourceStream(TIdIOHandler* AValue) { FSourceStream = AValue; }

    // One line without its terminator (LF when ATerminator is empty; a CR right before an LF is
    // dropped too). Raises EIdException when the decoder has no line source.
    QString ReadLn(const QString& ATerminator = QString());
    // One line; VMsgEnd is set, and ADelim returned, for the end-of-message line that the line
    // source supplies after the data. Every other line (a "." line included) is content.
    QString ReadLnRFC(bool& VMsgEnd);
    QString ReadLnRFC(bool& VMsgEnd, const QString& ALineTerminator, const QString& ADelim);
    // The same line as raw bytes; the fast path for part bodies. ALineTerminator empty means LF.
    QByteArray ReadLnRFCBytes(bool& VMsgEnd, const QByteArray& ALineTerminator = QByteArray());
    // The same line without a copy: valid until the next read from the line source.
    QByteArrayView ReadLnRFCView(bool& VMsgEnd, const QByteArray& ALineTerminator = QByteArray());

protected:
    TIdIOHandler& Source() const;

    TIdMessage* FOwner;
    QString FFilename;
    QStringList FHeaders;
    TIdMessageCoderPartType FPartType = mcptText;
    TIdIOHandler* FSourceStream = nullptr;
};

// A factory that looks at one body line.
class TIdMessageDecoderInfo {
public:
    TIdMessageDecoderInfo() = default;
    virtual ~TIdMessageDecoderInfo() = default;
    TIdMessageDecoderInfo(const TIdMessageDecoderInfo&) = delete;
    TIdMessageDecoderInfo& operator=(const TIdMessageDecoderInfo&) = delete;

    // A new decoder, owned by ASender, for the piece that starts at ALine; null when ALine
    // starts no piece of this kind.
    virtual std::unique_ptr<TIdMessageDecoder> CheckForStart(TIdMessage& ASender,
                                                             const QString& ALine) const = 0;
};

// The process-wide registry of factories, in registration order. It owns its factories.
class TIdMessageDecoderList {
public:
    // Appends AMessageCoderInfo under AMessageCoderName (after the built-in ones, which are
    // registered first on every path). Call only at start-up, before any message is loaded.
    static void RegisterDecoder(const QString& AMessageCoderName,
                                std::unique_ptr<TIdMessageDecoderInfo> AMessageCoderInfo);
    // Asks each factory in registration order; the first decoder obtained, or null.
    static std::unique_ptr<TIdMessageDecoder> CheckForStart(TIdMessage& ASender,
                                                            const QString& ALine);
    // The factory registered under AName (ASCII case ignored). Raises EIdException
    // "Message decoder not found: " + AName when there is none.
    static const TIdMessageDecoderInfo& ByName(const QString& AName);
    // The registered names, in order.
    static QStringList Names();
};

// Deletes the last line of AList when it is empty; nothing else.
void DropLastEmptyLine(QStringList& AList);

// A and B are equal when ASCII letters are folded to one case; no other character is folded.
bool SameTextAscii(QStringView A, QStringView B);

// AText without its leading and trailing bytes of codes 0 to 32 (blanks and control characters).
QByteArrayView TrimControlBytes(QByteArrayView AText);

// Factory makers of the two built-in message decoders; the registry calls them once, the MIME
// one first. Defined in IdMessageCoderMIME.cpp and IdMessageCoderUUE.cpp.
std::unique_ptr<TIdMessageDecoderInfo> NewMessageDecoderInfoMIME();
std::unique_ptr<TIdMessageDecoderInfo> NewMessageDecoderInfoUUE();

}  // namespace korvane::mime
