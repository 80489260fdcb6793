// Encoded words in header values ("=?charset?encoding?data?="): finding them, decoding their
// payload and turning the bytes into text through a registry of header coders.
//
// Header values arrive as 8-bit text: each character below U+0100 stands for one byte of the
// message file. Nothing here raises on malformed text: a word that is not complete stays as it
// is, one with an unknown encoding stays as it is, one with an unknown charset decodes byte by
// byte, and one whose conversion fails disappears. Every routine runs in time linear in the
// length of its input.
//
// Positions are 0-based indices into the text.
#pragma once

#include <QString>
#include <vector>

#include "mime/IdEMailAddress.h"
#include "mime/IdException.h"

namespace korvane::mime {

// A header coder turns the bytes of an encoded word into text for the charsets it accepts. Coders
// are stateless singletons; the registry holds pointers to them for the life of the process.
class TIdHeaderCoder {
public:
    virtual ~TIdHeaderCoder() = default;

    // The text that AData stands for in ACharSet; the base gives empty text.
    virtual QString Decode(const QString& ACharSet, const TIdBytes& AData) const;
    // Writing headers is not done by this program; the base gives no bytes.
    virtual TIdBytes Encode(const QString& ACharSet, const QString& AData) const;
    // Whether this coder takes ACharSet; the base takes none.
    virtual bool CanHandle(const QString& ACharSet) const;
};

// Takes ISO-* (except ISO-2022-JP), WINDOWS-*, KOI8*, GB2312* and US-ASCII, ignoring case.
class TIdHeaderCoderPlain : public TIdHeaderCoder {
public:
    static const TIdHeaderCoderPlain& Instance();
    QString Decode(const QString& ACharSet, const TIdBytes& AData) const override;
    bool CanHandle(const QString& ACharSet) const override;
};

// Takes ISO-2022-JP, ignoring case.
class TIdHeaderCoder2022JP : public TIdHeaderCoder {
public:
    static const TIdHeaderCoder2022JP& Instance();
    QString Decode(const QString& ACharSet, const TIdBytes& AData) const override;
    bool CanHandle(const QString& ACharSet) const override;
};

// Takes every charset: decodes through the charset's text encoding, which falls back to one
// character per byte for a name it does not know. Any failure gives empty text.
class TIdHeaderCoderVexo : public TIdHeaderCoder {
public:
    static const TIdHeaderCoderVexo& Instance();
    QString Decode(const QString& ACharSet, const TIdBytes& AData) const override;
    bool CanHandle(const QString& ACharSet) const override;
};

// An ordered list of coders; lookups ask the most recently added first.
class TIdHeaderCoderList {
public:
    // Appends ACoder; a null coder or one already in the list is ignored.
    void Add(const TIdHeaderCoder* ACoder);
    void Remove(const TIdHeaderCoder* ACoder);
    int Count() const { return static_cast<int>(FCoders.size()); }
    const TIdHeaderCoder* Items(int AIndex) const {
        return FCoders.at(static_cast<std::size_t>(AIndex));
    }

    // The last added coder whose CanHandle(ACharSet) is true, or null.
    const TIdHeaderCoder* ByCharSet(const QString& ACharSet) const;

private:
    std::vector<const TIdHeaderCoder*> FCoders;
};

// The process's registry, made on first use with the three coders above in the order Plain,
// 2022JP, Vexo. Change it only at start-up, before any decoding; decoding only reads it.
TIdHeaderCoderList& HeaderCoderRegistry();
// Appends ACoder to the registry (null and duplicates ignored). ACoder must outlive the process's
// decoding, as the built-in coders do.
void AddHeaderCoder(const TIdHeaderCoder* ACoder);

// Looks for one complete encoded word starting at or after AStart whose every delimiter lies at
// or before VEnd (the last index of the current white-space-free token). On success returns true,
// sets VWordStart to the "=" of the opening "=?", VEnd to the "=" of the closing "?=", and the
// charset (any "*language" suffix dropped), encoding and data texts. On failure returns false and
// changes nothing.
bool FindEncodedWord(const QString& AText, qsizetype AStart, qsizetype& VWordStart, qsizetype& VEnd,
                     QString& VCharSet, QString& VEncoding, QString& VData);

// Decodes the data of a word in encoding "Q", "B" or "8" (any case) into bytes. Returns false,
// with no bytes, for any other encoding; malformed data still decodes as far as it goes. "B" data
// whose last group is incomplete (short or missing padding) gives every whole byte it holds.
bool DecodeWordPayload(const QString& AEncoding, const QString& AData, TIdBytes& VBytes);

// Turns ABytes into text with the coder the registry picks for ACharSet. Returns false, with
// empty text, when no coder takes the charset.
bool DecodeCharsetBytes(const QString& ACharSet, const TIdBytes& ABytes, QString& VText);

// The header value with its encoded words decoded. White space between two adjacent encoded words
// disappears. A value of 8-bit characters that forms valid UTF-8 (with at least one byte from
// 0x80) has its text outside encoded words read as UTF-8, as internationalized headers are
// written; any other value keeps one character per byte there. Decoded text is never rescanned,
// so the function is meant for raw header values, once.
QString DecodeEncodedWords(const QString& AValue);

// AValue read as UTF-8 when its 8-bit characters form valid UTF-8 with at least one byte from
// 0x80 (as internationalized headers are written); otherwise AValue unchanged.
QString DecodeRawUtf8(const QString& AValue);

// Parses the raw header value into AList (replacing its items) and decodes each item's name.
// Addresses hold no encoded words; an address in raw UTF-8 is read as UTF-8 (DecodeRawUtf8).
void DecodeAddressList(const QString& AValue, TIdEMailAddressList& AList);

// Decodes AItem's display name in place: encoded words, then surrounding quotes.
void DecodeAddressName(TIdEMailAddressItem& AItem);

// Text starting with a double quote loses it and everything from the next double quote on (the
// rest when there is none); any other text is returned unchanged.
QString StripNameQuotes(const QString& AText);

}  // namespace korvane::mime
