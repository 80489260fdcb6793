#include "mime/IdCoderHeader.h"

#include <QStringView>

#include "mime/IdCharsets.h"

namespace korvane::mime {

namespace {

// Charset names are compared with ASCII case folding only.
char16_t AsciiUpper(char16_t c) { return (c >= u'a' && c <= u'z') ? c - (u'a' - u'A') : c; }

bool StartsWithIgnoringCase(const QString& text, QStringView upperPrefix) {
    if (text.size() < upperPrefix.size()) return false;
    for (qsizetype i = 0; i < upperPrefix.size(); ++i) {
        if (AsciiUpper(text[i].unicode()) != upperPrefix[i].unicode()) return false;
    }
    return true;
}

bool EqualsIgnoringCase(const QString& text, QStringView upperOther) {
    return text.size() == upperOther.size() && StartsWithIgnoringCase(text, upperOther);
}

// The charset's text encoding decodes the whole array; a failure anywhere gives empty text.
QString DecodeThroughCharsetEncoding(const QString& ACharSet, const TIdBytes& AData) {
    try {
        return TextEncodingForCharset(ACharSet)->GetString(AData);
    } catch (...) {
        return QString();
    }
}

bool IsHeaderWhiteSpace(QChar c) {
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\r' || u == u'\n';
}

// Index of the first `c` in text[from .. last], or -1.
qsizetype FindIn(const QString& text, QChar c, qsizetype from, qsizetype last) {
    for (qsizetype i = from; i <= last && i < text.size(); ++i) {
        if (text[i] == c) return i;
    }
    return -1;
}

// Index of the first pair `a` `b` that starts in text[from .. last], or -1.
qsizetype FindPairIn(const QString& text, QChar a, QChar b, qsizetype from, qsizetype last) {
    for (qsizetype i = from; i <= last && i + 1 < text.size(); ++i) {
        if (text[i] == a && text[i + 1] == b) return i;
    }
    return -1;
}

int HexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    return -1;
}

int Base64Value(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'A' && u <= u'Z') return u - u'A';
    if (u >= u'a' && u <= u'z') return u - u'a' + 26;
    if (u >= u'0' && u <= u'9') return u - u'0' + 52;
    if (u == u'+') return 62;
    if (u == u'/') return 63;
    return 0;
}

void DecodeQ(const QString& data, TIdBytes& bytes) {
    bytes.reserve(data.size());
    const qsizetype n = data.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = data[i];
        if (c == u'_') {
            bytes.append(' ');
            ++i;
        } else if (c == u'=' && i + 2 < n) {
            const int high = HexValue(data[i + 1]);
            const int low = HexValue(data[i + 2]);
            if (high >= 0 && low >= 0) {
                bytes.append(static_cast<char>(high * 16 + low));
            } else if (high >= 0 && data[i + 2].unicode() <= 0x20) {
                // One digit before white space or a control character is read alone.
                bytes.append(static_cast<char>(high));
            } else {
                bytes.append(' ');
            }
            i += 3;
        } else {
            bytes.append(static_cast<char>(c.unicode() & 0xFF));
            ++i;
        }
    }
}

