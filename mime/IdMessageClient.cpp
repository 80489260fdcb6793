#include "mime/IdMessageClient.h"

#include <QBuffer>
#include <QStringList>
#include <memory>

#include "mime/IdAttachmentFile.h"
#include "mime/IdCharsets.h"
#include "mime/IdHeaderList.h"
#include "mime/IdIOHandler.h"
#include "mime/IdMessage.h"
#include "mime/IdMessageCoder.h"
#include "mime/IdMessageCoderMIME.h"
#include "mime/IdMessageCoderUUE.h"
#include "mime/IdText.h"

namespace korvane::mime {

namespace {

// Points the client at a line source for one scope and back to none when it ends, also when it
// ends with an exception.
class IOHandlerScope {
public:
    IOHandlerScope(TIdMessageClient& AClient, TIdIOHandler& AHandler) : FClient(AClient) {
        FClient.SetIOHandler(&AHandler);
    }
    ~IOHandlerScope() { FClient.SetIOHandler(nullptr); }
    IOHandlerScope(const IOHandlerScope&) = delete;
    IOHandlerScope& operator=(const IOHandlerScope&) = delete;

private:
    TIdMessageClient& FClient;
};

const QStringList& IdentityEncodings() {
    static const QStringList list{QStringLiteral("7bit"), QStringLiteral("8bit"),
                                  QStringLiteral("binary")};
    return list;
}

// Reads the body of one message from the line source into the message: the choice between the
// line loop and the single-part path, and the turning of each decoded piece into a text part, an
// attachment or the message's own body.
class BodyReader {
public:
    BodyReader(TIdMessage& AMsg, TIdIOHandler& AHandler, const QString& ADelim)
        : FMsg(AMsg), FHandler(AHandler), FDelim(ADelim) {}

    void Run() {
        if (FMsg.NoDecode()) {
            CaptureRawBody();
            return;
        }
        const QString declared = HeaderMainValue(FMsg.ContentTransferEncoding());
        const QString& contentType = FMsg.ContentType();
        const bool mime = FMsg.Encoding() == meMIME;
        QString encoding = declared;
        if (encoding.isEmpty()) {
            if (HasMediaType(contentType, QStringLiteral("application/mac-binhex40"))) {
                encoding = QStringLiteral("binhex40");
            } else if (mime && FMsg.MIMEBoundary().Count() > 0) {
                encoding = QStringLiteral("7bit");
            }
        } else if (HasMediaType(contentType, QStringLiteral("multipart")) &&
                   !MainValueIn(encoding, IdentityEncodings())) {
            encoding.clear();
        }
        // A piece in an encoding that holds a file (BinHex, uuencode) is an attachment whatever
        // its type. Any other value that names no decoder ("7-bit", "8bits", "plain", a content
        // type written by mistake) is read as it stands, like 7bit, 8bit and binary: a text
        // piece stays text.
        const bool fileEncoding =
            SameTextAscii(encoding, u"binhex40") || IsUuencodeTransferEncoding(encoding);

        static const QStringList kWholeBody{QStringLiteral("base64"),
                                            QStringLiteral("quoted-printable")};
        const bool lineLoop =
            (mime && FMsg.MIMEBoundary().Count() > 0 && !fileEncoding) ||
            (FMsg.Encoding() == mePlainText && !MainValueIn(declared, kWholeBody));
        if (lineLoop) {
            ReadLines();
        } else {
            ReadSinglePart(fileEncoding);
        }
    }

private:
    // The body as it stands, decoded with the message's charset; no part is made.
    void CaptureRawBody() {
        QByteArray raw;
        bool msgEnd = false;
        for (;;) {
            const QByteArray line = FHandler.ReadLnRFCBytes(msgEnd, "\n", FDelim.toLatin1());
            if (msgEnd) break;
            raw.append(line);
            raw.append("\r\n");
        }
        QBuffer buffer(&raw);
        buffer.open(QIODevice::ReadOnly);
        LoadStringsFromStreamAsCharset(buffer, FMsg.Body(), FMsg.CharSet());
    }

    // Every line goes to Body unless a registered factory claims it; a claimed line hands the
    // reading over to decoders until one returns no successor.
    void ReadLines() {
        const IIdTextEncodingPtr charset = TextEncodingForCharset(FMsg.CharSet());
        const QByteArray delim = FDelim.toLatin1();
        static const QByteArray kLF("\n");
        QStringList& body = FMsg.Body();
        while (!FMsgEnd) {
            const QByteArrayView bytes = FHandler.ReadLnRFCView(FMsgEnd, kLF, delim);
            if (FMsgEnd) break;
            FDecoder = TIdMessageDecoderList::CheckForStart(FMsg, QString::fromLatin1(bytes));
            if (!FDecoder) {
                body.append(charset->GetString(bytes.constData(), bytes.size()));
                continue;
            }
            DropLastEmptyLine(body);
            while (FDecoder) {
                FDecoder->SetSourceStream(&FHandler);
                const int outerParent = FMsg.MIMEBoundary().ParentPart();
                FDecoder->ReadHeader();
                switch (FDecoder->PartType()) {
                    case mcptText:
                        ReadTextPart(false, outerParent);
                        break;
                    case mcptAttachment:
                        ReadAttachmentPart(outerParent);
                        break;
                    case mcptIgnore:
                        FDecoder.reset();
                        break;
                    case mcptEOF:
                        FDecoder.reset();
                        FMsgEnd = true;
                        break;
                }
            }
        }
        DropLastEmptyLine(body);
    }

