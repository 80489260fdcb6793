#include "mime/IdEMailAddress.h"

#include <QSet>
#include <QStringView>
#include <utility>

#include "mime/IdGlobal.h"

namespace korvane::mime {

namespace {

// Characters of an unquoted local part or word.
constexpr QStringView kAtomChars =
    u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890!#$%&'*+-/=?_`{}|~";

// Delimiters of a whole address list: colon, semicolon, "(", double quote, comma, blank, TAB.
constexpr QStringView kListDelimiters = u":;(\", \t";

bool IsAtomChar(QChar c) {
    // Letters and digits first: they are nearly every character tested.
    const char16_t u = c.unicode();
    if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')) {
        return true;
    }
    return CharIn(kAtomChars, c);
}
bool IsNameChar(QChar c) { return c == u' ' || IsAtomChar(c); }

// Trimming here drops every character up to U+0020 (blanks and all control characters), unlike
// QString::trimmed, which follows Unicode white space.
bool IsTrimmed(QChar c) { return c.unicode() <= 0x20; }

QStringView Trim(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsTrimmed(text[begin])) ++begin;
    while (end > begin && IsTrimmed(text[end - 1])) --end;
    return text.sliced(begin, end - begin);
}

QStringView TrimLeft(QStringView text) {
    qsizetype begin = 0;
    while (begin < text.size() && IsTrimmed(text[begin])) ++begin;
    return text.sliced(begin);
}

// Trims a growing text without copying it: the name is trimmed at every "<", and a copy each
// time would make a value with many brackets quadratic.
void TrimInPlace(QString& text) {
    qsizetype end = text.size();
    while (end > 0 && IsTrimmed(text[end - 1])) --end;
    text.truncate(end);
    qsizetype begin = 0;
    while (begin < text.size() && IsTrimmed(text[begin])) ++begin;
    if (begin > 0) text.remove(0, begin);
}

// Index of the first character at or after `from` that is in `set`, or -1.
qsizetype FirstOf(QStringView set, const QString& text, qsizetype from) {
    for (qsizetype i = from; i < text.size(); ++i) {
        if (CharIn(set, text[i])) return i;
    }
    return -1;
}

// Index of the last character at or after `from` that is in `set`, or -1.
qsizetype LastOf(QStringView set, const QString& text, qsizetype from) {
    for (qsizetype i = text.size() - 1; i >= from; --i) {
        if (CharIn(set, text[i])) return i;
    }
    return -1;
}

QString Escaped(QStringView text) {
    QString result;
    result.reserve(text.size() + 2);
    for (QChar c : text) {
        if (c == u'\\' || c == u'"') result += u'\\';
        result += c;
    }
    return result;
}

bool IsEmptyOrEmptyBrackets(const QString& text) {
    QStringView trimmed = Trim(text);
    return trimmed.isEmpty() || trimmed == u"<>";
}

char16_t AsciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? c + (u'a' - u'A') : c; }

QString AsciiLower(const QString& text) {
    QString result = text;
    for (QChar& c : result) c = QChar(AsciiLower(c.unicode()));
    return result;
}

bool AsciiEqualsIgnoringCase(QStringView a, QStringView b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i].unicode()) != AsciiLower(b[i].unicode())) return false;
    }
    return true;
}

// Calls AAdd for each mailbox of one list entry. An entry without "<" that holds several words
// with an "@" (outside quotes and comments) is several bare addresses written one after the other
// ("a@example.com b@example.com"): it is cut before each such word after the first. Any other
// entry is passed whole.
template <typename Add>
void ForEachBareMailbox(const QString& AEntry, Add AAdd) {
    if (!AEntry.contains(u'@') || AEntry.contains(u'<')) {
        AAdd(AEntry);
        return;
    }
    const qsizetype n = AEntry.size();
    qsizetype start = 0;
    qsizetype wordStart = -1;
    bool wordHasAt = false;
    bool sawAddress = false;
    bool inQuote = false;
    int depth = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = AEntry[i];
        if (inQuote || depth > 0) {
            if (c == u'\\') {
                ++i;
            } else if (inQuote) {
                inQuote = c != u'"';
            } else if (c == u'(') {
                ++depth;
            } else if (c == u')') {
                --depth;
            }
            continue;
        }
        if (c == u' ' || c == u'\t') {
            wordStart = -1;
            continue;
        }
        if (wordStart < 0) {
            wordStart = i;
            wordHasAt = false;
        }
        if (c == u'"') {
            inQuote = true;
        } else if (c == u'(') {
            depth = 1;
        } else if (c == u'@' && !wordHasAt) {
            wordHasAt = true;
            if (sawAddress) {
                AAdd(AEntry.mid(start, wordStart - start));
                start = wordStart;
            }
            sawAddress = true;
        }
    }
    AAdd(start == 0 ? AEntry : AEntry.mid(start));
}

}  // namespace