void DecodeB(const QString& data, TIdBytes& bytes) {
    const qsizetype groups = data.size() / 4;
    bytes.reserve(groups * 3 + 2);
    for (qsizetype g = 0; g < groups; ++g) {
        const qsizetype at = g * 4;
        const quint32 bits =
            (quint32(Base64Value(data[at])) << 18) | (quint32(Base64Value(data[at + 1])) << 12) |
            (quint32(Base64Value(data[at + 2])) << 6) | quint32(Base64Value(data[at + 3]));
        bytes.append(static_cast<char>((bits >> 16) & 0xFF));
        if (data[at + 3] == u'=') {
            // Padding ends the data, even when more groups follow.
            if (data[at + 2] != u'=') bytes.append(static_cast<char>((bits >> 8) & 0xFF));
            return;
        }
        bytes.append(static_cast<char>((bits >> 8) & 0xFF));
        bytes.append(static_cast<char>(bits & 0xFF));
    }
    // An incomplete last group (padding left short, or left out) still holds whole bytes: two
    // characters before any "=" give one byte, three give two. One character (6 bits) gives none.
    quint32 bits = 0;
    int characters = 0;
    for (qsizetype at = groups * 4; at < data.size() && data[at] != u'='; ++at) {
        bits = (bits << 6) | quint32(Base64Value(data[at]));
        ++characters;
    }
    if (characters == 2) {
        bytes.append(static_cast<char>((bits >> 4) & 0xFF));
    } else if (characters == 3) {
        bytes.append(static_cast<char>((bits >> 10) & 0xFF));
        bytes.append(static_cast<char>((bits >> 2) & 0xFF));
    }
}

// Whether the 8-bit characters of text form valid UTF-8 with at least one byte from 0x80:
// shortest forms only, no surrogates, nothing above U+10FFFF. A character above U+00FF means the
// text is not 8-bit at all.
bool IsEightBitUtf8(const QString& text) {
    bool sawHigh = false;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const char16_t b0 = text[i].unicode();
        if (b0 > 0xFF) return false;
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        sawHigh = true;
        int extra;
        char16_t low = 0x80;
        char16_t high = 0xBF;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            extra = 1;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            extra = 2;
            if (b0 == 0xE0) low = 0xA0;   // no overlong forms
            if (b0 == 0xED) high = 0x9F;  // no surrogates
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            extra = 3;
            if (b0 == 0xF0) low = 0x90;   // no overlong forms
            if (b0 == 0xF4) high = 0x8F;  // nothing above U+10FFFF
        } else {
            return false;
        }
        if (i + extra >= n) return false;
        for (int k = 1; k <= extra; ++k) {
            const char16_t b = text[i + k].unicode();
            const char16_t min = k == 1 ? low : 0x80;
            const char16_t max = k == 1 ? high : 0xBF;
            if (b < min || b > max) return false;
        }
        i += extra + 1;
    }
    return sawHigh;
}

}  // namespace

// ---- coders ----

QString TIdHeaderCoder::Decode(const QString&, const TIdBytes&) const { return QString(); }
TIdBytes TIdHeaderCoder::Encode(const QString&, const QString&) const { return TIdBytes(); }
bool TIdHeaderCoder::CanHandle(const QString&) const { return false; }

const TIdHeaderCoderPlain& TIdHeaderCoderPlain::Instance() {
    static const TIdHeaderCoderPlain instance;
    return instance;
}

QString TIdHeaderCoderPlain::Decode(const QString& ACharSet, const TIdBytes& AData) const {
    return DecodeThroughCharsetEncoding(ACharSet, AData);
}

bool TIdHeaderCoderPlain::CanHandle(const QString& ACharSet) const {
    if (StartsWithIgnoringCase(ACharSet, u"ISO")) {
        return !EqualsIgnoringCase(ACharSet, u"ISO-2022-JP");
    }
    return StartsWithIgnoringCase(ACharSet, u"WINDOWS") ||
           StartsWithIgnoringCase(ACharSet, u"KOI8") ||
           StartsWithIgnoringCase(ACharSet, u"GB2312") || EqualsIgnoringCase(ACharSet, u"US-ASCII");
}

const TIdHeaderCoder2022JP& TIdHeaderCoder2022JP::Instance() {
    static const TIdHeaderCoder2022JP instance;
    return instance;
}

QString TIdHeaderCoder2022JP::Decode(const QString& ACharSet, const TIdBytes& AData) const {
    return DecodeThroughCharsetEncoding(ACharSet, AData);
}

bool TIdHeaderCoder2022JP::CanHandle(const QString& ACharSet) const {
    return EqualsIgnoringCase(ACharSet, u"ISO-2022-JP");
}

