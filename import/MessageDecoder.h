// Decoding one collected message for the import: the message object loaded from the message
// file's bytes, the fields of its row, and its attachments saved under their stored names.
//
// This is the part of a registration that touches no table and no window, so it can run on a
// thread of its own (import/DecodePipeline.h); the import applies the result (rows, panels, error
// reports) in message order on the thread that runs it.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "mime/IdMessage.h"
#include "store/ProgramFolder.h"

namespace korvane::importer {

// An attachment could not be saved: "%1" is the name of the file it was to be saved as
// ("A_<n>_<stored name>"), "%2" why.
inline constexpr char16_t kCannotSaveAttachment[] = u"Cannot save attachment \"%1\". %2";
// Why an attachment whose decoded content vanished (removed by another program) is not saved.
inline constexpr char16_t kAttachmentContentGone[] =
    u"Its decoded content was removed before it could be saved";

// The attachments one message's walk saved, in part order, and the error that ended the walk.
struct SavedAttachments {
    QStringList StoredNames;
    std::optional<QString> Error;
};

// Saves every attachment part of AMsg (loaded for message AMessage) to its file in AFolder's
// "Attachments" folder. The first failure ends the walk; what was saved before it stays.
SavedAttachments SaveAttachments(mime::TIdMessage& AMsg, int AMessage,
                                 const store::ProgramFolder& AFolder);

// One collected message, as handed to the decoder: its number, whether it has no line at all,
// and its message file's bytes.
struct MessageJob {
    int Number = 0;
    bool Empty = false;
    QByteArray Bytes;
    // The bytes the message took in the mailbox, for the progress.
    qint64 MailboxBytes = 0;
};

// What decoding a message produced.
struct DecodedMessage {
    int Number = 0;
    // The message's lines were none: only its number and its empty file.
    bool Empty = false;
    // Loading the message failed: it gets no row ("Erro3").
    std::optional<QString> LoadError;
    // The row's fields, read from the loaded message.
    QString From;
    QString Subject;
    QString Recipients;
    double Date = 0;
    qint64 SizeBytes = 0;
    qint64 MailboxBytes = 0;  // the job's
    SavedAttachments Attachments;
    // The job's bytes, handed back so that their buffer can be reused.
    QByteArray Bytes;
};

// Decodes messages one after another into a message object of its own, reused for every message
// (each load empties it first, deleting the temporary files of the message before).
class MessageDecoder {
public:
    // AFolder must outlive the decoder. Decoded attachments wait in ATempFolder until they are
    // saved (the system's temporary folder when empty).
    explicit MessageDecoder(const store::ProgramFolder& AFolder,
                            const QString& ATempFolder = QString());
    ~MessageDecoder();
    MessageDecoder(const MessageDecoder&) = delete;
    MessageDecoder& operator=(const MessageDecoder&) = delete;

    DecodedMessage Decode(const MessageJob& AJob);
    void SetTempFolder(const QString& ATempFolder);
    mime::TIdMessage& Message() { return *FMessage; }

private:
    const store::ProgramFolder& FFolder;
    std::unique_ptr<mime::TIdMessage> FMessage;
};

// The text of an exception as it is shown to the user.
QString ErrorMessage(const std::exception& AError);

}  // namespace korvane::importer