    // The body as one piece described by the message's own header fields. AFileEncoding: its
    // transfer encoding holds a file, so even a text piece becomes an attachment.
    void ReadSinglePart(bool AFileEncoding) {
        FMsg.SetIsMsgSinglePartMime(true);
        auto decoder = std::make_unique<TIdMessageDecoderMIME>(&FMsg);
        decoder->SetSourceStream(&FHandler);
        decoder->SetBodyEncoded(true);
        FDecoder = std::move(decoder);
        const int outerParent = FMsg.MIMEBoundary().ParentPart();
        FDecoder->ReadHeader();
        switch (FDecoder->PartType()) {
            case mcptText:
                if (AFileEncoding) {
                    ReadAttachmentPart(outerParent);
                } else {
                    ReadTextPart(true, outerParent);
                }
                break;
            case mcptAttachment:
                ReadAttachmentPart(outerParent);
                break;
            case mcptIgnore:
            case mcptEOF:
                break;
        }
        // One piece only: whatever follows a boundary that ended it is not read.
        FDecoder.reset();
    }

    // A header field of the piece being read: the message's own fields on the single-part path,
    // the decoder's otherwise.
    QString PartHeaderValue(QStringView AName) const {
        if (FMsg.IsMsgSinglePartMime()) return FMsg.Headers().GetValue(AName);
        return FDecoder ? FDecoder->HeaderValue(AName) : QString();
    }

    // The content fields common to text parts and attachments, the other header fields, the file
    // name and the parent number. AParent is the parent taken after the piece's header was read
    // (AOuterParent before): a multipart piece pushed its own boundary by then.
    void FillPart(TIdMessagePart& APart, int AParent, int AOuterParent) {
        if (!FMsg.IsMsgSinglePartMime()) {
            for (const QString& entry : FDecoder->Headers()) {
                const qsizetype eq = entry.indexOf(u'=');
                if (eq <= 0) continue;
                const QString name = entry.left(eq);
                if (APart.Headers().IndexOfName(name) < 0) {
                    APart.ExtraHeaders().AddValue(name, entry.mid(eq + 1));
                }
            }
        }
        APart.SetFileName(FDecoder->Filename());
        // A piece whose header pushed a boundary is a multipart part even when its stored
        // ContentType no longer reads as one (a mangled value): taking AParent would make the
        // part its own parent.
        if (HasMediaType(APart.ContentType(), QStringLiteral("multipart")) ||
            AParent != AOuterParent) {
            APart.SetParentPart(AOuterParent);
            const QString transfer = APart.ContentTransfer();
            if (!transfer.isEmpty() && !MainValueIn(transfer, IdentityEncodings())) {
                APart.SetContentTransfer(QString());
            }
        } else {
            APart.SetParentPart(AParent);
        }
    }

    void ReadTextPart(bool AUseBodyAsTarget, int AOuterParent) {
        const int parent = FMsg.MIMEBoundary().ParentPart();
        QByteArray content;
        QBuffer stream(&content);
        stream.open(QIODevice::ReadWrite);
        // A text part's quoted-printable lines are kept as they stand and decoded only when its
        // lines are asked for (the message's own body is decoded at once).
        auto* mime = dynamic_cast<TIdMessageDecoderMIME*>(FDecoder.get());
        if (mime != nullptr) mime->SetKeepQuotedPrintable(!AUseBodyAsTarget);
        std::unique_ptr<TIdMessageDecoder> next = FDecoder->ReadBody(stream, FMsgEnd);
        const bool keptQuotedPrintable = mime != nullptr && mime->BodyKeptQuotedPrintable();
        stream.seek(0);
        if (AUseBodyAsTarget) {
            LoadStringsFromStreamAsCharset(stream, FMsg.Body(), FMsg.CharSet());
        } else {
            TIdText& text = FMsg.MessageParts().Add<TIdText>();
            try {
                const QString contentType = PartHeaderValue(u"Content-Type");
                // The stream holds nothing but the part's decoded bytes: they become the body.
                stream.close();
                text.SetBodyBytes(std::move(content),
                                  TextEncodingForContentType(contentType, QuoteMIME), true,
                                  keptQuotedPrintable);
                text.SetContentType(text.ResolveContentType(contentType));
                text.SetCharSet(TIdMessagePart::GetCharSet(contentType));
                text.SetContentTransfer(PartHeaderValue(u"Content-Transfer-Encoding"));
                text.SetContentID(PartHeaderValue(u"Content-ID"));
                text.SetContentLocation(PartHeaderValue(u"Content-Location"));
                text.SetContentDescription(PartHeaderValue(u"Content-Description"));
                text.SetContentDisposition(PartHeaderValue(u"Content-Disposition"));
                FillPart(text, parent, AOuterParent);
            } catch (...) {
                FMsg.MessageParts().Remove(&text);
                throw;
            }
        }
        FDecoder = std::move(next);
    }