// ---- TIdEMailAddressItem ----

TIdEMailAddressItem::TIdEMailAddressItem(const QString& AText) { SetText(AText); }

void TIdEMailAddressItem::Assign(const TIdEMailAddressItem& ASource) {
    FAddress = ASource.FAddress;
    FName = ASource.FName;
}

QString TIdEMailAddressItem::Text() const {
    // The address alone when it is all there is (or the name only repeats it).
    QString addressForm;
    if (FAddress.isEmpty()) {
        if (!FName.isEmpty()) addressForm = QStringLiteral("<>");
    } else {
        const qsizetype at = FAddress.lastIndexOf(u'@');
        const QStringView local = at < 0 ? QStringView(FAddress) : QStringView(FAddress).first(at);
        const QStringView domain = at < 0 ? QStringView() : QStringView(FAddress).sliced(at);
        bool plain = true;
        for (QChar c : local) {
            // Letters beyond ASCII are atom characters of internationalized addresses.
            if (!IsAtomChar(c) && c.unicode() < 0x80) {
                // A dot-atom ("first.last") needs no quotes, so the first stranger decides.
                plain = c == u'.';
                break;
            }
        }
        if (plain) {
            addressForm = FName.isEmpty() ? FAddress : u'<' + FAddress + u'>';
        } else {
            addressForm = QStringLiteral("<\"") + Escaped(local) + u'"';
            addressForm += domain;
            addressForm += u'>';
        }
    }

    if (FName.isEmpty() || AsciiEqualsIgnoringCase(FName, FAddress)) return addressForm;
    bool plainName = true;
    for (QChar c : FName) {
        if (!IsNameChar(c)) {
            plainName = false;
            break;
        }
    }
    if (plainName) return FName + u' ' + addressForm;
    return u'"' + Escaped(FName) + QStringLiteral("\" ") + addressForm;
}

void TIdEMailAddressItem::SetText(const QString& AValue) {
    FAddress.clear();
    FName.clear();
    const QString value = Trim(AValue).toString();
    if (value.isEmpty()) return;

    bool inQuote = false;
    bool inAngle = false;
    bool inAddress = false;
    bool afterAt = false;
    int depth = 0;
    // A bare address (no "<" anywhere) is never glued to the text after it: a blank or TAB after
    // its domain ends it. Words that follow become its display name when it has none yet, and are
    // dropped when it has one; a following word with "@" (another address, which the list has
    // split off already) ends the item.
    const bool bare = !value.contains(u'<');
    enum class Tail { None, ToName, Dropped };
    Tail tail = Tail::None;
    // The text still to be read is value[v ..]; "cutting" only moves v forward.
    qsizetype v = 0;
    const qsizetype n = value.size();
    auto head = [&](qsizetype i) { return QStringView(value).sliced(v, i - v); };
    auto through = [&](qsizetype i) { return QStringView(value).sliced(v, i - v + 1); };

    qsizetype i = bare ? FirstOf(u"(\" @\t", value, 0) : FirstOf(u"(\"< \t", value, 0);
    if (i < 0) {
        FAddress = value;
        return;
    }

    while (i >= 0) {
        const QChar c = value[i];
        switch (c.unicode()) {
            case u' ':
            case u'\t':
                if (i == v) {
                    v += 1;
                } else {
                    if (afterAt) {
                        FAddress += Trim(head(i));
                        if (bare) {
                            afterAt = false;
                            inAddress = false;
                            tail = FName.isEmpty() ? Tail::ToName : Tail::Dropped;
                        }
                    } else {
                        FName += through(i);
                    }
                    v = i + 1;
                }
                break;
            case u'"':
                if (inQuote) {
                    (inAngle ? FAddress : FName) += Trim(head(i));
                    v = i + 1;
                    inQuote = false;
                } else {
                    // Text glued to the front of the quote (word"quoted") stays with the part
                    // being collected rather than being lost.
                    if (i > v) (inAddress ? FAddress : FName) += head(i);
                    v = i + 1;
                    inQuote = true;
                }
                break;
            case u'(':
                depth += 1;
                if (i > v) {
                    if (inAddress) {
                        FAddress += Trim(head(i));
                    } else if (depth == 1) {
                        FName += head(i);
                    }
                }
                v = i + 1;
                break;
            case u')':
                depth -= 1;
                v = i + 1;
                break;
            case u'.':
                if (inAngle) {
                    FAddress += Trim(head(i));
                    FAddress += u'.';
                    v = i + 1;
                    while (v < n && IsTrimmed(value[v])) ++v;
                } else {
                    FAddress += through(i);
                    v = i + 1;
                }
                break;
            case u'<':
                if (i > v) FName += head(i);
                TrimInPlace(FName);
                inAngle = true;
                inAddress = true;
                v = i + 1;
                break;
            case u'>':
                inAddress = false;
                afterAt = false;
                FAddress += Trim(head(i));
                v = i + 1;
                break;
            case u'@':
                if (tail != Tail::None) {
                    v = n;
                    break;
                }
                afterAt = true;
                if (inAddress) {
                    FAddress += through(i);
                    v = i + 1;
                } else if (inAngle) {
                    // An "@" after a closed "<...>" belongs to no address: it all goes to the name.
                    FName += QStringView(value).sliced(v);
                    return;
                } else {
                    inAddress = true;
                    FAddress += through(i);
                    v = i + 1;
                }
                break;
            case u'\\':
                if (inQuote) {
                    QString& target = inAddress ? FAddress : FName;
                    target += head(i);
                    // A backslash at the very end escapes nothing and is dropped.
                    if (i + 1 < n) target += value[i + 1];
                }
                v = qMin(i + 2, n);
                break;
            default:
                break;
        }

        if (tail == Tail::Dropped) {
            v = n;
            i = -1;
        } else if (depth > 0) {
            i = FirstOf(u"()\\", value, v);
        } else if (inQuote) {
            // The last quote closes the quoted string, so inner quotes stay in it.
            i = LastOf(u"\"\\", value, v);
        } else if (afterAt && inAngle) {
            i = FirstOf(u".>(", value, v);
        } else if (afterAt) {
            i = FirstOf(bare ? u".( \t" : u".( ", value, v);
        } else if (inAddress) {
            i = FirstOf(u"\"(@>", value, v);
        } else {
            i = FirstOf(u"(\"< @\t", value, v);
        }
    }

    if (inAddress && !inAngle) FAddress += Trim(QStringView(value).sliced(v));
    if (tail == Tail::ToName) {
        // What an open quote or comment holds is no name.
        if (depth == 0 && !inQuote) FName += QStringView(value).sliced(v);
        TrimInPlace(FName);
    }
}

