#include "import/MessageDecoder.h"

#include <QBuffer>
#include <QFile>
#include <QSet>
#include <cstdio>

#include "common/Exception.h"
#include "common/NewFile.h"
#include "import/AttachmentNames.h"
#include "mime/IdAttachment.h"
#include "mime/IdAttachmentFile.h"

namespace korvane::importer {

namespace {

// Saves an attachment to AFileName, raising its own failure text. The decoder keeps a decoded
// attachment in a temporary file of its own, private to the user; on the same file system it is
// moved into place instead of copied (the part is freed at the next load anyway). A rename replaces
// whatever is at AFileName, a planted link included, and never follows it. Otherwise, and whenever
// the move fails, the content is copied into a new file that is renamed into place.
void SaveAttachment(mime::TIdAttachment& AAttachment, const QString& AFileName) {
    auto* file = dynamic_cast<mime::TIdAttachmentFile*>(&AAttachment);
    if (file == nullptr) {
        AAttachment.SaveToFile(AFileName);
        return;
    }
    if (!file->WriteError().isEmpty()) throw korvane::Exception(file->WriteError());
    if (file->AttachmentBlocked() || file->StoredPathName().isEmpty()) {
        throw korvane::Exception(QString::fromUtf16(kAttachmentContentGone));
    }
    if (file->FileIsTempFile()) {
        const QByteArray from = QFile::encodeName(file->StoredPathName());
        const QByteArray to = QFile::encodeName(AFileName);
        if (!AFileName.contains(QChar(0)) && std::rename(from.constData(), to.constData()) == 0) {
            // The file now belongs to the attachment's name: the part must not delete it.
            file->SetFileIsTempFile(false);
            return;
        }
    }
    try {
        CopyToNewFile(file->StoredPathName(), AFileName);
    } catch (const FileWriteFailure& error) {
        throw korvane::Exception(error.Reason());
    }
}

}  // namespace

QString ErrorMessage(const std::exception& AError) {
    if (const auto* own = dynamic_cast<const korvane::Exception*>(&AError)) return own->Message();
    return QString::fromUtf8(AError.what());
}

SavedAttachments SaveAttachments(mime::TIdMessage& AMsg, int AMessage,
                                 const store::ProgramFolder& AFolder) {
    SavedAttachments saved;
    AttachmentNamer namer(AMessage);
    mime::TIdMessageParts& parts = AMsg.MessageParts();
    try {
        for (int i = 0; i < parts.Count(); ++i) {
            auto* attachment = dynamic_cast<mime::TIdAttachment*>(&parts.Items(i));
            if (attachment == nullptr) continue;
            const QString stored = namer.Next(attachment->FileName());
            try {
                SaveAttachment(*attachment, AFolder.AttachmentFile(AMessage, stored));
            } catch (const std::exception& error) {
                saved.Error =
                    QString::fromUtf16(kCannotSaveAttachment)
                        .arg(QStringLiteral("A_%1_").arg(AMessage) + stored, ErrorMessage(error));
                return saved;
            }
            saved.StoredNames.append(stored);
        }
    } catch (const std::exception& error) {
        saved.Error = ErrorMessage(error);
    }
    return saved;
}

MessageDecoder::MessageDecoder(const store::ProgramFolder& AFolder, const QString& ATempFolder)
    : FFolder(AFolder), FMessage(std::make_unique<mime::TIdMessage>()) {
    SetTempFolder(ATempFolder);
}

void MessageDecoder::SetTempFolder(const QString& ATempFolder) {
    FMessage->SetAttachmentTempDirectory(ATempFolder);
}

MessageDecoder::~MessageDecoder() = default;

DecodedMessage MessageDecoder::Decode(const MessageJob& AJob) {
    DecodedMessage result;
    result.Number = AJob.Number;
    result.Empty = AJob.Empty;
    result.SizeBytes = AJob.Bytes.size();
    result.MailboxBytes = AJob.MailboxBytes;
    mime::TIdMessage& msg = *FMessage;
    try {
        QBuffer buffer;
        buffer.setData(AJob.Bytes);
        buffer.open(QIODevice::ReadOnly);
        msg.LoadFromStream(buffer, false);
        if (AJob.Empty) return result;
        result.From = msg.From().Address();
        result.Subject = msg.Subject();
        result.Recipients = msg.Recipients().EMailAddresses();
        result.Date = msg.Date();
    } catch (const std::exception& error) {
        result.LoadError = ErrorMessage(error);
        return result;
    }
    result.Attachments = SaveAttachments(msg, AJob.Number, FFolder);
    return result;
}

}  // namespace korvane::importer
