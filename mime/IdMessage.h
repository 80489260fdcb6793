// The decoded form of one internet message: its raw header lines, the header fields taken from
// them, its plain body and its MIME parts.
//
// A `TIdMessage` is made once and reused: every load starts with `Clear`, so nothing of the
// previous message survives except the fields marked "not reset" below. It owns every object it
// hands out by reference (header lists, address lists, parts, the boundary stack); those
// references stay valid for the message's lifetime. It is not copyable and must not be shared
// between threads while it loads.
//
// Loading: `LoadFromFile` -> `LoadFromStream` -> `TIdMessageClient::ProcessMessage`, which reads
// the header block into `Headers`, calls `ProcessHeaders` and then reads the body. Failures are
// exceptions of the `EIdException` family (and `FileOpenError` for a file that exists but cannot
// be opened); the message then keeps whatever was filled so far.
#pragma once

#include <QIODevice>
#include <QString>
#include <QStringList>
#include <functional>

#include "mime/IdEMailAddress.h"
#include "mime/IdException.h"
#include "mime/IdHeaderList.h"
#include "mime/IdMIMEBoundary.h"
#include "mime/IdMessageParts.h"

namespace korvane::mime {

class TIdAttachment;

enum TIdMessagePriority { mpHighest, mpHigh, mpNormal, mpLow, mpLowest };
enum TIdMessageEncoding { meDefault, meMIME, mePlainText };
enum TIdMessageFlags { mfAnswered, mfFlagged, mfDeleted, mfDraft, mfSeen, mfRecent };

// A set of TIdMessageFlags.
class TIdMessageFlagsSet {
public:
    bool Contains(TIdMessageFlags AFlag) const { return (FBits & Bit(AFlag)) != 0; }
    void Include(TIdMessageFlags AFlag) { FBits |= Bit(AFlag); }
    void Exclude(TIdMessageFlags AFlag) { FBits &= ~Bit(AFlag); }
    bool IsEmpty() const { return FBits == 0; }
    bool operator==(const TIdMessageFlagsSet&) const = default;

private:
    static unsigned Bit(TIdMessageFlags AFlag) { return 1u << static_cast<unsigned>(AFlag); }
    unsigned FBits = 0;
};

// A message could not be loaded; "%1" is the file name.
class EIdMessageCannotLoad : public EIdException {
public:
    using EIdException::EIdException;
};
inline constexpr char16_t kCannotLoadMessageFromFile[] = u"Cannot load message from file %1";

// A message id in angle brackets: "<" is put in front unless the text starts with one, ">" is
// appended unless it ends with one. Empty text stays empty.
QString BracketMessageId(const QString& AValue);

// Empties AList and fills it with the comma-separated items of AText, trimmed, empty ones left
// out. A comma does not cut while exactly one double quote has been seen since the item began.
void SplitCommaList(QStringList& AList, const QString& AText);

// The priority a priority header's text names: the words "non-urgent"/"low" and "urgent"/"high"
// first, then a number 1 (highest) to 5 (lowest); anything else is normal.
TIdMessagePriority PriorityFromText(const QString& AText);

class TIdMessage {
public:
    // Called by DoCreateAttachment with the part's header fields ("name=value" entries); a handler
    // that wants its own kind of attachment makes it in AMsg.MessageParts() and sets VAttachment.
    using TOnCreateAttachment = std::function<void(TIdMessage& AMsg, const QStringList& AHeaders,
                                                   TIdAttachment*& VAttachment)>;
    // Used only when messages are written.
    using TOnInitializeISO = std::function<void(QChar& VHeaderEncoding, QString& VCharSet)>;

    TIdMessage();
    virtual ~TIdMessage();
    TIdMessage(const TIdMessage&) = delete;
    TIdMessage& operator=(const TIdMessage&) = delete;

    // Loads the message in file AFileName. Raises EIdMessageCannotLoad ("Cannot load message from
    // file %1") when no such file exists, and FileOpenError when it cannot be opened; in both cases
    // the message is left as it was. The file is closed afterwards, also on failure.
    void LoadFromFile(const QString& AFileName, bool AHeadersOnly = false);
    // Clears the message and loads it from AStream's current position to its end. The stream is
    // neither closed nor owned. With AHeadersOnly the body is not read.
    void LoadFromStream(QIODevice& AStream, bool AHeadersOnly = false);

