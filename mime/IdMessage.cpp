#include "mime/IdMessage.h"

#include <QFile>
#include <QFileInfo>

#include "mime/IdMessageClient.h"

namespace korvane::mime {

QString BracketMessageId(const QString& AValue) {
    if (AValue.isEmpty()) return AValue;
    QString result = AValue;
    if (!result.startsWith(u'<')) result.prepend(u'<');
    if (!result.endsWith(u'>')) result.append(u'>');
    return result;
}

TIdMessage::TIdMessage() {
    Clear();
    SetEncoding(meDefault);
}

TIdMessage::~TIdMessage() {
    // Parts go first, while the rest of the message they may look at still exists.
    FMessageParts.Clear();
}

void TIdMessage::LoadFromFile(const QString& AFileName, bool AHeadersOnly) {
    const QFileInfo info(AFileName);
    if (AFileName.isEmpty() || !info.exists() || info.isDir()) {
        throw EIdMessageCannotLoad(QString::fromUtf16(kCannotLoadMessageFromFile).arg(AFileName));
    }
    QFile file(AFileName);
    OpenFileForReading(file);
    LoadFromStream(file, AHeadersOnly);
}

void TIdMessage::LoadFromStream(QIODevice& AStream, bool AHeadersOnly) {
    Clear();
    TIdMessageClient client;
    client.ProcessMessage(*this, AStream, AHeadersOnly);
}

void TIdMessage::Clear() {
    ClearHeader();
    ClearBody();
}

void TIdMessage::ClearHeader() {
    FCcList.Clear();
    FBccList.Clear();
    FDate = 0;
    FFromList.Clear();
    FNewsGroups.clear();
    FOrganization.clear();
    FReferences.clear();
    FReplyTo.Clear();
    FSubject.clear();
    FRecipients.Clear();
    FPriority = mpNormal;
    FReceiptRecipient.SetText(QString());
    FContentType.clear();
    FCharSet.clear();
    FContentTransferEncoding.clear();
    FContentDisposition.clear();
    FSender.SetText(QString());
    FHeaders.Clear();
    FExtraHeaders.Clear();
    FMIMEBoundary.Clear();
    FFlags = TIdMessageFlagsSet();
    FMsgId.clear();
    FUID.clear();
    FLastGeneratedHeaders.Clear();
    // The field only: the parts' attachment encoding is left as it is.
    FEncoding = meDefault;
    FConvertPreamble = true;
    FIsMsgSinglePartMime = false;
}

void TIdMessage::ClearBody() {
    FMessageParts.Clear();
    FBody.clear();
}

void TIdMessage::ProcessHeaders() {
    ProcessContentType();
    FContentTransferEncoding = FHeaders.GetValue(u"Content-Transfer-Encoding");
    // The other fields (disposition, subject, addresses, ids, date, priority) are read here,
    // between the content fields and the boundary; they arrive with issue 4.
    ProcessBoundary();
    SetEncoding(FHeaders.GetValue(u"MIME-Version").isEmpty() ? mePlainText : meMIME);
}

void TIdMessage::ProcessContentType() {
    const QString value = FHeaders.GetValue(u"Content-Type");
    if (value.isEmpty()) {
        FContentType = QStringLiteral("text/plain");
        FCharSet = QStringLiteral("us-ascii");
        return;
    }
    FContentType = RemoveHeaderParam(value, QStringLiteral("charset"), FCharSet, QuoteMIME);
    if (FCharSet.isEmpty() && HasMediaType(FContentType, QStringLiteral("text"))) {
        FCharSet = QStringLiteral("us-ascii");
    }
}

void TIdMessage::ProcessBoundary() {
    QString boundary;
    FContentType = RemoveHeaderParam(FContentType, QStringLiteral("boundary"), boundary, QuoteMIME);
    if (!boundary.isEmpty()) FMIMEBoundary.Push(boundary, -1);
}

void TIdMessage::DoCreateAttachment(const QStringList& AHeaders, TIdAttachment*& VAttachment) {
    VAttachment = nullptr;
    if (FOnCreateAttachment) FOnCreateAttachment(*this, AHeaders, VAttachment);
    // Without a handler the default attachment (content kept in a temporary file) is made here;
    // that part kind arrives with issue 5, until then VAttachment stays null.
}

void TIdMessage::SetAttachmentTempDirectory(const QString& AValue) {
    if (AValue == FAttachmentTempDirectory) return;
    FAttachmentTempDirectory = AValue.endsWith(u'/') ? AValue.chopped(1) : AValue;
}

void TIdMessage::SetEncoding(TIdMessageEncoding AValue) {
    FEncoding = AValue;
    FMessageParts.SetAttachmentEncoding(AValue == meMIME ? QStringLiteral("MIME")
                                                         : QStringLiteral("UUE"));
}

TIdEMailAddressItem& TIdMessage::From() {
    if (FFromList.Count() == 0) FFromList.Add();
    return FFromList.Items(0);
}

}  // namespace korvane::mime
