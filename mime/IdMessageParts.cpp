/*
 * Implements message parts and the collection that owns them. Each part keeps its content fields
 * in its Headers list under fixed field names. The Content-Type and Content-Disposition setters
 * strip the charset, name and filename parameters into the part's own fields before storing the
 * rest of the value. A part reaches its message through its collection, and ResolveContentType
 * uses that link to derive a missing type from the owner's encoding and the parent part. The
 * collection holds its parts as unique pointers in file order, so removing a part destroys it.
 */
#include "mime/IdMessageParts.h"

#include "mime/IdCoderHeader.h"
#include "mime/IdMessage.h"

namespace korvane::mime {

namespace {

const QString kContentType = QStringLiteral("Content-Type");
const QString kContentTransfer = QStringLiteral("Content-Transfer-Encoding");
const QString kContentDisposition = QStringLiteral("Content-Disposition");
const QString kContentID = QStringLiteral("Content-ID");
const QString kContentLocation = QStringLiteral("Content-Location");
const QString kContentDescription = QStringLiteral("Content-Description");

}  // namespace

TIdMessage* TIdMessagePart::OwnerMessage() const {
    return FCollection == nullptr ? nullptr : FCollection->OwnerMessage();
}

void TIdMessagePart::Assign(const TIdMessagePart& ASource) {
    // Without this guard, clearing FHeaders would also empty the source before it is copied.
    if (&ASource == this) return;
    FHeaders.Clear();
    // The lists are cleared first so that no field of the part's previous content survives next to
    // the copied ones.
    FHeaders.AddStrings(ASource.FHeaders);
    FExtraHeaders.Clear();
    FExtraHeaders.AddStrings(ASource.FExtraHeaders);
    FCharSet = ASource.FCharSet;
    FFileName = ASource.FFileName;
    FName = ASource.FName;
}

QString TIdMessagePart::ContentDisposition() const {
    return FHeaders.GetValue(kContentDisposition);
}
QString TIdMessagePart::ContentType() const { return FHeaders.GetValue(kContentType); }
QString TIdMessagePart::ContentTransfer() const { return FHeaders.GetValue(kContentTransfer); }
QString TIdMessagePart::ContentID() const { return FHeaders.GetValue(kContentID); }
QString TIdMessagePart::ContentLocation() const { return FHeaders.GetValue(kContentLocation); }
QString TIdMessagePart::ContentDescription() const {
    return FHeaders.GetValue(kContentDescription);
}

void TIdMessagePart::SetContentDisposition(const QString& AValue) {
    QString fileName;
    // Example: "attachment; filename=a.txt" leaves "attachment" to store and puts "a.txt" into
    // fileName.
    const QString rest = RemoveHeaderParam(AValue, QStringLiteral("filename"), fileName, QuoteMIME);
    // An empty or missing filename keeps the old FileName, so setting a disposition never clears
    // it.
    if (!fileName.isEmpty()) FFileName = DecodeEncodedWords(fileName);
    FHeaders.SetValue(kContentDisposition, rest);
}

void TIdMessagePart::SetContentType(const QString& AValue) {
    QString charSet;
    QString name;
    QString rest = RemoveHeaderParam(AValue, QStringLiteral("charset"), charSet, QuoteMIME);
    rest = RemoveHeaderParam(rest, QStringLiteral("name"), name, QuoteMIME);
    // As with FileName, a missing parameter keeps the old value; unlike the file name, the name is
    // stored without decoding encoded words.
    if (!charSet.isEmpty()) FCharSet = charSet;
    if (!name.isEmpty()) FName = name;
    FHeaders.SetValue(kContentType, rest);
}

void TIdMessagePart::SetContentTransfer(const QString& AValue) {
    FHeaders.SetValue(kContentTransfer, AValue);
}
void TIdMessagePart::SetContentID(const QString& AValue) { FHeaders.SetValue(kContentID, AValue); }
void TIdMessagePart::SetContentDescription(const QString& AValue) {
    FHeaders.SetValue(kContentDescription, AValue);
}
void TIdMessagePart::SetContentLocation(const QString& AValue) {
    FHeaders.SetValue(kContentLocation, AValue);
}

QString TIdMessagePart::GetCharSet(const QString& AHeader) {
    return HeaderParamValue(AHeader, QStringLiteral("charset"), QuoteMIME);
}

QString TIdMessagePart::ResolveContentType(const QString& AContentType) const {
    if (!AContentType.isEmpty()) return AContentType;
    const TIdMessage* msg = OwnerMessage();
    // A part made on its own, or one in a non-MIME message, gets empty text.
    if (msg == nullptr || msg->Encoding() != meMIME) return QString();
    // A parent index that names no part of the collection counts as no parent.
    if (FParentPart < 0 || FParentPart >= FCollection->Count()) return QStringLiteral("text/plain");
    const TIdMessagePart& parent = FCollection->Items(FParentPart);
    // The default type inside a "multipart/digest" is message/rfc822 (RFC 2046).
    if (HasMediaType(parent.Headers().GetValue(kContentType), QStringLiteral("multipart/digest"))) {
        return QStringLiteral("message/rfc822");
    }
    return QStringLiteral("text/plain");
}

int TIdMessageParts::IndexOf(const TIdMessagePart* APart) const {
    // The search compares pointers, so a part that belongs to another collection gives -1.
    for (size_t i = 0; i < FItems.size(); ++i) {
        if (FItems[i].get() == APart) return static_cast<int>(i);
    }
    return -1;
}

void TIdMessageParts::Delete(int AIndex) {
    // Take the part out first so that its destructor sees a consistent collection.
    std::unique_ptr<TIdMessagePart> part = std::move(FItems.at(static_cast<size_t>(AIndex)));
    // at() throws std::out_of_range for a bad index before the vector changes. The emptied slot is
    // erased, and part destroys the removed part when the function returns.
    FItems.erase(FItems.begin() + AIndex);
}

void TIdMessageParts::Remove(const TIdMessagePart* APart) {
    // The part being removed is nearly always the last one added (a part whose reading failed),
    // so search from the end.
    for (size_t i = FItems.size(); i > 0; --i) {
        // A part that is not in the collection is left alone and nothing happens.
        if (FItems[i - 1].get() == APart) {
            Delete(static_cast<int>(i - 1));
            return;
        }
    }
}

void TIdMessageParts::Clear() {
    while (!FItems.empty()) {
        // The vector no longer holds each part by the time it is destroyed at the end of its pass,
        // and the last part goes first.
        std::unique_ptr<TIdMessagePart> part = std::move(FItems.back());
        FItems.pop_back();
    }
}

void TIdMessageParts::CountParts() {
    FAttachmentCount = 0;
    FRelatedPartCount = 0;
    FTextPartCount = 0;
    for (const auto& part : FItems) {
        // Every part that is not an attachment counts as text. Example: two attachments, one with
        // a Content-ID, plus one text part give counts of 2, 1 and 1.
        if (part->PartType() == mptAttachment) {
            ++FAttachmentCount;
            if (!part->ContentID().isEmpty()) ++FRelatedPartCount;
        } else {
            ++FTextPartCount;
        }
    }
}

}  // namespace korvane::mime