    // ClearHeader, then ClearBody.
    virtual void Clear();
    void ClearHeader();
    // Empties MessageParts, then Body.
    void ClearBody();
    // Fills the message's fields from Headers; called once per load when the header block has
    // been read, before any body line.
    virtual void ProcessHeaders();
    // Gives the body reader the attachment object for a part whose header fields are AHeaders:
    // the one OnCreateAttachment made, else a new default attachment in MessageParts.
    virtual void DoCreateAttachment(const QStringList& AHeaders, TIdAttachment*& VAttachment);
    // Appends the raw line AValue to Headers.
    void AddHeader(const QString& AValue) { FHeaders.Add(AValue); }

    // Not reset by Clear. A new value is stored without a trailing "/".
    const QString& AttachmentTempDirectory() const { return FAttachmentTempDirectory; }
    void SetAttachmentTempDirectory(const QString& AValue);

    TIdEMailAddressList& BccList() { return FBccList; }
    const TIdEMailAddressList& BccList() const { return FBccList; }
    QStringList& Body() { return FBody; }
    const QStringList& Body() const { return FBody; }
    const QString& CharSet() const { return FCharSet; }
    void SetCharSet(const QString& AValue) { FCharSet = AValue; }
    TIdEMailAddressList& CCList() { return FCcList; }
    const TIdEMailAddressList& CCList() const { return FCcList; }
    const QString& ContentType() const { return FContentType; }
    void SetContentType(const QString& AValue) { FContentType = AValue; }
    const QString& ContentTransferEncoding() const { return FContentTransferEncoding; }
    void SetContentTransferEncoding(const QString& AValue) { FContentTransferEncoding = AValue; }
    const QString& ContentDisposition() const { return FContentDisposition; }
    void SetContentDisposition(const QString& AValue) { FContentDisposition = AValue; }
    // Days since 1899-12-30 00:00, local time.
    double Date() const { return FDate; }
    void SetDate(double AValue) { FDate = AValue; }
    // Not reset by Clear; used only when writing.
    bool IsEncoded() const { return FIsEncoded; }
    void SetIsEncoded(bool AValue) { FIsEncoded = AValue; }
    TIdHeaderList& ExtraHeaders() { return FExtraHeaders; }
    const TIdHeaderList& ExtraHeaders() const { return FExtraHeaders; }
    // Setting it also sets MessageParts' attachment encoding: "MIME" for meMIME, else "UUE".
    TIdMessageEncoding Encoding() const { return FEncoding; }
    void SetEncoding(TIdMessageEncoding AValue);
    const TIdMessageFlagsSet& Flags() const { return FFlags; }
    void SetFlags(const TIdMessageFlagsSet& AValue) { FFlags = AValue; }
    TIdEMailAddressList& FromList() { return FFromList; }
    const TIdEMailAddressList& FromList() const { return FFromList; }
    // The first item of FromList; when the list is empty one empty item is added first.
    TIdEMailAddressItem& From();
    void SetFrom(const TIdEMailAddressItem& AValue) { From().Assign(AValue); }
    // The header block as it stood in the file, one entry per physical line.
    TIdHeaderList& Headers() { return FHeaders; }
    const TIdHeaderList& Headers() const { return FHeaders; }
    TIdMessageParts& MessageParts() { return FMessageParts; }
    const TIdMessageParts& MessageParts() const { return FMessageParts; }
    TIdMIMEBoundary& MIMEBoundary() { return FMIMEBoundary; }
    const TIdMIMEBoundary& MIMEBoundary() const { return FMIMEBoundary; }
    // Stored through BracketMessageId.
    const QString& MsgId() const { return FMsgId; }
    void SetMsgId(const QString& AValue) { FMsgId = BracketMessageId(AValue); }
    QStringList& NewsGroups() { return FNewsGroups; }
    const QStringList& NewsGroups() const { return FNewsGroups; }
    // Not reset by Clear; used only when writing.
    bool NoEncode() const { return FNoEncode; }
    void SetNoEncode(bool AValue) { FNoEncode = AValue; }
    // Not reset by Clear. When set, the body is taken as raw text without decoding.
    bool NoDecode() const { return FNoDecode; }
    void SetNoDecode(bool AValue) { FNoDecode = AValue; }
    // Not reset by Clear; used only when writing.
    const TOnInitializeISO& OnInitializeISO() const { return FOnInitializeISO; }
    void SetOnInitializeISO(TOnInitializeISO AValue) { FOnInitializeISO = std::move(AValue); }
    const QString& Organization() const { return FOrganization; }
    void SetOrganization(const QString& AValue) { FOrganization = AValue; }
    TIdMessagePriority Priority() const { return FPriority; }
    void SetPriority(TIdMessagePriority AValue) { FPriority = AValue; }
    const QString& Subject() const { return FSubject; }
    void SetSubject(const QString& AValue) { FSubject = AValue; }
    TIdEMailAddressItem& ReceiptRecipient() { return FReceiptRecipient; }
    const TIdEMailAddressItem& ReceiptRecipient() const { return FReceiptRecipient; }
    TIdEMailAddressList& Recipients() { return FRecipients; }
    const TIdEMailAddressList& Recipients() const { return FRecipients; }
    const QString& References() const { return FReferences; }
    void SetReferences(const QString& AValue) { FReferences = AValue; }
    // Not reset by Clear (every load assigns it). Read and stored through BracketMessageId.
    QString InReplyTo() const { return BracketMessageId(FInReplyTo); }
    void SetInReplyTo(const QString& AValue) { FInReplyTo = BracketMessageId(AValue); }
    TIdEMailAddressList& ReplyTo() { return FReplyTo; }
    const TIdEMailAddressList& ReplyTo() const { return FReplyTo; }
    TIdEMailAddressItem& Sender() { return FSender; }
    const TIdEMailAddressItem& Sender() const { return FSender; }
    const QString& UID() const { return FUID; }
    void SetUID(const QString& AValue) { FUID = AValue; }
    // Not reset by Clear.
    const TOnCreateAttachment& OnCreateAttachment() const { return FOnCreateAttachment; }
    void SetOnCreateAttachment(TOnCreateAttachment AValue) {
        FOnCreateAttachment = std::move(AValue);
    }
    // Used only when writing.
    TIdHeaderList& LastGeneratedHeaders() { return FLastGeneratedHeaders; }
    const TIdHeaderList& LastGeneratedHeaders() const { return FLastGeneratedHeaders; }
    // Used only when writing; true after Clear.
    bool ConvertPreamble() const { return FConvertPreamble; }
    void SetConvertPreamble(bool AValue) { FConvertPreamble = AValue; }
    // Set by the body reader when it read the body as one piece.
    bool IsMsgSinglePartMime() const { return FIsMsgSinglePartMime; }
    void SetIsMsgSinglePartMime(bool AValue) { FIsMsgSinglePartMime = AValue; }
    // Not reset by Clear. When set, an attachment whose temporary file vanished fails the load.
    bool ExceptionOnBlockedAttachments() const { return FExceptionOnBlockedAttachments; }
    void SetExceptionOnBlockedAttachments(bool AValue) { FExceptionOnBlockedAttachments = AValue; }

protected:
    // The steps of ProcessHeaders, in the order it runs them.