const TIdHeaderCoderVexo& TIdHeaderCoderVexo::Instance() {
    static const TIdHeaderCoderVexo instance;
    return instance;
}

QString TIdHeaderCoderVexo::Decode(const QString& ACharSet, const TIdBytes& AData) const {
    return DecodeThroughCharsetEncoding(ACharSet, AData);
}

// Every name yields an encoding (an unknown one the byte-per-character encoding).
bool TIdHeaderCoderVexo::CanHandle(const QString&) const { return true; }

// ---- registry ----

void TIdHeaderCoderList::Add(const TIdHeaderCoder* ACoder) {
    if (ACoder == nullptr) return;
    for (const TIdHeaderCoder* coder : FCoders) {
        if (coder == ACoder) return;
    }
    FCoders.push_back(ACoder);
}

void TIdHeaderCoderList::Remove(const TIdHeaderCoder* ACoder) { std::erase(FCoders, ACoder); }

const TIdHeaderCoder* TIdHeaderCoderList::ByCharSet(const QString& ACharSet) const {
    for (auto it = FCoders.rbegin(); it != FCoders.rend(); ++it) {
        if ((*it)->CanHandle(ACharSet)) return *it;
    }
    return nullptr;
}

TIdHeaderCoderList& HeaderCoderRegistry() {
    static TIdHeaderCoderList registry = [] {
        TIdHeaderCoderList list;
        list.Add(&TIdHeaderCoderPlain::Instance());
        list.Add(&TIdHeaderCoder2022JP::Instance());
        list.Add(&TIdHeaderCoderVexo::Instance());
        return list;
    }();
    return registry;
}

void AddHeaderCoder(const TIdHeaderCoder* ACoder) { HeaderCoderRegistry().Add(ACoder); }

// ---- routines ----

bool FindEncodedWord(const QString& AText, qsizetype AStart, qsizetype& VWordStart, qsizetype& VEnd,
                     QString& VCharSet, QString& VEncoding, QString& VData) {
    const qsizetype last = qMin(VEnd, AText.size() - 1);
    if (AStart < 0) AStart = 0;
    // Every search stops at the token's end, so scanning a long value stays linear.
    const qsizetype p = FindPairIn(AText, u'=', u'?', AStart, last);
    if (p < 0) return false;
    const qsizetype c = p + 2;
    qsizetype q = -1;
    for (qsizetype i = c; i <= last; ++i) {
        if (AText[i] == u'*' || AText[i] == u'?') {
            q = i;
            break;
        }
    }
    if (q < 0) return false;
    // "*" starts a language tag, which is dropped.
    const qsizetype r = AText[q] == u'*' ? FindIn(AText, u'?', q, last) : q;
    if (r < 0) return false;
    const qsizetype s = FindIn(AText, u'?', r + 1, last);
    if (s < 0) return false;
    const qsizetype t = FindPairIn(AText, u'?', u'=', s + 1, last);
    if (t < 0) return false;

    VWordStart = p;
    VEnd = t + 1;
    VCharSet = AText.mid(c, q - c);
    VEncoding = AText.mid(r + 1, s - r - 1);
    VData = AText.mid(s + 1, t - s - 1);
    return true;
}

bool DecodeWordPayload(const QString& AEncoding, const QString& AData, TIdBytes& VBytes) {
    VBytes.clear();
    if (AEncoding.size() != 1) return false;
    switch (AEncoding[0].unicode()) {
        case u'Q':
        case u'q':
            DecodeQ(AData, VBytes);
            return true;
        case u'B':
        case u'b':
            DecodeB(AData, VBytes);
            return true;
        case u'8':
            VBytes = SharedTextEncoding(tek8Bit)->GetBytes(AData);
            return true;
        default:
            return false;
    }
}