QString TIdEMailAddressItem::Domain() const {
    const qsizetype at = FAddress.lastIndexOf(u'@');
    return at < 0 ? QString() : FAddress.mid(at + 1);
}

void TIdEMailAddressItem::SetDomain(const QString& AValue) {
    const qsizetype at = FAddress.indexOf(u'@');
    FAddress = (at < 0 ? FAddress : FAddress.left(at)) + u'@' + AValue;
}

QString TIdEMailAddressItem::User() const {
    const qsizetype at = FAddress.lastIndexOf(u'@');
    return at < 0 ? QString() : FAddress.left(at);
}

void TIdEMailAddressItem::SetUser(const QString& AValue) {
    const qsizetype at = FAddress.indexOf(u'@');
    FAddress = AValue + u'@' + (at < 0 ? FAddress : FAddress.mid(at + 1));
}

// ---- TIdEMailAddressList ----

TIdEMailAddressList::TIdEMailAddressList(const TIdEMailAddressList& AOther) { AddItems(&AOther); }

TIdEMailAddressList& TIdEMailAddressList::operator=(const TIdEMailAddressList& AOther) {
    if (this != &AOther) {
        TIdEMailAddressList copy(AOther);
        FItems = std::move(copy.FItems);
    }
    return *this;
}

TIdEMailAddressItem& TIdEMailAddressList::Items(int AIndex) {
    if (AIndex < 0 || AIndex >= Count()) {
        throw EIdEMailAddressIndex(QString::fromUtf16(kListIndexOutOfBounds).arg(AIndex));
    }
    return *FItems[static_cast<std::size_t>(AIndex)];
}

const TIdEMailAddressItem& TIdEMailAddressList::Items(int AIndex) const {
    return const_cast<TIdEMailAddressList*>(this)->Items(AIndex);
}

void TIdEMailAddressList::SetItem(int AIndex, const TIdEMailAddressItem& AValue) {
    Items(AIndex).Assign(AValue);
}

TIdEMailAddressItem& TIdEMailAddressList::Add() {
    FItems.push_back(std::make_unique<TIdEMailAddressItem>());
    return *FItems.back();
}

void TIdEMailAddressList::Delete(int AIndex) {
    Items(AIndex);
    FItems.erase(FItems.begin() + AIndex);
}

void TIdEMailAddressList::Clear() { FItems.clear(); }

QString TIdEMailAddressList::EMailAddresses() const {
    QString result;
    for (const auto& item : FItems) {
        if (result.isEmpty()) {
            result = item->Text();
        } else {
            result += QStringLiteral(", ");
            result += item->Text();
        }
    }
    return result;
}