    // ContentType from "Content-Type" without its charset parameter, which becomes CharSet.
    // Without the header: "text/plain" and "us-ascii"; a text type without charset: "us-ascii".
    void ProcessContentType();
    // Takes the boundary parameter out of ContentType and pushes it as the top-level boundary.
    void ProcessBoundary();
    // Priority from the first non-empty of X-Priority, Priority, Importance, X-MSMail-Priority.
    void ProcessPriority();

private:
    QString FAttachmentTempDirectory;
    TIdEMailAddressList FBccList;
    QStringList FBody;
    QString FCharSet;
    TIdEMailAddressList FCcList;
    QString FContentType;
    QString FContentTransferEncoding;
    QString FContentDisposition;
    double FDate = 0;
    bool FIsEncoded = false;
    TIdHeaderList FExtraHeaders{QuoteRFC822};
    TIdMessageEncoding FEncoding = meDefault;
    TIdMessageFlagsSet FFlags;
    TIdEMailAddressList FFromList;
    TIdHeaderList FHeaders{QuoteRFC822};
    TIdMessageParts FMessageParts{this};
    TIdMIMEBoundary FMIMEBoundary;
    QString FMsgId;
    QStringList FNewsGroups;
    bool FNoEncode = false;
    bool FNoDecode = false;
    TOnInitializeISO FOnInitializeISO;
    QString FOrganization;
    TIdMessagePriority FPriority = mpNormal;
    QString FSubject;
    TIdEMailAddressItem FReceiptRecipient;
    TIdEMailAddressList FRecipients;
    QString FReferences;
    QString FInReplyTo;
    TIdEMailAddressList FReplyTo;
    TIdEMailAddressItem FSender;
    QString FUID;
    TOnCreateAttachment FOnCreateAttachment;
    TIdHeaderList FLastGeneratedHeaders{QuoteRFC822};
    bool FConvertPreamble = true;
    bool FIsMsgSinglePartMime = false;
    bool FExceptionOnBlockedAttachments = false;
};

}  // namespace korvane::mime