bool DecodeCharsetBytes(const QString& ACharSet, const TIdBytes& ABytes, QString& VText) {
    const TIdHeaderCoder* coder = HeaderCoderRegistry().ByCharSet(ACharSet);
    if (coder == nullptr) {
        VText.clear();
        return false;
    }
    VText = coder->Decode(ACharSet, ABytes);
    return true;
}

QString DecodeEncodedWords(const QString& AValue) {
    // The value is read left to right and the result built beside it, so a value with many words
    // costs linear time. `copied` marks how much of the value is already in `result`; text outside
    // encoded words is copied over as it is passed, read as UTF-8 when the whole value is UTF-8.
    // Inside words the raw bytes are kept, so Q data written in raw UTF-8 still decodes right.
    const bool utf8 = IsEightBitUtf8(AValue);
    const qsizetype len = AValue.size();
    QString result;
    result.reserve(len);
    qsizetype copied = 0;
    auto copyUpTo = [&](qsizetype end) {
        if (end <= copied) return;
        const QStringView piece = QStringView(AValue).sliced(copied, end - copied);
        if (utf8) {
            result += QString::fromUtf8(piece.toLatin1());
        } else {
            result += piece;
        }
        copied = end;
    };

    bool previousWasEncoded = false;
    // Length of `result` just after the previous encoded word; what follows it is dropped when
    // the next word decodes, taking the white space between them.
    qsizetype previousEnd = 0;
    qsizetype tokenEnd = -1;  // last index of the current white-space-free run
    qsizetype pos = 0;
    QString charset;
    QString encoding;
    QString data;
    TIdBytes bytes;
    QString text;

    while (pos < len) {
        while (pos < len && IsHeaderWhiteSpace(AValue[pos])) ++pos;
        if (pos >= len) break;
        if (pos > tokenEnd) {
            tokenEnd = pos;
            while (tokenEnd + 1 < len && !IsHeaderWhiteSpace(AValue[tokenEnd + 1])) ++tokenEnd;
        }

        qsizetype wordStart = 0;
        qsizetype wordEnd = tokenEnd;
        if (FindEncodedWord(AValue, pos, wordStart, wordEnd, charset, encoding, data)) {
            const bool decoded = DecodeWordPayload(encoding, data, bytes) &&
                                 DecodeCharsetBytes(charset, bytes, text);
            if (decoded) {
                if (previousWasEncoded) {
                    result.truncate(previousEnd);
                } else {
                    copyUpTo(wordStart);
                }
                result += text;
                copied = wordEnd + 1;
            } else {
                copyUpTo(wordEnd + 1);
            }
            pos = wordEnd + 1;
            previousWasEncoded = true;
            previousEnd = result.size();
        } else {
            pos = tokenEnd + 1;
            if (pos >= len) break;
            previousWasEncoded = false;
        }
    }
    copyUpTo(len);
    return result;
}

QString DecodeRawUtf8(const QString& AValue) {
    if (!IsEightBitUtf8(AValue)) return AValue;
    return QString::fromUtf8(AValue.toLatin1());
}

void DecodeAddressList(const QString& AValue, TIdEMailAddressList& AList) {
    AList.SetEMailAddresses(AValue);
    for (int i = 0; i < AList.Count(); ++i) {
        TIdEMailAddressItem& item = AList.Items(i);
        DecodeAddressName(item);
        // Internationalized addresses are written in raw UTF-8 (encoded words are not allowed
        // in an address); an address in any other 8-bit bytes keeps one character per byte.
        if (!item.Address().isEmpty()) item.SetAddress(DecodeRawUtf8(item.Address()));
    }
}

void DecodeAddressName(TIdEMailAddressItem& AItem) {
    AItem.SetName(StripNameQuotes(DecodeEncodedWords(AItem.Name())));
}

QString StripNameQuotes(const QString& AText) {
    if (!AText.startsWith(u'"')) return AText;
    const qsizetype close = AText.indexOf(u'"', 1);
    return close < 0 ? AText.mid(1) : AText.mid(1, close - 1);
}

}  // namespace korvane::mime