    void ReadAttachmentPart(int AOuterParent) {
        const int parent = FMsg.MIMEBoundary().ParentPart();
        TIdAttachment* attachment = nullptr;
        FMsg.DoCreateAttachment(FDecoder->Headers(), attachment);
        if (attachment == nullptr) attachment = &FMsg.MessageParts().Add<TIdAttachmentFile>();
        std::unique_ptr<TIdMessageDecoder> next;
        try {
            QIODevice& stream = attachment->PrepareTempStream();
            try {
                next = FDecoder->ReadBody(stream, FMsgEnd);
            } catch (...) {
                // The file is closed in any case; the decoding error is the one reported.
                try {
                    attachment->FinishTempStream();
                } catch (...) {
                }
                throw;
            }
            attachment->FinishTempStream();

            const QString contentType = PartHeaderValue(u"Content-Type");
            attachment->SetContentType(attachment->ResolveContentType(contentType));
            attachment->SetCharSet(TIdMessagePart::GetCharSet(contentType));
            if (const auto* uue = dynamic_cast<const TIdMessageDecoderUUE*>(FDecoder.get())) {
                attachment->SetContentTransfer(uue->CodingType());
            } else if (HasMediaType(attachment->ContentType(),
                                    QStringLiteral("application/mac-binhex40"))) {
                attachment->SetContentTransfer(QStringLiteral("binhex40"));
            } else {
                attachment->SetContentTransfer(PartHeaderValue(u"Content-Transfer-Encoding"));
            }
            attachment->SetContentDisposition(PartHeaderValue(u"Content-Disposition"));
            attachment->SetContentID(PartHeaderValue(u"Content-ID"));
            attachment->SetContentLocation(PartHeaderValue(u"Content-Location"));
            attachment->SetContentDescription(PartHeaderValue(u"Content-Description"));
            FillPart(*attachment, parent, AOuterParent);
        } catch (...) {
            next.reset();
            FMsg.MessageParts().Remove(attachment);
            throw;
        }
        FDecoder = std::move(next);
    }

    TIdMessage& FMsg;
    TIdIOHandler& FHandler;
    const QString& FDelim;
    bool FMsgEnd = false;
    // The decoder in hand; at most one is alive, and it is freed when reading ends, also by an
    // exception.
    std::unique_ptr<TIdMessageDecoder> FDecoder;
};

}  // namespace

void OpenFileForReading(QFile& AFile) {
    if (!AFile.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        throw FileOpenError(
            QString::fromUtf16(kCannotOpenFile).arg(AFile.fileName(), AFile.errorString()));
    }
}

void TIdMessageClient::ProcessMessage(TIdMessage& AMsg, QIODevice& AStream, bool AHeaderOnly) {
    TIdIOHandlerStreamMsg handler(&AStream);
    handler.SetMaxLineLength(kIdMaxLineLength);
    IOHandlerScope scope(*this, handler);
    handler.Open();
    ProcessMessage(AMsg, AHeaderOnly);
}

void TIdMessageClient::ProcessMessage(TIdMessage& AMsg, const QString& AFilename,
                                      bool AHeaderOnly) {
    QFile file(AFilename);
    OpenFileForReading(file);
    ProcessMessage(AMsg, file, AHeaderOnly);
}

void TIdMessageClient::ProcessMessage(TIdMessage& AMsg, bool AHeaderOnly) {
    if (FIOHandler == nullptr) return;
    const QString last = ReadHeaderBlock(AMsg, QString());
    // An empty last line is the blank line that ends the header block; "." means the data ended
    // inside the header block and there is no body.
    if (last.isEmpty() && !AHeaderOnly) ReadBodyBlock(AMsg, QStringLiteral("."));
}

QString TIdMessageClient::ReadHeaderBlock(TIdMessage& AMsg, const QString& AAltTerm) {
    static const QString kLF = QStringLiteral("\n");
    static const QString kDelim = QStringLiteral(".");
    QString line;
    bool msgEnd = false;
    for (;;) {
        line = FIOHandler->ReadLnRFC(msgEnd, kLF, kDelim);
        // The end of the data ends the block whatever AAltTerm is: no line follows it.
        if (msgEnd) break;
        if (line == AAltTerm) break;
        if (!line.isEmpty()) AMsg.Headers().Add(line);
    }
    AMsg.ProcessHeaders();
    return line;
}

void TIdMessageClient::ReadBodyBlock(TIdMessage& AMsg, const QString& ADelim) {
    BodyReader reader(AMsg, *FIOHandler, ADelim);
    reader.Run();
}

}  // namespace korvane::mime
