/*
 * Builds and fills a message: construction and every load start from Clear, LoadFromStream hands
 * the stream to a TIdMessageClient, and that client calls ProcessHeaders once the header block is
 * read, before the body. ProcessHeaders turns the raw header lines into fields; ProcessContentType
 * must run before ProcessBoundary, which cuts the boundary parameter out of the ContentType the
 * first step stored. The free helpers bracket message ids, split comma lists and map priority
 * text. The boundary stack and the parts are left for the body reader, which asks
 * DoCreateAttachment for each attachment object.
 */
#include "mime/IdMessage.h"

#include <QFile>
#include <QFileInfo>

#include "mime/IdAttachmentFile.h"
#include "mime/IdCoderHeader.h"
#include "mime/IdDateParse.h"
#include "mime/IdMessageClient.h"

namespace korvane::mime {

QString BracketMessageId(const QString& AValue) {
    if (AValue.isEmpty()) return AValue;
    QString result = AValue;
    if (!result.startsWith(u'<')) result.prepend(u'<');
    if (!result.endsWith(u'>')) result.append(u'>');
    return result;
}

void SplitCommaList(QStringList& AList, const QString& AText) {
    AList.clear();
    qsizetype start = 0;
    // Counts the quotes seen since the item began; only a count of exactly one blocks a cut, so in
    // "\"a, b\", c" the first comma stays inside the item and the second, at two quotes, cuts.
    int quotes = 0;
    auto addItem = [&](qsizetype end) {
        const QString item = TrimWhite(QStringView(AText).mid(start, end - start));
        if (!item.isEmpty()) AList.append(item);
    };
    for (qsizetype i = 0; i < AText.size(); ++i) {
        const QChar c = AText[i];
        if (c == u'"') {
            ++quotes;
        } else if (c == u',' && quotes != 1) {
            addItem(i);
            start = i + 1;
            quotes = 0;
        }
    }
    // The text after the last comma, or all of it when there is none, is the final item; it is
    // dropped when empty too, so empty input gives an empty list.
    addItem(AText.size());
}

TIdMessagePriority PriorityFromText(const QString& AText) {
    QString text = AText;
    for (QChar& c : text) {
        // Lowers ASCII letters only ('A' is 65, 'a' is 97), so the word checks below match in any
        // case.
        if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
    }
    // "non-urgent" is checked first because it also contains "urgent".
    if (text.contains(u"non-urgent") || text.contains(u"low")) return mpLowest;
    if (text.contains(u"urgent") || text.contains(u"high")) return mpHighest;
    QString number = TrimWhite(text);
    const qsizetype space = number.indexOf(u' ');
    // Only the first word counts: "3 (Normal)" lowers to "3 (normal)", matches no word, and yields
    // "3".
    if (space >= 0) number = TrimWhite(QStringView(number).left(space));
    bool ok = false;
    const int value = number.toInt(&ok);
    if (!ok || value < 1 || value > 5) return mpNormal;
    // Numbers follow the enum order: 1 gives mpHighest, 3 gives mpNormal, 5 gives mpLowest.
    return static_cast<TIdMessagePriority>(value - 1);
}

TIdMessage::TIdMessage() {
    Clear();
    // Clear sets FEncoding without touching the parts; SetEncoding also gives MessageParts its
    // attachment encoding, "UUE" for meDefault.
    SetEncoding(meDefault);
}

TIdMessage::~TIdMessage() {
    // Parts go first, while the rest of the message they may look at still exists.
    FMessageParts.Clear();
}

void TIdMessage::LoadFromFile(const QString& AFileName, bool AHeadersOnly) {
    const QFileInfo info(AFileName);
    // Checked before any Clear, so a missing file leaves the previous message untouched.
    if (AFileName.isEmpty() || !info.exists() || info.isDir()) {
        throw EIdMessageCannotLoad(QString::fromUtf16(kCannotLoadMessageFromFile).arg(AFileName));
    }
    QFile file(AFileName);
    // Opening also comes before the Clear in LoadFromStream; the QFile closes when it leaves
    // scope, also when loading throws.
    OpenFileForReading(file);
    LoadFromStream(file, AHeadersOnly);
}

void TIdMessage::LoadFromStream(QIODevice& AStream, bool AHeadersOnly) {
    // Everything Clear resets is gone before reading, so only the handlers, the flags marked not
    // reset and the temporary directory carry over.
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
    // Every step assigns its property, also from an absent header (which reads as empty).
    ProcessContentType();
    FContentTransferEncoding = FHeaders.GetValue(u"Content-Transfer-Encoding");
    FContentDisposition = FHeaders.GetValue(u"Content-Disposition");
    FSubject = DecodeEncodedWords(FHeaders.GetValue(u"Subject"));
    DecodeAddressList(FHeaders.GetValue(u"From"), FFromList);
    // SetMsgId brackets the text; an absent header stays empty.
    SetMsgId(FHeaders.GetValue(u"Message-Id"));
    SplitCommaList(FNewsGroups, FHeaders.GetValue(u"Newsgroups"));
    DecodeAddressList(FHeaders.GetValue(u"To"), FRecipients);
    DecodeAddressList(FHeaders.GetValue(u"Cc"), FCcList);
    DecodeAddressList(FHeaders.GetValue(u"Bcc"), FBccList);
    FOrganization = FHeaders.GetValue(u"Organization");
    SetInReplyTo(FHeaders.GetValue(u"In-Reply-To"));
    FReceiptRecipient.SetText(FHeaders.GetValue(u"Disposition-Notification-To"));
    if (FReceiptRecipient.Text().isEmpty()) {
        FReceiptRecipient.SetText(FHeaders.GetValue(u"Return-Receipt-To"));
    }
    FReferences = FHeaders.GetValue(u"References");
    DecodeAddressList(FHeaders.GetValue(u"Reply-To"), FReplyTo);
    FDate = DateHeaderToLocalDateTime(FHeaders.GetValue(u"Date"));
    FSender.SetText(FHeaders.GetValue(u"Sender"));
    ProcessPriority();
    // Must follow ProcessContentType, whose stored ContentType still holds the boundary parameter;
    // the boundary is pushed with parent -1.
    ProcessBoundary();
    // Any MIME-Version header, whatever its value, makes the message MIME; SetEncoding also resets
    // the parts' attachment encoding.
    SetEncoding(FHeaders.GetValue(u"MIME-Version").isEmpty() ? mePlainText : meMIME);
}

void TIdMessage::ProcessPriority() {
    FPriority = mpNormal;
    // The first header with non-empty text decides, even when that text maps to normal; later
    // names are not consulted.
    for (const char16_t* name : {u"X-Priority", u"Priority", u"Importance", u"X-MSMail-Priority"}) {
        const QString value = FHeaders.GetValue(name);
        if (!value.isEmpty()) {
            FPriority = PriorityFromText(value);
            return;
        }
    }
}

void TIdMessage::ProcessContentType() {
    const QString value = FHeaders.GetValue(u"Content-Type");
    if (value.isEmpty()) {
        FContentType = QStringLiteral("text/plain");
        FCharSet = QStringLiteral("us-ascii");
        return;
    }
    // The returned value lacks the charset parameter, whose value lands in FCharSet.
    FContentType = RemoveHeaderParam(value, QStringLiteral("charset"), FCharSet, QuoteMIME);
    // Types other than text keep an empty CharSet when no charset was given.
    if (FCharSet.isEmpty() && HasMediaType(FContentType, QStringLiteral("text"))) {
        FCharSet = QStringLiteral("us-ascii");
    }
}

void TIdMessage::ProcessBoundary() {
    QString boundary;
    FContentType = RemoveHeaderParam(FContentType, QStringLiteral("boundary"), boundary, QuoteMIME);
    // Without a boundary parameter nothing is pushed, and the stack stays as Clear left it.
    if (!boundary.isEmpty()) FMIMEBoundary.Push(boundary, -1);
}

void TIdMessage::DoCreateAttachment(const QStringList& AHeaders, TIdAttachment*& VAttachment) {
    VAttachment = nullptr;
    if (FOnCreateAttachment) FOnCreateAttachment(*this, AHeaders, VAttachment);
    // Without a handler (or when it made none) the default attachment keeps its content in a
    // temporary file.
    if (VAttachment == nullptr) VAttachment = &FMessageParts.Add<TIdAttachmentFile>();
}

void TIdMessage::SetAttachmentTempDirectory(const QString& AValue) {
    // The trailing slash is cut once only: "tmp//" is stored as "tmp/".
    if (AValue == FAttachmentTempDirectory) return;
    FAttachmentTempDirectory = AValue.endsWith(u'/') ? AValue.chopped(1) : AValue;
}

void TIdMessage::SetEncoding(TIdMessageEncoding AValue) {
    FEncoding = AValue;
    // Every value other than meMIME, meDefault included, gives "UUE".
    FMessageParts.SetAttachmentEncoding(AValue == meMIME ? QStringLiteral("MIME")
                                                         : QStringLiteral("UUE"));
}

TIdEMailAddressItem& TIdMessage::From() {
    // Calling From on an empty list changes FromList's count from 0 to 1.
    if (FFromList.Count() == 0) FFromList.Add();
    return FFromList.Items(0);
}

}  // namespace korvane::mime
