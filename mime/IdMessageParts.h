// The parts of a decoded message: one flat list in file order, nesting recorded in each part's
// `ParentPart` (the index of the multipart part that contains it, -1 for none).
//
// `TIdMessageParts` owns its parts. Parts are made only through `Add`, which constructs the part
// inside the collection; a reference to a part stays valid until that part is removed or the
// collection is cleared or destroyed (adding parts does not move existing ones).
//
// `TIdMessagePart` is the abstract base; `TIdText` (mime/IdText.h) and `TIdAttachment`
// (mime/IdAttachment.h, with `TIdAttachmentFile` in mime/IdAttachmentFile.h) derive from it.
// Six content properties (ContentType, ContentTransfer, ContentDisposition, ContentID,
// ContentLocation, ContentDescription) live as fields of the part's `Headers`; writing
// ContentType takes its "charset" and "name" parameters out into `CharSet` and `Name`, writing
// ContentDisposition takes its "filename" parameter out into `FileName`.
#pragma once

#include <QIODevice>
#include <QString>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "mime/IdException.h"
#include "mime/IdHeaderList.h"

namespace korvane::mime {

class TIdMessage;
class TIdMessageParts;

enum TIdMessagePartType { mptText, mptAttachment };

// The base part kind itself was asked for. In this code the base is abstract, so `Add` refuses it
// at compile time; the class and its text stay for callers that report the condition.
class EIdCanNotCreateMessagePart : public EIdException {
public:
    using EIdException::EIdException;
};
inline constexpr char16_t kCanNotCreateMessagePart[] =
    u"TIdMessagePart can not be created.  Use descendant classes. ";

class TIdMessagePart {
public:
    // Used only when messages are written: asked for the stream that holds the part's content.
    using TOnGetMessagePartStream = std::function<void(QIODevice& AStream)>;

    virtual ~TIdMessagePart() = default;
    TIdMessagePart(const TIdMessagePart&) = delete;
    TIdMessagePart& operator=(const TIdMessagePart&) = delete;

    virtual TIdMessagePartType PartType() const = 0;

    // Copies Headers, ExtraHeaders, CharSet, FileName and Name from ASource (a text part also
    // copies its Body). ParentPart and the collection are not copied.
    virtual void Assign(const TIdMessagePart& ASource);

    // The six content properties. Reading gives the header field's value, or empty text.
    virtual QString ContentDisposition() const;
    virtual QString ContentType() const;
    virtual QString ContentTransfer() const;
    virtual QString ContentID() const;
    virtual QString ContentLocation() const;
    virtual QString ContentDescription() const;
    // Stores the value without its "filename" parameter; a non-empty file name taken out is
    // decoded (encoded words) and replaces FileName.
    virtual void SetContentDisposition(const QString& AValue);
    // Stores the value without its "charset" and "name" parameters; a non-empty charset taken out
    // replaces CharSet, a non-empty name replaces Name.
    virtual void SetContentType(const QString& AValue);
    // The four below store the value unchanged (empty text removes the field).
    virtual void SetContentTransfer(const QString& AValue);
    virtual void SetContentID(const QString& AValue);
    virtual void SetContentDescription(const QString& AValue);
    virtual void SetContentLocation(const QString& AValue);

    // The "charset" parameter of a Content-Type value, or empty text.
    static QString GetCharSet(const QString& AHeader);
    // AContentType when it is not empty. Otherwise the type a part without a Content-Type field
    // has: empty text unless the part belongs to a MIME message (owner's Encoding meMIME); then
    // "message/rfc822" when the part at index ParentPart has the media type "multipart/digest",
    // else "text/plain".
    QString ResolveContentType(const QString& AContentType) const;

    const QString& CharSet() const { return FCharSet; }
    void SetCharSet(const QString& AValue) { FCharSet = AValue; }
    const QString& FileName() const { return FFileName; }
    void SetFileName(const QString& AValue) { FFileName = AValue; }
    // The "name" parameter taken out of a Content-Type value.
    const QString& Name() const { return FName; }
    void SetName(const QString& AValue) { FName = AValue; }

    // The part's content fields, made with QuoteRFC822.
    TIdHeaderList& Headers() { return FHeaders; }
    const TIdHeaderList& Headers() const { return FHeaders; }
    // The part's other header fields, made with QuoteRFC822.
    TIdHeaderList& ExtraHeaders() { return FExtraHeaders; }
    const TIdHeaderList& ExtraHeaders() const { return FExtraHeaders; }

