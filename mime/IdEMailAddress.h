// E-mail address items and lists: the display name and address of one mailbox, and a list of them
// parsed from (and written back to) the value of an address header such as From, To or Cc.
//
// Parsing is forgiving by design: no input raises. Unbalanced quotes, brackets or parentheses
// leave whatever the parse has collected so far in the name and the address, and nothing checks
// an address's syntax. Writing quotes a name or a local part only where plain text would be
// ambiguous, so the text shown to the user is stable character for character.
//
// Both classes are plain values: copying a list copies its items. An item reference returned by
// a list (`Items`, `Add`) stays valid until that item is removed or the list is cleared, assigned
// or destroyed; adding further items does not move existing ones.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "mime/IdException.h"

namespace korvane::mime {

// Raised for an item position outside the list: a caller's mistake, never caused by message text.
class EIdEMailAddressIndex : public EIdException {
public:
    using EIdException::EIdException;
};

// "%1" is the offending position.
inline constexpr char16_t kListIndexOutOfBounds[] = u"List index out of bounds (%1)";

class TIdEMailAddressItem {
public:
    TIdEMailAddressItem() = default;
    // An item whose `Text` is set to AText.
    explicit TIdEMailAddressItem(const QString& AText);

    // Copies the address and the name of ASource.
    void Assign(const TIdEMailAddressItem& ASource);

    // The address as parsed, without angle brackets.
    const QString& Address() const { return FAddress; }
    void SetAddress(const QString& AValue) { FAddress = AValue; }

    // The display name.
    const QString& Name() const { return FName; }
    void SetName(const QString& AValue) { FName = AValue; }

    // Reading writes the item out as header text ("Name <user@domain>", quoted where needed);
    // writing parses one mailbox into the name and the address.
    QString Text() const;
    void SetText(const QString& AValue);

    // The text after the last "@" of the address (empty without one). Writing replaces what
    // follows the first "@" (or appends "@" and the value when there is none).
    QString Domain() const;
    void SetDomain(const QString& AValue);

    // The text before the last "@" of the address (empty without one). Writing replaces what
    // precedes the first "@" (or puts the value and "@" in front when there is none).
    QString User() const;
    void SetUser(const QString& AValue);

private:
    QString FAddress;
    QString FName;
};

class TIdEMailAddressList {
public:
    TIdEMailAddressList() = default;
    TIdEMailAddressList(const TIdEMailAddressList& AOther);
    TIdEMailAddressList& operator=(const TIdEMailAddressList& AOther);
    TIdEMailAddressList(TIdEMailAddressList&&) noexcept = default;
    TIdEMailAddressList& operator=(TIdEMailAddressList&&) noexcept = default;
    ~TIdEMailAddressList() = default;

    int Count() const { return static_cast<int>(FItems.size()); }

    // The item at a 0-based position; raises EIdEMailAddressIndex outside 0 .. Count() - 1.
    TIdEMailAddressItem& Items(int AIndex);
    const TIdEMailAddressItem& Items(int AIndex) const;
    TIdEMailAddressItem& GetItem(int AIndex) { return Items(AIndex); }
    // Assigns AValue into the existing item at AIndex.
    void SetItem(int AIndex, const TIdEMailAddressItem& AValue);

    // Appends a new empty item and returns it.
    TIdEMailAddressItem& Add();
    // Removes the item at AIndex (raises like `Items` outside the list).
    void Delete(int AIndex);
    void Clear();

    // Reading joins the items' `Text`s with ", "; writing clears the list and parses the value,
    // a whole address header, into items.
    QString EMailAddresses() const;
    void SetEMailAddresses(const QString& AValue);

    // Appends each item's `Text` to AStrings, in order.
    void FillTStrings(QStringList& AStrings) const;
    // Appends a copy of each item of AList; a null AList does nothing.
    void AddItems(const TIdEMailAddressList* AList);
    // Clears AStrings, then adds each item's `Domain` in lower case once; null does nothing.
    void GetDomains(QStringList* AStrings) const;
    // Orders the items by `Domain` (locale order, case-sensitive), exchanging the `Text` of
    // neighbours, so moved items are re-parsed.
    void SortByDomain();
    // Clears AList, then adds a copy (through `Text`) of each item whose `Domain` equals ADomain
    // ignoring case.
    void AddressesByDomain(TIdEMailAddressList& AList, const QString& ADomain) const;

private:
    // Adds an item parsed from AText and drops it again when it writes out as nothing or "<>".
    void AddParsedUnlessEmpty(const QString& AText);

    // Items live on the heap so that references handed out survive growth of the vector.
    std::vector<std::unique_ptr<TIdEMailAddressItem>> FItems;
};

}  // namespace korvane::mime
