/*
 * Implements the "UUE" factory and its decoder. CheckForStart accepts a line that IsBeginLine
 * approves and makes a TIdMessageDecoderUUE that carries the line's cleaned file name. ReadBody
 * then reads the data lines that follow, picks uuencode or xxencode from the first of them, feeds
 * each line to that decoder and stops at the "end" line or at the end of the data.
 */
#include "mime/IdMessageCoderUUE.h"

#include <QByteArray>
#include <QByteArrayView>

#include "mime/IdCoderUUE.h"
#include "mime/IdCoderXXE.h"
#include "mime/IdMessageCoderMIME.h"

namespace korvane::mime {

namespace {

// Accepts only '0' to '9'; QChar::isDigit would also accept the digits of other scripts.
bool IsAsciiDigit(QChar AChar) { return AChar >= u'0' && AChar <= u'9'; }

}  // namespace

bool TIdMessageDecoderUUE::IsEndLine(QByteArrayView ALine) {
    // Example: "  END\r" trims to "END", which is three bytes and matches with case ignored, so it
    // gives true.
    const QByteArrayView trimmed = TrimControlBytes(ALine);
    return trimmed.size() == 3 && trimmed.compare("end", Qt::CaseInsensitive) == 0;
}

TIdMessageDecoderUUE::TIdMessageDecoderUUE(TIdMessage* AOwner, const QString& AFilename)
    : TIdMessageDecoder(AOwner) {
    FFilename = AFilename;
    FPartType = mcptAttachment;
}

QString TIdMessageDecoderUUE::FilenameFromBeginLine(const QString& ALine) {
    // The name is written by whoever sent the mail and may carry a path; only its last segment,
    // cleaned like the names of MIME parts, is safe to use as part of a file name.
    return TIdMessageDecoderMIME::RemoveInvalidCharsFromFilename(ALine.mid(10));
}

std::unique_ptr<TIdMessageDecoder> TIdMessageDecoderUUE::ReadBody(QIODevice& ADestStream,
                                                                  bool& AMsgEnd) {
    AMsgEnd = false;
    QByteArray line = ReadLnRFCBytes(AMsgEnd);
    // Returns before any scheme is chosen, so CodingType stays empty.
    if (AMsgEnd || line.isEmpty()) return nullptr;

    std::unique_ptr<TIdDecoder00E> decoder;
    char padding = 0;
    // The byte is cast to unsigned so that a byte above 127 fails both range tests instead of
    // counting as negative. For example, 'M' (77) lies in 32..85 and picks uuencode, while 'h'
    // (104) lies outside that range, so the two tests never overlap.
    const auto first = static_cast<quint8>(line[0]);
    // The grave accent alone is the data line of an empty file (length 0).
    if ((first >= 32 && first <= 85) || first == '`') {
        decoder = std::make_unique<TIdDecoderUUE>();
        FCodingType = QStringLiteral("UUE");
        padding = '`';
    } else if (first == 'h') {
        decoder = std::make_unique<TIdDecoderXXE>();
        FCodingType = QStringLiteral("XXE");
        padding = '+';
    } else {
        throw EIdException(QString::fromUtf16(kUnrecognizedUUEEncodingScheme));
    }

    decoder->DecodeBegin(&ADestStream);
    for (;;) {
        // A line holding only the padding character, such as the lone '`' that closes uuencoded
        // data, carries no bytes and is skipped, as is a line that is blank after trimming.
        const bool paddingOnly = line.size() == 1 && line[0] == padding;
        if (!paddingOnly && !TrimControlBytes(line).isEmpty())
            decoder->Decode(QByteArrayView(line));
        line = ReadLnRFCBytes(AMsgEnd);
        // Neither the "end" line nor a read that hits the end of the data is decoded; the "end"
        // line is consumed here.
        if (AMsgEnd || IsEndLine(line)) break;
    }
    decoder->DecodeEnd();
    return nullptr;
}

bool TIdMessageDecoderInfoUUE::IsBeginLine(const QString& ALine) {
    // Example: "begin 644 a.txt" passes, since it has at least 10 characters, starts with "begin
    // ", has a space at index 9 and digits at 6 to 8. FilenameFromBeginLine then takes "a.txt"
    // from index 10.
    return ALine.size() >= 10 &&
           QStringView(ALine).left(6).compare(u"begin ", Qt::CaseInsensitive) == 0 &&
           ALine[9] == u' ' && IsAsciiDigit(ALine[6]) && IsAsciiDigit(ALine[7]) &&
           IsAsciiDigit(ALine[8]);
}

std::unique_ptr<TIdMessageDecoder> TIdMessageDecoderInfoUUE::CheckForStart(
    TIdMessage& ASender, const QString& ALine) const {
    if (!IsBeginLine(ALine)) return nullptr;
    return std::make_unique<TIdMessageDecoderUUE>(
        &ASender, TIdMessageDecoderUUE::FilenameFromBeginLine(ALine));
}

std::unique_ptr<TIdMessageDecoderInfo> NewMessageDecoderInfoUUE() {
    return std::make_unique<TIdMessageDecoderInfoUUE>();
}

}  // namespace korvane::mime