void TIdEMailAddressList::AddParsedUnlessEmpty(const QString& AText) {
    TIdEMailAddressItem& item = Add();
    item.SetText(AText);
    // An item with an address always writes out as more than "<>": only one without needs the
    // look at its text.
    if (item.Address().isEmpty() && IsEmptyOrEmptyBrackets(item.Text())) FItems.pop_back();
}

void TIdEMailAddressList::SetEMailAddresses(const QString& AValue) {
    Clear();
    if (Trim(AValue).isEmpty()) return;

    const QString& value = AValue;
    qsizetype i = FirstOf(kListDelimiters, value, 0);
    if (i < 0) {
        // A single plain piece is kept even when it writes out as "<>".
        Add().SetText(TrimLeft(value).toString());
        return;
    }

    // Pieces end at commas and semicolons outside quotes and parentheses. The text still to be
    // read is value[v ..].
    QString current;
    int depth = 0;
    bool inQuote = false;
    qsizetype v = 0;
    const qsizetype n = value.size();
    auto head = [&](qsizetype at) { return QStringView(value).sliced(v, at - v); };
    auto through = [&](qsizetype at) { return QStringView(value).sliced(v, at - v + 1); };

    while (i >= 0) {
        qsizetype next = i + 1;
        switch (value[i].unicode()) {
            case u' ':
            case u'\t':
                current += through(i);
                break;
            case u'"':
                current += through(i);
                inQuote = !inQuote;
                break;
            case u'(':
                current += through(i);
                depth += 1;
                break;
            case u')':
                current += through(i);
                depth -= 1;
                break;
            case u',':
                current += head(i);
                ForEachBareMailbox(current, [this](const QString& APiece) {
                    AddParsedUnlessEmpty(APiece);
                });
                current.clear();
                break;
            case u':':
                // What precedes a colon is a group's name, which is no address.
                current.clear();
                break;
            case u';':
                current += head(i);
                if (!Trim(current).isEmpty()) {
                    // The end of a group keeps its last piece whatever it writes out as.
                    ForEachBareMailbox(current, [this](const QString& APiece) {
                        Add().SetText(TrimLeft(APiece).toString());
                    });
                    current.clear();
                }
                break;
            case u'\\':
                // The escaped character goes along unread.
                next = qMin(i + 2, n);
                current += QStringView(value).sliced(v, next - v);
                break;
            default:
                break;
        }
        v = next;

        if (depth > 0) {
            i = FirstOf(u"(\\)", value, v);
        } else if (inQuote) {
            i = FirstOf(u"\"\\", value, v);
        } else {
            i = FirstOf(kListDelimiters, value, v);
        }
    }

    const QStringView rest = QStringView(value).sliced(v);
    if (Trim(current).isEmpty() && Trim(rest).isEmpty()) return;
    current += rest;
    ForEachBareMailbox(current, [this](const QString& APiece) {
        AddParsedUnlessEmpty(TrimLeft(APiece).toString());
    });
}

void TIdEMailAddressList::FillTStrings(QStringList& AStrings) const {
    for (const auto& item : FItems) AStrings.append(item->Text());
}

void TIdEMailAddressList::AddItems(const TIdEMailAddressList* AList) {
    if (AList == nullptr || AList == this) {
        if (AList == this) {
            // Copy first: appending to the list being read would read the new items too.
            TIdEMailAddressList copy(*this);
            AddItems(&copy);
        }
        return;
    }
    for (const auto& item : AList->FItems) Add().Assign(*item);
}

void TIdEMailAddressList::GetDomains(QStringList* AStrings) const {
    if (AStrings == nullptr) return;
    AStrings->clear();
    QSet<QString> seen;
    for (const auto& item : FItems) {
        QString domain = AsciiLower(item->Domain());
        if (!seen.contains(domain)) {
            seen.insert(domain);
            AStrings->append(std::move(domain));
        }
    }
}

void TIdEMailAddressList::SortByDomain() {
    const std::size_t count = FItems.size();
    for (std::size_t pass = 0; pass < count; ++pass) {
        for (std::size_t i = 0; i + 1 < count; ++i) {
            TIdEMailAddressItem& a = *FItems[i];
            TIdEMailAddressItem& b = *FItems[i + 1];
            if (QString::localeAwareCompare(a.Domain(), b.Domain()) > 0) {
                const QString textA = a.Text();
                a.SetText(b.Text());
                b.SetText(textA);
            }
        }
    }
}

void TIdEMailAddressList::AddressesByDomain(TIdEMailAddressList& AList,
                                            const QString& ADomain) const {
    if (&AList == this) {
        const TIdEMailAddressList copy(*this);
        copy.AddressesByDomain(AList, ADomain);
        return;
    }
    AList.Clear();
    for (const auto& item : FItems) {
        if (AsciiEqualsIgnoringCase(item->Domain(), ADomain)) AList.Add().SetText(item->Text());
    }
}

}  // namespace korvane::mime
