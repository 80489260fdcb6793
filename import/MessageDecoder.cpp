#include "import/MessageDecoder.h"

#include <sys/stat.h>

#include <QBuffer>
#include <QFile>
#include <QSet>
#include <cstdio>

#include "common/Exception.h"
#include "import/AttachmentNames.h"
#include "mime/IdAttachment.h"
#include "mime/IdAttachmentFile.h"

namespace korvane::importer {

namespace {

// The mode a newly created file gets: everything the umask lets through of read and write for all.
mode_t NewFileMode() {
    static const mode_t mode = [] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

// Saves an attachment to AFileName. The decoder keeps a decoded attachment in a temporary file of
// its own; when that file is on the same file system it is moved into place instead of copied (the
// part is freed at the next load anyway), given the mode a copy would have had. Otherwise, and
// whenever the move fails, the attachment copies itself.
void SaveAttachment(mime::TIdAttachment& AAttachment, const QString& AFileName) {
    auto* file = dynamic_cast<mime::TIdAttachmentFile*>(&AAttachment);
    if (file != nullptr && file->FileIsTempFile() && !file->AttachmentBlocked() &&
        !file->StoredPathName().isEmpty()) {
        const QByteArray from = QFile::encodeName(file->StoredPathName());
        const QByteArray to = QFile::encodeName(AFileName);
        if (std::rename(from.constData(), to.constData()) == 0) {
            // The file now belongs to the attachment's name: the part must not delete it.
            file->SetFileIsTempFile(false);
            ::chmod(to.constData(), NewFileMode());
            return;
        }
    }
    AAttachment.SaveToFile(AFileName);
}

}  // namespace

QString ErrorMessage(const std::exception& AError) {
    if (const auto* own = dynamic_cast<const korvane::Exception*>(&AError)) return own->Message();
    return QString::fromUtf8(AError.what());
}

SavedAttachments SaveAttachments(mime::TIdMessage& AMsg, int AMessage,
                                 const store::ProgramFolder& AFolder) {
    SavedAttachments saved;
    QSet<QString> used;
    mime::TIdMessageParts& parts = AMsg.MessageParts();
    try {
        for (int i = 0; i < parts.Count(); ++i) {
            auto* attachment = dynamic_cast<mime::TIdAttachment*>(&parts.Items(i));
            if (attachment == nullptr) continue;
            const QString stored = StoredAttachmentName(attachment->FileName(), AMessage, used);
            used.insert(stored);
            SaveAttachment(*attachment, AFolder.AttachmentFile(AMessage, stored));
            saved.StoredNames.append(stored);
        }
    } catch (const std::exception& error) {
        saved.Error = ErrorMessage(error);
    }
    return saved;
}

MessageDecoder::MessageDecoder(const store::ProgramFolder& AFolder)
    : FFolder(AFolder), FMessage(std::make_unique<mime::TIdMessage>()) {}

MessageDecoder::~MessageDecoder() = default;

DecodedMessage MessageDecoder::Decode(const MessageJob& AJob) {
    DecodedMessage result;
    result.Number = AJob.Number;
    result.Empty = AJob.Empty;
    result.SizeBytes = AJob.Bytes.size();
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
