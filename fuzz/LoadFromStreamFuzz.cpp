// Feeds arbitrary bytes to TIdMessage::LoadFromStream and reads back everything the decoded
// message offers. Loading may fail only with a decoder exception; anything else (a crash, a
// sanitizer report, a hang, another exception) is a finding.
#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

#include "mime/IdAttachment.h"
#include "mime/IdMessage.h"
#include "mime/IdText.h"

using namespace korvane::mime;

namespace {

// Attachments of every run go to one folder of their own, removed when the process ends.
const QString& FuzzTempFolder() {
    static QTemporaryDir folder;
    static const QString path = folder.path();
    return path;
}

void ReadEverything(const TIdMessage& AMsg) {
    qsizetype total = AMsg.Subject().size() + AMsg.Body().join(QString()).size();
    const TIdMessageParts& parts = AMsg.MessageParts();
    for (int i = 0; i < parts.Count(); ++i) {
        TIdMessagePart& part = parts.Items(i);
        if (part.ParentPart() < -1 || part.ParentPart() >= i) __builtin_trap();
        total += part.ContentType().size() + part.FileName().size() + part.CharSet().size() +
                 part.ContentTransfer().size() + part.ContentDisposition().size() +
                 part.ExtraHeaders().Text().size();
        if (auto* text = dynamic_cast<TIdText*>(&part)) total += text->Body().size();
        if (auto* attachment = dynamic_cast<TIdAttachment*>(&part)) {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            attachment->SaveToStream(buffer);
            total += bytes.size();
        }
    }
    if (total < 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    QByteArray data(reinterpret_cast<const char*>(AData), static_cast<qsizetype>(ASize));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    TIdMessage msg;
    msg.SetAttachmentTempDirectory(FuzzTempFolder());
    try {
        msg.LoadFromStream(buffer);
    } catch (const EIdException&) {
        // Defined failures: BinHex without colons, an unknown uuencode scheme and the like.
    }
    ReadEverything(msg);
    return 0;
}
