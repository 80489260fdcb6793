// The MIME message decoder: the factory registered as "MIME", the decoder of one MIME part, and
// the stand-in for a closing boundary met between parts.
//
// `TIdMessageDecoderInfoMIME` recognises the boundary lines of the message's multipart structure
// (the boundary on top of the message's `MIMEBoundary` stack, ASCII case ignored, nothing else on
// the line) and, for a message whose own body is declared base64 or quoted-printable, the first
// line of that body. `TIdMessageDecoderMIME` reads one part: its header block, the choice between
// text and attachment, its file name, and its body through the transfer decoder that its
// Content-Transfer-Encoding selects. It also reads the single body of a message that is not split
// into parts (`BodyEncoded`: the message's own header fields stand for the part's).
//
// A decoder made with an owner reads and changes that message's boundary stack: a nested
// multipart header pushes its boundary with the index its part will have in `MessageParts`, and
// a closing boundary pops one entry.
#pragma once

#include <QString>
#include <memory>

#include "mime/IdMessageCoder.h"

namespace korvane::mime {

class TIdMessageDecoderMIME : public TIdMessageDecoder {
public:
    // Takes the boundary on top of AOwner's stack as the one that ends this piece, and sets
    // BodyEncoded when AOwner's own body is declared in a transfer encoding other than "7bit",
    // "8bit" and "binary" and is not multipart.
    explicit TIdMessageDecoderMIME(TIdMessage* AOwner);
    // As above; ALine, a line the factory has already read, is the first line of the piece.
    TIdMessageDecoderMIME(TIdMessage* AOwner, const QString& ALine);

    // Reads the part's header block up to its empty line (nothing when BodyEncoded) and sets
    // PartType (mcptEOF when the data ends inside the block; mcptAttachment for a uuencoded
    // piece, which carries a file) and Filename. A line that is neither a header field (name,
    // colon) nor a continuation also ends the block: it is the first line of the body, for
    // senders that leave out the empty line.
    void ReadHeader() override;
    // Writes the part's decoded body to ADestStream up to the next boundary line of this piece's
    // boundary (returning the decoder of the part it opens), its closing line (popping the stack)
    // or the end of the data (setting AMsgEnd). The line that ends the piece is never written.
    // A uuencoded body is decoded from its "begin" line to its "end" line, and the begin line's
    // file name becomes Filename when the header gave none; without a begin line the lines are
    // written as they stand.
    std::unique_ptr<TIdMessageDecoder> ReadBody(QIODevice& ADestStream, bool& AMsgEnd) override;

    // Filename from the two values, then PartType: mcptText for a "text" or "multipart" media
    // type whose disposition is not "attachment", mcptAttachment otherwise. A part without a
    // media type counts as "text/plain" unless it names a file (or is a part of a
    // "multipart/digest", where it is a message).
    void CheckAndSetType(const QString& AContentType, const QString& AContentDisposition);
    // The "filename" parameter of AContentDisposition, else the "name" parameter of AContentType,
    // with encoded words decoded; else their RFC 2231 extended forms ("filename*", "filename*0*",
    // "filename*1", ..., then "name*" likewise) decoded with the charset they name. Cleaned with
    // RemoveInvalidCharsFromFilename; empty when none gives a value.
    QString GetAttachmentFilename(const QString& AContentType,
                                  const QString& AContentDisposition) const;
    // Keeps the text after the last "/" or "\" and replaces each of \ / : * ? " < > | by "_".
    static QString RemoveInvalidCharsFromFilename(const QString& AFilename);

    bool BodyEncoded() const { return FBodyEncoded; }
    void SetBodyEncoded(bool AValue) { FBodyEncoded = AValue; }
    // When set, a quoted-printable body is written as it stands, each line followed by CR LF,
    // instead of decoded; BodyKeptQuotedPrintable then tells that ReadBody did so. For callers
    // that may never need the decoded bytes (DecodeQuotedPrintableLines decodes them later).
    void SetKeepQuotedPrintable(bool AValue) { FKeepQuotedPrintable = AValue; }
    bool BodyKeptQuotedPrintable() const { return FBodyKeptQuotedPrintable; }
    // The boundary that ends this piece; empty: the piece runs to the end of the data.
    const QString& MIMEBoundary() const { return FMIMEBoundary; }
    void SetMIMEBoundary(const QString& AValue) { FMIMEBoundary = AValue; }

private:
    // The piece is a part of a "multipart/digest" of the owner.
    bool InDigest() const;

    QString FFirstLine;
    bool FProcessFirstLine = false;
    bool FBodyEncoded = false;
    bool FKeepQuotedPrintable = false;
    bool FBodyKeptQuotedPrintable = false;
    QString FMIMEBoundary;
};

// Whether AEncoding (a Content-Transfer-Encoding main value) names uuencode: "x-uuencode",
// "uuencode" or "x-uue", ASCII case ignored.
bool IsUuencodeTransferEncoding(QStringView AEncoding);

// Decodes a quoted-printable body kept by ReadBody (lines each followed by CR LF) exactly as
// ReadBody would have: line by line.
QByteArray DecodeQuotedPrintableLines(QByteArrayView ALines);

// The factory registered as "MIME".
class TIdMessageDecoderInfoMIME : public TIdMessageDecoderInfo {
public:
    // An opening line of the current boundary gives a TIdMessageDecoderMIME for the part it
    // opens; its closing line pops the boundary and gives a TIdMessageDecoderMIMEIgnore. Any
    // other line of a message whose own body is base64 or quoted-printable (and not multipart)
    // gives a TIdMessageDecoderMIME that starts with that line. Otherwise null.
    std::unique_ptr<TIdMessageDecoder> CheckForStart(TIdMessage& ASender,
                                                     const QString& ALine) const override;
};

// Stands for a closing boundary met between parts: PartType mcptIgnore, reads nothing.
class TIdMessageDecoderMIMEIgnore : public TIdMessageDecoder {
public:
    using TIdMessageDecoder::TIdMessageDecoder;

    void ReadHeader() override;
    std::unique_ptr<TIdMessageDecoder> ReadBody(QIODevice& ADestStream, bool& AMsgEnd) override;
};

}  // namespace korvane::mime
