#include "mime/IdMessageCoderMIME.h"

#include <QStringList>
#include <algorithm>
#include <cstring>
#include <map>
#include <optional>

#include "mime/IdCharsets.h"
#include "mime/IdCoder.h"
#include "mime/IdCoderBinHex4.h"
#include "mime/IdCoderHeader.h"
#include "mime/IdCoderMIME.h"
#include "mime/IdCoderQuotedPrintable.h"
#include "mime/IdCoderUUE.h"
#include "mime/IdHeaderList.h"
#include "mime/IdIOHandler.h"
#include "mime/IdMessage.h"
#include "mime/IdMessageCoderUUE.h"

namespace korvane::mime {

namespace {

const QStringList& IdentityEncodings() {
    static const QStringList list{QStringLiteral("7bit"), QStringLiteral("8bit"),
                                  QStringLiteral("binary")};
    return list;
}

bool SameBytesAscii(QByteArrayView A, QByteArrayView B) {
    if (A.size() != B.size()) return false;
    for (qsizetype i = 0, n = A.size(); i < n; ++i) {
        char x = A[i];
        char y = B[i];
        if (x == y) continue;
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// A part header line as a "name=value" entry: the name loses its trailing blanks and the value
// its leading blanks (U+0020 only); a line without a colon stays as it is.
QString ProperForm(const QString& ALine) {
    const qsizetype colon = ALine.indexOf(u':');
    if (colon < 0) return ALine;
    qsizetype nameEnd = colon;
    while (nameEnd > 0 && ALine[nameEnd - 1] == u' ') --nameEnd;
    qsizetype valueStart = colon + 1;
    while (valueStart < ALine.size() && ALine[valueStart] == u' ') ++valueStart;
    QString result;
    result.reserve(nameEnd + 1 + ALine.size() - valueStart);
    result.append(QStringView(ALine).left(nameEnd));
    result.append(u'=');
    result.append(QStringView(ALine).mid(valueStart));
    return result;
}

// Whether a part header line is a header field: a name of printable ASCII characters other than
// ":" (blanks may stand between it and the colon, as in old mail), then ":".
bool IsHeaderField(const QString& ALine) {
    const qsizetype colon = ALine.indexOf(u':');
    if (colon <= 0) return false;
    qsizetype nameEnd = colon;
    while (nameEnd > 0 && (ALine[nameEnd - 1] == u' ' || ALine[nameEnd - 1] == u'\t')) --nameEnd;
    if (nameEnd == 0) return false;
    for (qsizetype i = 0; i < nameEnd; ++i) {
        const char16_t c = ALine[i].unicode();
        if (c <= 32 || c >= 127) return false;
    }
    return true;
}

// Whether a double quote of AText is still open at its end (a backslash escapes the character
// after it inside quotes).
bool EndsInsideQuotes(const QString& AText) {
    bool inQuote = false;
    for (qsizetype i = 0; i < AText.size(); ++i) {
        if (inQuote && AText[i] == u'\\') {
            ++i;
        } else if (AText[i] == u'"') {
            inQuote = !inQuote;
        }
    }
    return inQuote;
}

QStringView TrimLeftControls(const QString& ALine) {
    qsizetype i = 0;
    while (i < ALine.size() && ALine[i].unicode() <= 32) ++i;
    return QStringView(ALine).mid(i);
}

int HexValue(char16_t AChar) {
    if (AChar >= u'0' && AChar <= u'9') return AChar - u'0';
    if (AChar >= u'A' && AChar <= u'F') return AChar - u'A' + 10;
    if (AChar >= u'a' && AChar <= u'f') return AChar - u'a' + 10;
    return -1;
}

// The bytes of an RFC 2231 value: "%XX" is one byte, every other character stands for the byte
// of its code (header text is 8-bit text).
void AppendPercentDecoded(QStringView AValue, QByteArray& VBytes) {
    for (qsizetype i = 0; i < AValue.size(); ++i) {
        const char16_t c = AValue[i].unicode();
        if (c == u'%' && i + 2 < AValue.size() && HexValue(AValue[i + 1].unicode()) >= 0 &&
            HexValue(AValue[i + 2].unicode()) >= 0) {
            VBytes.append(static_cast<char>(HexValue(AValue[i + 1].unicode()) * 16 +
                                            HexValue(AValue[i + 2].unicode())));
            i += 2;
        } else {
            VBytes.append(static_cast<char>(c < 0x100 ? c : u'?'));
        }
    }
}

// An extended value "charset'language'data": the charset goes to VCharset and the rest is
// percent-decoded into VBytes. Without the two apostrophes the whole value is data.
void AppendExtendedValue(QStringView AValue, QString& VCharset, QByteArray& VBytes) {
    const qsizetype first = AValue.indexOf(u'\'');
    const qsizetype second = first < 0 ? -1 : AValue.indexOf(u'\'', first + 1);
    if (second < 0) {
        AppendPercentDecoded(AValue, VBytes);
        return;
    }
    VCharset = AValue.left(first).toString();
    AppendPercentDecoded(AValue.mid(second + 1), VBytes);
}

// The RFC 2231 value of parameter AName in AHeader: "AName*" on its own, else the sections
// "AName*0" / "AName*0*", "AName*1" / "AName*1*", ... joined in order up to the first missing
// number; sections with a trailing "*" are percent-encoded, the others are taken as they are.
// The charset comes from the first encoded piece. Empty when none of these is present.
QString ExtendedParamValue(const QString& AHeader, const QString& AName) {
    HeaderParams params;
    SplitHeaderParams(AHeader, params, QuoteMIME);
    struct Section {
        QString Value;
        bool Encoded;
    };
    std::optional<QString> single;
    std::map<qint64, Section> sections;
    const qsizetype prefix = AName.size() + 1;
    for (int i = 0; i < params.Count(); ++i) {
        const HeaderParam& param = params.Items(i);
        const QStringView name(param.Name);
        if (name.size() < prefix || name[AName.size()] != u'*' ||
            !SameTextAscii(name.left(AName.size()), AName)) {
            continue;
        }
        QStringView rest = name.mid(prefix);
        if (rest.isEmpty()) {
            if (!single) single = param.Value;
            continue;
        }
        const bool encoded = rest.endsWith(u'*');
        if (encoded) rest.chop(1);
        if (rest.isEmpty() || rest.size() > 9) continue;
        bool digits = true;
        for (QChar c : rest) digits = digits && c >= u'0' && c <= u'9';
        if (!digits) continue;
        sections.try_emplace(rest.toLongLong(), Section{param.Value, encoded});
    }

    QString charset;
    QByteArray bytes;
    if (single) {
        AppendExtendedValue(*single, charset, bytes);
    } else {
        bool first = true;
        for (qint64 n = 0;; ++n) {
            const auto it = sections.find(n);
            if (it == sections.end()) break;
            if (!it->second.Encoded) {
                for (QChar c : it->second.Value) {
                    bytes.append(static_cast<char>(c.unicode() < 0x100 ? c.unicode() : u'?'));
                }
            } else if (first) {
                AppendExtendedValue(it->second.Value, charset, bytes);
            } else {
                AppendPercentDecoded(it->second.Value, bytes);
            }
            first = false;
        }
    }
    if (bytes.isEmpty()) return QString();
    return TextEncodingForCharset(charset)->GetString(bytes);
}

// A begins with APrefix, ASCII case ignored.
bool StartsWithAscii(QByteArrayView A, QByteArrayView APrefix) {
    return A.size() >= APrefix.size() && SameBytesAscii(A.first(APrefix.size()), APrefix);
}

// The file name of a uuencode "begin" line ("begin", blanks, the octal mode, blanks, the name),
// cleaned like a part's file name; null when ALine is no begin line.
std::optional<QString> UuencodeBeginName(QByteArrayView ALine) {
    if (!StartsWithAscii(ALine, "begin ")) return std::nullopt;
    qsizetype i = 5;
    while (i < ALine.size() && ALine[i] == ' ') ++i;
    const qsizetype digits = i;
    while (i < ALine.size() && ALine[i] >= '0' && ALine[i] <= '7') ++i;
    if (i == digits || i == ALine.size() || ALine[i] != ' ') return std::nullopt;
    while (i < ALine.size() && ALine[i] == ' ') ++i;
    return TIdMessageDecoderMIME::RemoveInvalidCharsFromFilename(
        QString::fromLatin1(ALine.sliced(i)));
}

// A piece whose body is uuencoded carries a file, whatever type it declares; the transfer
// encoding of a multipart is ignored.
bool IsUuencodedPiece(const QString& AContentType, const QString& ATransferEncoding) {
    return IsUuencodeTransferEncoding(HeaderMainValue(ATransferEncoding)) &&
           !HasMediaType(AContentType, QStringLiteral("multipart"));
}

// Bytes of a part body are collected and passed to the destination in blocks of about this size,
// so the destination's own per-write work is done once per block, not once per line.
constexpr qsizetype kBodyBlockSize = 65536;

}  // namespace

bool IsUuencodeTransferEncoding(QStringView AEncoding) {
    return SameTextAscii(AEncoding, u"x-uuencode") || SameTextAscii(AEncoding, u"uuencode") ||
           SameTextAscii(AEncoding, u"x-uue");
}

TIdMessageDecoderMIME::TIdMessageDecoderMIME(TIdMessage* AOwner) : TIdMessageDecoder(AOwner) {
    if (AOwner == nullptr) return;
    FMIMEBoundary = AOwner->MIMEBoundary().Boundary();
    const QString& encoding = AOwner->ContentTransferEncoding();
    FBodyEncoded = !encoding.isEmpty() &&
                   !HasMediaType(AOwner->ContentType(), QStringLiteral("multipart")) &&
                   !MainValueIn(encoding, IdentityEncodings());
}

TIdMessageDecoderMIME::TIdMessageDecoderMIME(TIdMessage* AOwner, const QString& ALine)
    : TIdMessageDecoderMIME(AOwner) {
    FFirstLine = ALine;
    FProcessFirstLine = true;
}

void TIdMessageDecoderMIME::ReadHeader() {
    if (FBodyEncoded) {
        if (FOwner != nullptr) {
            CheckAndSetType(FOwner->ContentType(), FOwner->ContentDisposition());
            if (IsUuencodedPiece(FOwner->ContentType(), FOwner->ContentTransferEncoding())) {
                FPartType = mcptAttachment;
            }
        } else {
            CheckAndSetType(QString(), QString());
        }
        return;
    }
    for (;;) {
        bool msgEnd = false;
        const QString line = ReadLnRFC(msgEnd);
        if (msgEnd) {
            FPartType = mcptEOF;
            return;
        }
        if (line.isEmpty()) break;
        if (line[0] != u'\t' && line[0] != u' ' && !IsHeaderField(line)) {
            if (FHeaders.isEmpty() || !EndsInsideQuotes(FHeaders.last())) {
                // Senders that leave out the empty line put the body right after the header
                // fields (a base64 line after Content-Transfer-Encoding): the first line that is
                // neither a field nor a continuation ends the header block and is the body's
                // first.
                FFirstLine = line;
                FProcessFirstLine = true;
                break;
            }
            // A value whose quotes are still open goes on over a line folded without white
            // space (a long file name cut by its sender).
            QString& last = FHeaders.last();
            last.append(u' ');
            last.append(line);
            continue;
        }
        if (line[0] == u'\t' || line[0] == u' ') {
            const QStringView continuation = TrimLeftControls(line);
            if (FHeaders.isEmpty()) {
                FHeaders.append(ProperForm(continuation.toString()));
            } else {
                QString& last = FHeaders.last();
                last.append(u' ');
                last.append(continuation);
            }
        } else {
            FHeaders.append(ProperForm(line));
        }
    }

    const QString contentType = HeaderValue(u"Content-Type");
    if (HasMediaType(contentType, QStringLiteral("multipart")) && FOwner != nullptr) {
        const QString nested = HeaderParamValue(contentType, QStringLiteral("boundary"), QuoteMIME);
        // The part's index is the number of parts made so far: it is the next one added.
        const int index = FOwner->MessageParts().Count();
        // Without a boundary of its own the current one is repeated, so the inner parts are
        // still split at it.
        if (!nested.isEmpty()) FMIMEBoundary = nested;
        FOwner->MIMEBoundary().Push(FMIMEBoundary, index);
    }
    CheckAndSetType(contentType, HeaderValue(u"Content-Disposition"));
    if (IsUuencodedPiece(contentType, HeaderValue(u"Content-Transfer-Encoding"))) {
        FPartType = mcptAttachment;
    }
}

bool TIdMessageDecoderMIME::InDigest() const {
    if (FOwner == nullptr || FBodyEncoded) return false;
    static const QString kDigest = QStringLiteral("multipart/digest");
    const int parent = FOwner->MIMEBoundary().ParentPart();
    if (parent < 0) return HasMediaType(FOwner->ContentType(), kDigest);
    const TIdMessageParts& parts = FOwner->MessageParts();
    return parent < parts.Count() && HasMediaType(parts.Items(parent).ContentType(), kDigest);
}

void TIdMessageDecoderMIME::CheckAndSetType(const QString& AContentType,
                                            const QString& AContentDisposition) {
    FFilename = GetAttachmentFilename(AContentType, AContentDisposition);
    // A part without a content type is plain text (signed mail, the first part of hand-made
    // multiparts) unless it names a file; in a digest it is a message, as before.
    const bool textual =
        HasMediaType(AContentType, QStringLiteral("text")) ||
        HasMediaType(AContentType, QStringLiteral("multipart")) ||
        (FFilename.isEmpty() && HeaderMainValue(AContentType).isEmpty() && !InDigest());
    FPartType = textual && !MainValueIs(AContentDisposition, QStringLiteral("attachment"))
                    ? mcptText
                    : mcptAttachment;
}

QString TIdMessageDecoderMIME::GetAttachmentFilename(const QString& AContentType,
                                                     const QString& AContentDisposition) const {
    QString value = HeaderParamValue(AContentDisposition, QStringLiteral("filename"), QuoteMIME);
    if (value.isEmpty()) value = HeaderParamValue(AContentType, QStringLiteral("name"), QuoteMIME);
    if (!value.isEmpty()) return RemoveInvalidCharsFromFilename(DecodeEncodedWords(value));
    // Mail clients write non-ASCII names in the RFC 2231 forms only; the plain parameters above
    // keep precedence. The value is already text, so it is not searched for encoded words.
    value = ExtendedParamValue(AContentDisposition, QStringLiteral("filename"));
    if (value.isEmpty()) value = ExtendedParamValue(AContentType, QStringLiteral("name"));
    if (value.isEmpty()) return QString();
    return RemoveInvalidCharsFromFilename(value);
}

QString TIdMessageDecoderMIME::RemoveInvalidCharsFromFilename(const QString& AFilename) {
    const qsizetype slash = std::max(AFilename.lastIndexOf(u'/'), AFilename.lastIndexOf(u'\\'));
    QString result = slash >= 0 ? AFilename.mid(slash + 1) : AFilename;
    for (QChar& c : result) {
        switch (c.unicode()) {
            case u'\\':
            case u'/':
            case u':':
            case u'*':
            case u'?':
            case u'"':
            case u'<':
            case u'>':
            case u'|':
                c = u'_';
                break;
            default:
                break;
        }
    }
    return result;
}

std::unique_ptr<TIdMessageDecoder> TIdMessageDecoderMIME::ReadBody(QIODevice& ADestStream,
                                                                   bool& AMsgEnd) {
    AMsgEnd = false;
    QString contentType;
    QString encoding;
    if (FBodyEncoded) {
        if (FOwner != nullptr) {
            contentType = FOwner->ContentType();
            encoding = HeaderMainValue(FOwner->ContentTransferEncoding());
        }
    } else {
        contentType = HeaderValue(u"Content-Type");
        encoding = HeaderMainValue(HeaderValue(u"Content-Transfer-Encoding"));
    }
    if (encoding.isEmpty()) {
        if (HasMediaType(contentType, QStringLiteral("application/mac-binhex40"))) {
            encoding = QStringLiteral("binhex40");
        } else if (!HasMediaType(contentType, QStringLiteral("application/octet-stream"))) {
            encoding = QStringLiteral("7bit");
        }
    } else if (HasMediaType(contentType, QStringLiteral("multipart")) &&
               !MainValueIn(encoding, IdentityEncodings())) {
        encoding.clear();
    }

    enum class Transfer { None, Base64, QuotedPrintable, BinHex, Uuencode };
    Transfer transfer = Transfer::None;
    std::unique_ptr<TIdDecoder> decoder;
    if (SameTextAscii(encoding, QStringLiteral("base64"))) {
        transfer = Transfer::Base64;
        decoder = std::make_unique<TIdDecoderMIMELineByLine>();
    } else if (SameTextAscii(encoding, QStringLiteral("quoted-printable"))) {
        transfer = Transfer::QuotedPrintable;
        if (!FKeepQuotedPrintable) decoder = std::make_unique<TIdDecoderQuotedPrintable>();
    } else if (SameTextAscii(encoding, QStringLiteral("binhex40"))) {
        transfer = Transfer::BinHex;
        decoder = std::make_unique<TIdDecoderBinHex4>();
    } else if (IsUuencodeTransferEncoding(encoding)) {
        transfer = Transfer::Uuencode;
        decoder = std::make_unique<TIdDecoderUUE>();
    }
    // Decoded and copied bytes collect here and go to ADestStream in blocks.
    QByteArray pending;
    pending.reserve(kBodyBlockSize + 4096);
    auto flush = [&pending, &ADestStream] {
        if (!pending.isEmpty() && ADestStream.write(pending) != pending.size()) {
            pending.clear();
            throw DecoderWriteError();
        }
        pending.resize(0);
    };
    if (decoder) decoder->DecodeBeginToBuffer(&pending);
    // Text mode (LF ends a line, a CR before it is dropped) for the encodings that are text;
    // binary mode (only CR LF ends a line, a lone LF is content) for everything else.
    const bool textMode = transfer == Transfer::Base64 || transfer == Transfer::QuotedPrintable ||
                          transfer == Transfer::Uuencode ||
                          SameTextAscii(encoding, QStringLiteral("7bit"));
    static const QByteArray kCRLF("\r\n");
    const QByteArray terminator = textMode ? QByteArray() : kCRLF;

    const bool bounded = !FMIMEBoundary.isEmpty();
    QByteArray opening;
    QByteArray closing;
    if (bounded) {
        opening = "--" + FMIMEBoundary.toLatin1();
        closing = opening + "--";
    }

    auto write = [&pending](const char* AData, qsizetype ALength) {
        AppendBytes(pending, AData, ALength);
    };

    FBodyKeptQuotedPrintable = transfer == Transfer::QuotedPrintable && !decoder;
    std::unique_ptr<TIdMessageDecoder> next;
    QByteArray binHexData;
    QByteArray scratch;  // a quoted-printable line with its CR LF; its capacity is reused
    // A uuencoded body: the lines before its "begin" line are kept aside and written as they
    // stand if none comes; the data lines run up to the "end" line, and what follows is dropped.
    enum class Uue { BeforeBegin, Data, AfterEnd };
    Uue uue = Uue::BeforeBegin;
    QByteArray beforeBegin;
    bool firstLine = true;
    QByteArray firstLineBytes;
    for (;;) {
        // A view into the line source's buffer: used before the next read.
        QByteArrayView line;
        if (FProcessFirstLine) {
            // The factory read this line with the body reader's own rules, so it is content as
            // it stands ("." and ".." lines included).
            firstLineBytes = FFirstLine.toLatin1();
            line = firstLineBytes;
            FFirstLine.clear();
            FProcessFirstLine = false;
        } else {
            line = ReadLnRFCView(AMsgEnd, terminator);
            if (AMsgEnd) break;
        }
        if (bounded && line.size() >= opening.size() && line[0] == '-' && line[1] == '-') {
            if (SameBytesAscii(line, opening)) {
                next = std::make_unique<TIdMessageDecoderMIME>(FOwner);
                next->SetSourceStream(FSourceStream);
                break;
            }
            if (SameBytesAscii(line, closing)) {
                if (FOwner != nullptr) FOwner->MIMEBoundary().Pop();
                break;
            }
        }
        switch (transfer) {
            case Transfer::Base64:
                if (!line.isEmpty()) decoder->Decode(line);
                break;
            case Transfer::QuotedPrintable:
                if (FBodyKeptQuotedPrintable) {
                    write(line.constData(), line.size());
                    write("\r\n", 2);
                    break;
                }
                scratch.resize(line.size() + 2);
                std::memcpy(scratch.data(), line.constData(), static_cast<size_t>(line.size()));
                scratch[line.size()] = '\r';
                scratch[line.size() + 1] = '\n';
                decoder->Decode(QByteArrayView(scratch));
                break;
            case Transfer::BinHex:
                binHexData.append(line);
                break;
            case Transfer::Uuencode:
                if (uue == Uue::Data) {
                    if (TIdMessageDecoderUUE::IsEndLine(line)) {
                        uue = Uue::AfterEnd;
                    } else if (!TrimControlBytes(line).isEmpty()) {
                        decoder->Decode(line);
                    }
                } else if (uue == Uue::BeforeBegin) {
                    if (const std::optional<QString> name = UuencodeBeginName(line)) {
                        // The begin line names the file when the part's header does not.
                        if (FFilename.isEmpty()) FFilename = *name;
                        uue = Uue::Data;
                        beforeBegin.clear();
                    } else {
                        beforeBegin.append(line);
                        beforeBegin.append("\r\n");
                    }
                }
                break;
            case Transfer::None:
                if (textMode) {
                    write(line.constData(), line.size());
                    write("\r\n", 2);
                } else {
                    if (!firstLine) write("\r\n", 2);
                    write(line.constData(), line.size());
                }
                break;
        }
        firstLine = false;
        if (pending.size() >= kBodyBlockSize) flush();
    }
    if (decoder) {
        if (transfer == Transfer::BinHex) decoder->Decode(QByteArrayView(binHexData));
        decoder->DecodeEnd();
    }
    if (transfer == Transfer::Uuencode && uue == Uue::BeforeBegin) pending.append(beforeBegin);
    flush();
    return next;
}

QByteArray DecodeQuotedPrintableLines(QByteArrayView ALines) {
    QByteArray decoded;
    TIdDecoderQuotedPrintable decoder;
    decoder.DecodeBeginToBuffer(&decoded);
    qsizetype start = 0;
    while (start < ALines.size()) {
        // Every line ends in CR LF and holds no LF of its own: each LF closes one line.
        const qsizetype lf = ALines.indexOf('\n', start);
        const qsizetype end = lf < 0 ? ALines.size() : lf + 1;
        decoder.Decode(ALines.sliced(start, end - start));
        start = end;
    }
    decoder.DecodeEnd();
    return decoded;
}

std::unique_ptr<TIdMessageDecoder> TIdMessageDecoderInfoMIME::CheckForStart(
    TIdMessage& ASender, const QString& ALine) const {
    const QString boundary = ASender.MIMEBoundary().Boundary();
    if (!boundary.isEmpty() && ALine.startsWith(u"--")) {
        const QStringView rest = QStringView(ALine).mid(2);
        if (SameTextAscii(rest, boundary)) {
            return std::make_unique<TIdMessageDecoderMIME>(&ASender);
        }
        if (rest.size() == boundary.size() + 2 && rest.endsWith(u"--") &&
            SameTextAscii(rest.left(boundary.size()), boundary)) {
            ASender.MIMEBoundary().Pop();
            return std::make_unique<TIdMessageDecoderMIMEIgnore>(&ASender);
        }
    }
    const QString& transfer = ASender.ContentTransferEncoding();
    if (transfer.isEmpty()) return nullptr;
    if (HasMediaType(ASender.ContentType(), QStringLiteral("multipart")) &&
        !MainValueIn(transfer, IdentityEncodings())) {
        return nullptr;
    }
    const QString encoding = HeaderMainValue(transfer);
    if (SameTextAscii(encoding, QStringLiteral("base64")) ||
        SameTextAscii(encoding, QStringLiteral("quoted-printable"))) {
        return std::make_unique<TIdMessageDecoderMIME>(&ASender, ALine);
    }
    return nullptr;
}

void TIdMessageDecoderMIMEIgnore::ReadHeader() { FPartType = mcptIgnore; }

std::unique_ptr<TIdMessageDecoder> TIdMessageDecoderMIMEIgnore::ReadBody(QIODevice&,
                                                                         bool& AMsgEnd) {
    AMsgEnd = false;
    return nullptr;
}

std::unique_ptr<TIdMessageDecoderInfo> NewMessageDecoderInfoMIME() {
    return std::make_unique<TIdMessageDecoderInfoMIME>();
}

}  // namespace korvane::mime
