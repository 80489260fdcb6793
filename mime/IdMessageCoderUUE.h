// Uuencoded and xxencoded blocks inside a plain body (or the text around MIME parts): a line
// "begin" + space + a three-digit mode + space + file name, lines of encoded data, and a line
// "end". The factory registered as "UUE" recognises the "begin" line; its decoder reads the block
// and writes the decoded file, which the body reader stores as an attachment.
#pragma once

#include <QString>
#include <memory>

#include "mime/IdMessageCoder.h"

namespace korvane::mime {

// The first data line of a block starts with a character that names no known scheme.
inline constexpr char16_t kUnrecognizedUUEEncodingScheme[] = u"Unrecognized UUE encoding scheme.";

class TIdMessageDecoderUUE : public TIdMessageDecoder {
public:
    // AFilename becomes Filename. PartType is mcptAttachment from the start; Headers stay empty.
    explicit TIdMessageDecoderUUE(TIdMessage* AOwner, const QString& AFilename = QString());

    // Decodes the block's data lines into ADestStream up to the "end" line (or the end of the
    // data, which sets AMsgEnd), choosing the scheme by the first data line: uuencode for a first
    // character from " " to "U" or the grave accent (an empty file), xxencode for "h"; raises
    // EIdException "Unrecognized UUE encoding scheme." otherwise. An empty first data line
    // decodes nothing and leaves the rest of the block to the body reader. Always returns null.
    std::unique_ptr<TIdMessageDecoder> ReadBody(QIODevice& ADestStream, bool& AMsgEnd) override;

    // True when ALine, without its leading and trailing bytes of codes 0 to 32, is "end" (ASCII
    // case ignored): the line that ends a block.
    static bool IsEndLine(QByteArrayView ALine);

    // "UUE" or "XXE" once the scheme is chosen; empty before.
    const QString& CodingType() const { return FCodingType; }

    // The file name of a "begin" line (no "begin" line check): the text after its tenth
    // character, reduced to the part after the last "/" or "\" with the characters that file
    // systems refuse replaced by "_".
    static QString FilenameFromBeginLine(const QString& ALine);

private:
    QString FCodingType;
};

// The factory registered as "UUE".
class TIdMessageDecoderInfoUUE : public TIdMessageDecoderInfo {
public:
    // True when ALine, untrimmed, is "begin " (ASCII case ignored), three digits and a space.
    static bool IsBeginLine(const QString& ALine);

    // A TIdMessageDecoderUUE for the block a "begin" line starts, with the line's file name;
    // null for any other line.
    std::unique_ptr<TIdMessageDecoder> CheckForStart(TIdMessage& ASender,
                                                     const QString& ALine) const override;
};

}  // namespace korvane::mime