    // Index of the containing multipart part in the collection; -1 when made.
    int ParentPart() const { return FParentPart; }
    void SetParentPart(int AValue) { FParentPart = AValue; }

    // Used only when messages are written.
    const QString& ContentMD5() const { return FContentMD5; }
    void SetContentMD5(const QString& AValue) { FContentMD5 = AValue; }
    const QString& EndBoundary() const { return FEndBoundary; }
    void SetEndBoundary(const QString& AValue) { FEndBoundary = AValue; }
    bool IsEncoded() const { return FIsEncoded; }
    void SetIsEncoded(bool AValue) { FIsEncoded = AValue; }
    const TOnGetMessagePartStream& OnGetMessagePartStream() const {
        return FOnGetMessagePartStream;
    }
    void SetOnGetMessagePartStream(TOnGetMessagePartStream AValue) {
        FOnGetMessagePartStream = std::move(AValue);
    }

    // The collection the part belongs to (none for a part made on its own), and its message.
    TIdMessageParts* MessageParts() const { return FCollection; }
    TIdMessage* OwnerMessage() const;

protected:
    // ACollection may be null; when set it owns the part (see TIdMessageParts::Add).
    explicit TIdMessagePart(TIdMessageParts* ACollection) : FCollection(ACollection) {}

private:
    TIdMessageParts* FCollection;
    QString FContentMD5;
    QString FCharSet;
    QString FEndBoundary;
    TIdHeaderList FExtraHeaders{QuoteRFC822};
    QString FFileName;
    QString FName;
    TIdHeaderList FHeaders{QuoteRFC822};
    bool FIsEncoded = false;
    TOnGetMessagePartStream FOnGetMessagePartStream;
    int FParentPart = -1;
};

class TIdMessageParts {
public:
    // AOwner may be null; when set it must outlive the collection.
    explicit TIdMessageParts(TIdMessage* AOwner = nullptr) : FOwner(AOwner) {}
    ~TIdMessageParts() { Clear(); }
    TIdMessageParts(const TIdMessageParts&) = delete;
    TIdMessageParts& operator=(const TIdMessageParts&) = delete;

    int Count() const { return static_cast<int>(FItems.size()); }
    // The part at a 0-based index; std::out_of_range outside the list.
    TIdMessagePart& Items(int AIndex) const { return *FItems.at(static_cast<size_t>(AIndex)); }

    // Makes a part of kind T as the last entry and returns it. T's constructor takes the
    // collection first, then AArgs.
    template <class T, class... Args>
    T& Add(Args&&... AArgs) {
        static_assert(std::is_base_of_v<TIdMessagePart, T> && !std::is_abstract_v<T>,
                      "a message part must be a concrete descendant of TIdMessagePart");
        auto part = std::make_unique<T>(this, std::forward<Args>(AArgs)...);
        T& result = *part;
        FItems.push_back(std::move(part));
        return result;
    }

    // Index of APart, or -1 when it is not in the collection.
    int IndexOf(const TIdMessagePart* APart) const;
    // Destroys the part at AIndex; later parts move up by one.
    void Delete(int AIndex);
    // Destroys APart when it is in the collection.
    void Remove(const TIdMessagePart* APart);
    // Destroys every part, the last one first.
    void Clear();

    TIdMessage* OwnerMessage() const { return FOwner; }

    // Used only when messages are written.
    // The encoder used when attachments are written: "MIME" or "UUE". Set from the message's
    // `Encoding`.
    const QString& AttachmentEncoding() const { return FAttachmentEncoding; }
    void SetAttachmentEncoding(const QString& AValue) { FAttachmentEncoding = AValue; }
    // Counts the parts by kind: attachments, text parts, and related parts (attachments that
    // carry a Content-ID, so that a text part can refer to them).
    void CountParts();
    int AttachmentCount() const { return FAttachmentCount; }
    int RelatedPartCount() const { return FRelatedPartCount; }
    int TextPartCount() const { return FTextPartCount; }

private:
    TIdMessage* FOwner;
    std::vector<std::unique_ptr<TIdMessagePart>> FItems;
    QString FAttachmentEncoding = QStringLiteral("MIME");
    int FAttachmentCount = 0;
    int FRelatedPartCount = 0;
    int FTextPartCount = 0;
};

}  // namespace korvane::mime
