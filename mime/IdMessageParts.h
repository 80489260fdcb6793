// The parts of a decoded message: one flat list in file order, nesting recorded in each part's
// `ParentPart` (the index of the multipart part that contains it, -1 for none).
//
// `TIdMessageParts` owns its parts. Parts are made only through `Add`, which constructs the part
// inside the collection; a reference to a part stays valid until that part is removed or the
// collection is cleared or destroyed (adding parts does not move existing ones).
// `TIdMessagePart` is the abstract base; text and attachment parts derive from it.
#pragma once

#include <QString>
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

// Raised where a part is asked for by a run-time kind that names the abstract base itself.
class EIdCanNotCreateMessagePart : public EIdException {
public:
    using EIdException::EIdException;
};
inline constexpr char16_t kCanNotCreateMessagePart[] =
    u"TIdMessagePart can not be created.  Use descendant classes. ";

class TIdMessagePart {
public:
    virtual ~TIdMessagePart() = default;
    TIdMessagePart(const TIdMessagePart&) = delete;
    TIdMessagePart& operator=(const TIdMessagePart&) = delete;

    virtual TIdMessagePartType PartType() const = 0;

    // The part's content fields (Content-Type and the like), made with QuoteRFC822.
    TIdHeaderList& Headers() { return FHeaders; }
    const TIdHeaderList& Headers() const { return FHeaders; }
    // The part's other header fields, made with QuoteRFC822.
    TIdHeaderList& ExtraHeaders() { return FExtraHeaders; }
    const TIdHeaderList& ExtraHeaders() const { return FExtraHeaders; }

    // Index of the containing multipart part in the collection; -1 when made.
    int ParentPart() const { return FParentPart; }
    void SetParentPart(int AValue) { FParentPart = AValue; }

    // The collection the part belongs to (none for a part made on its own), and its message.
    TIdMessageParts* MessageParts() const { return FCollection; }
    TIdMessage* OwnerMessage() const;

protected:
    explicit TIdMessagePart(TIdMessageParts* ACollection) : FCollection(ACollection) {}

private:
    TIdMessageParts* FCollection;
    TIdHeaderList FHeaders{QuoteRFC822};
    TIdHeaderList FExtraHeaders{QuoteRFC822};
    int FParentPart = -1;
};

class TIdMessageParts {
public:
    // AOwner may be null; when set it must outlive the collection.
    explicit TIdMessageParts(TIdMessage* AOwner = nullptr) : FOwner(AOwner) {}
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

    // The encoder used when attachments are written: "MIME" or "UUE". Set from the message's
    // `Encoding`.
    const QString& AttachmentEncoding() const { return FAttachmentEncoding; }
    void SetAttachmentEncoding(const QString& AValue) { FAttachmentEncoding = AValue; }

private:
    TIdMessage* FOwner;
    std::vector<std::unique_ptr<TIdMessagePart>> FItems;
    QString FAttachmentEncoding = QStringLiteral("MIME");
};

}  // namespace korvane::mime
