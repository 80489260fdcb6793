// Text encodings: the passage between bytes and UTF-16 text.
//
// Every conversion between bytes and text inside the decoder goes through an `IIdTextEncoding`.
// Encodings are immutable once made and may be used from any thread; they are handed around as
// `IIdTextEncodingPtr` (shared ownership: an encoding lives as long as its last handle).
//
// 8-bit text is a `QString` whose every character is below U+0100 and stands for the byte of the
// same value. The 8-bit encoding (`SharedTextEncoding(tek8Bit)`) makes it from bytes and gives
// the same bytes back, so raw bytes can travel as text and be decoded with a charset later:
//     DecodeText(EncodeText(line8Bit, -1, 1, SharedTextEncoding(tek8Bit)), 0, -1, charsetEncoding)
//
// Positions: forms taking a `QString` count characters from 1; forms taking arrays or pointers
// count from 0. Range forms check their range first and raise `korvane::Exception` with the texts
// below; a count of 0 is no error and gives 0 or an empty result, and a negative byte count in a
// byte range gives 0 too. Malformed input never raises: each encoding substitutes (U+FFFD, "?"
// or whatever the code-page converter puts in).
//
// Code pages are the Windows code-page numbers. Code page 0 is the system ANSI code page, which
// is Windows-1252 on every machine: its five unassigned bytes 0x81 0x8D 0x8F 0x90 0x9D stand for
// U+0081 U+008D U+008F U+0090 U+009D, so any byte sequence survives a round trip; a character it
// cannot represent becomes "?". Other code pages are converted by Qt's code-page converters.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "mime/IdException.h"

namespace korvane::mime {

// A dynamic array of UTF-16 code units, counted from 0.
using TIdWideChars = std::vector<char16_t>;

// Texts of the range and argument checks (formatted with QString::arg).
inline constexpr char16_t kCharacterIndexOutOfBounds[] = u"Character index out of bounds (%1)";
inline constexpr char16_t kInvalidCount[] = u"Invalid count (%1)";
inline constexpr char16_t kInvalidDestinationIndex[] = u"Invalid destination index (%1)";
inline constexpr char16_t kInvalidDestinationArray[] = u"Invalid destination array";
inline constexpr char16_t kInvalidSourceArray[] = u"Invalid source array";
// Raised as `EIdException` when an encoding is made for a code page no converter knows.
inline constexpr char16_t kInvalidCodePage[] = u"Invalid codepage (%1)";

class IIdTextEncoding;
using IIdTextEncodingPtr = std::shared_ptr<const IIdTextEncoding>;

// Bytes to UTF-16 text and back. Counts are code units and bytes; "pointer" forms take a raw
// buffer of the stated length, which must stay valid for the call only. Forms that write into
// VBytes / VChars never resize them and return how much they wrote.
class IIdTextEncoding {
public:
    virtual ~IIdTextEncoding() = default;

    // Bytes that the code units would encode to.
    virtual qsizetype GetByteCount(const TIdWideChars& AChars) const = 0;
    virtual qsizetype GetByteCount(const TIdWideChars& AChars, qsizetype ACharIndex,
                                   qsizetype ACharCount) const = 0;
    virtual qsizetype GetByteCount(const char16_t* AChars, qsizetype ACharCount) const = 0;
    virtual qsizetype GetByteCount(const QString& AStr) const = 0;
    virtual qsizetype GetByteCount(const QString& AStr, qsizetype ACharIndex,
                                   qsizetype ACharCount) const = 0;

    // Code units to bytes.
    virtual TIdBytes GetBytes(const TIdWideChars& AChars) const = 0;
    virtual TIdBytes GetBytes(const TIdWideChars& AChars, qsizetype ACharIndex,
                              qsizetype ACharCount) const = 0;
    virtual qsizetype GetBytes(const TIdWideChars& AChars, qsizetype ACharIndex,
                               qsizetype ACharCount, TIdBytes& VBytes,
                               qsizetype AByteIndex) const = 0;
    virtual TIdBytes GetBytes(const char16_t* AChars, qsizetype ACharCount) const = 0;
    virtual qsizetype GetBytes(const char16_t* AChars, qsizetype ACharCount, TIdBytes& VBytes,
                               qsizetype AByteIndex) const = 0;
    virtual qsizetype GetBytes(const char16_t* AChars, qsizetype ACharCount, char* ABytes,
                               qsizetype AByteCount) const = 0;
    virtual TIdBytes GetBytes(const QString& AStr) const = 0;
    virtual TIdBytes GetBytes(const QString& AStr, qsizetype ACharIndex,
                              qsizetype ACharCount) const = 0;
    virtual qsizetype GetBytes(const QString& AStr, qsizetype ACharIndex, qsizetype ACharCount,
                               TIdBytes& VBytes, qsizetype AByteIndex) const = 0;

    // Code units that the bytes decode to.
    virtual qsizetype GetCharCount(const TIdBytes& ABytes) const = 0;
    virtual qsizetype GetCharCount(const TIdBytes& ABytes, qsizetype AByteIndex,
                                   qsizetype AByteCount) const = 0;
    virtual qsizetype GetCharCount(const char* ABytes, qsizetype AByteCount) const = 0;

    // Bytes to code units.
    virtual TIdWideChars GetChars(const TIdBytes& ABytes) const = 0;
    virtual TIdWideChars GetChars(const TIdBytes& ABytes, qsizetype AByteIndex,
                                  qsizetype AByteCount) const = 0;
    virtual qsizetype GetChars(const TIdBytes& ABytes, qsizetype AByteIndex, qsizetype AByteCount,
                               TIdWideChars& VChars, qsizetype ACharIndex) const = 0;
    virtual TIdWideChars GetChars(const char* ABytes, qsizetype AByteCount) const = 0;
    virtual qsizetype GetChars(const char* ABytes, qsizetype AByteCount, TIdWideChars& VChars,
                               qsizetype ACharIndex) const = 0;
    virtual qsizetype GetChars(const char* ABytes, qsizetype AByteCount, char16_t* AChars,
                               qsizetype ACharCount) const = 0;

    // Every character is one byte.
    virtual bool GetIsSingleByte() const = 0;
    // Upper bound of bytes for ACharCount code units.
    virtual qsizetype GetMaxByteCount(qsizetype ACharCount) const = 0;
    // Upper bound of code units for AByteCount bytes.
    virtual qsizetype GetMaxCharCount(qsizetype AByteCount) const = 0;
    // The byte-order mark of the encoding, possibly empty.
    virtual TIdBytes GetPreamble() const = 0;

    // Bytes to text.
    virtual QString GetString(const TIdBytes& ABytes) const = 0;
    virtual QString GetString(const TIdBytes& ABytes, qsizetype AByteIndex,
                              qsizetype AByteCount) const = 0;
    virtual QString GetString(const char* ABytes, qsizetype AByteCount) const = 0;
};

// Implements every form on top of the pointer primitives: `GetByteCount`(pointer, count),
// `GetBytes`(pointer, count, pointer, count), `GetCharCount`(pointer, count),
// `GetChars`(pointer, count, pointer, count), `GetMaxByteCount`, `GetMaxCharCount` and
// `GetPreamble` (empty unless overridden). A subclass may also override `GetString`(pointer,
// count) and `GetBytes`(pointer, count) with a one-pass bulk conversion; every form returning a
// new array or text goes through those two.
class TIdTextEncodingBase : public IIdTextEncoding {
public:
    qsizetype GetByteCount(const TIdWideChars& AChars) const override;
    qsizetype GetByteCount(const TIdWideChars& AChars, qsizetype ACharIndex,
                           qsizetype ACharCount) const override;
    qsizetype GetByteCount(const char16_t* AChars, qsizetype ACharCount) const override = 0;
    qsizetype GetByteCount(const QString& AStr) const override;
    qsizetype GetByteCount(const QString& AStr, qsizetype ACharIndex,
                           qsizetype ACharCount) const override;

    TIdBytes GetBytes(const TIdWideChars& AChars) const override;
    TIdBytes GetBytes(const TIdWideChars& AChars, qsizetype ACharIndex,
                      qsizetype ACharCount) const override;
    qsizetype GetBytes(const TIdWideChars& AChars, qsizetype ACharIndex, qsizetype ACharCount,
                       TIdBytes& VBytes, qsizetype AByteIndex) const override;
    TIdBytes GetBytes(const char16_t* AChars, qsizetype ACharCount) const override;
    qsizetype GetBytes(const char16_t* AChars, qsizetype ACharCount, TIdBytes& VBytes,
                       qsizetype AByteIndex) const override;
    qsizetype GetBytes(const char16_t* AChars, qsizetype ACharCount, char* ABytes,
                       qsizetype AByteCount) const override = 0;
    TIdBytes GetBytes(const QString& AStr) const override;
    TIdBytes GetBytes(const QString& AStr, qsizetype ACharIndex,
                      qsizetype ACharCount) const override;
    qsizetype GetBytes(const QString& AStr, qsizetype ACharIndex, qsizetype ACharCount,
                       TIdBytes& VBytes, qsizetype AByteIndex) const override;

    qsizetype GetCharCount(const TIdBytes& ABytes) const override;
    qsizetype GetCharCount(const TIdBytes& ABytes, qsizetype AByteIndex,
                           qsizetype AByteCount) const override;
    qsizetype GetCharCount(const char* ABytes, qsizetype AByteCount) const override = 0;

    TIdWideChars GetChars(const TIdBytes& ABytes) const override;
    TIdWideChars GetChars(const TIdBytes& ABytes, qsizetype AByteIndex,
                          qsizetype AByteCount) const override;
    qsizetype GetChars(const TIdBytes& ABytes, qsizetype AByteIndex, qsizetype AByteCount,
                       TIdWideChars& VChars, qsizetype ACharIndex) const override;
    TIdWideChars GetChars(const char* ABytes, qsizetype AByteCount) const override;
    qsizetype GetChars(const char* ABytes, qsizetype AByteCount, TIdWideChars& VChars,
                       qsizetype ACharIndex) const override;
    qsizetype GetChars(const char* ABytes, qsizetype AByteCount, char16_t* AChars,
                       qsizetype ACharCount) const override = 0;

    bool GetIsSingleByte() const override { return FIsSingleByte; }
    TIdBytes GetPreamble() const override { return {}; }

    QString GetString(const TIdBytes& ABytes) const override;
    QString GetString(const TIdBytes& ABytes, qsizetype AByteIndex,
                      qsizetype AByteCount) const override;
    QString GetString(const char* ABytes, qsizetype AByteCount) const override;

protected:
    TIdTextEncodingBase(bool AIsSingleByte, int AMaxCharSize)
        : FIsSingleByte(AIsSingleByte), FMaxCharSize(AMaxCharSize) {}

    bool FIsSingleByte;
    int FMaxCharSize;
};

// Byte b is the code unit b; a code unit from U+0100 up becomes "?".
class TId8BitEncoding : public TIdTextEncodingBase {
public:
    TId8BitEncoding() : TIdTextEncodingBase(true, 1) {}
    using TIdTextEncodingBase::GetByteCount;
    using TIdTextEncodingBase::GetBytes;
    using TIdTextEncodingBase::GetCharCount;
    using TIdTextEncodingBase::GetChars;
    using TIdTextEncodingBase::GetString;

    qsizetype GetByteCount(const char16_t* AChars, qsizetype ACharCount) const override;
    qsizetype GetBytes(const char16_t* AChars, qsizetype ACharCount, char* ABytes,
                       qsizetype AByteCount) const override;
    TIdBytes GetBytes(const char16_t* AChars, qsizetype ACharCount) const override;
    qsizetype GetCharCount(const char* ABytes, qsizetype AByteCount) const override;
    qsizetype GetChars(const char* ABytes, qsizetype AByteCount, char16_t* AChars,
                       qsizetype ACharCount) const override;
    QString GetString(const char* ABytes, qsizetype AByteCount) const override;
    qsizetype GetMaxByteCount(qsizetype ACharCount) const override { return ACharCount; }
    qsizetype GetMaxCharCount(qsizetype AByteCount) const override { return AByteCount; }
};

// Bytes below 0x80 are the same code unit, every other byte U+FFFD; a code unit from U+0080 up
// becomes "?".
class TIdASCIIEncoding : public TIdTextEncodingBase {
public:
    TIdASCIIEncoding() : TIdTextEncodingBase(true, 1) {}
    using TIdTextEncodingBase::GetByteCount;
    using TIdTextEncodingBase::GetBytes;
    using TIdTextEncodingBase::GetCharCount;
    using TIdTextEncodingBase::GetChars;
    using TIdTextEncodingBase::GetString;

    qsizetype GetByteCount(const char16_t* AChars, qsizetype ACharCount) const override;
    qsizetype GetBytes(const char16_t* AChars, qsizetype ACharCount, char* ABytes,
                       qsizetype AByteCount) const override;
    TIdBytes GetBytes(const char16_t* AChars, qsizetype ACharCount) const override;
    qsizetype GetCharCount(const char* ABytes, qsizetype AByteCount) const override;
    qsizetype GetChars(const char* ABytes, qsizetype AByteCount, char16_t* AChars,
                       qsizetype ACharCount) const override;
    QString GetString(const char* ABytes, qsizetype AByteCount) const override;
    qsizetype GetMaxByteCount(qsizetype ACharCount) const override { return ACharCount; }
    qsizetype GetMaxCharCount(qsizetype AByteCount) const override { return AByteCount; }
};

// Each pair of bytes is one code unit, low byte first; an odd last byte is dropped. Surrogates
// are copied as they are, never checked.
class TIdUTF16LittleEndianEncoding : public TIdTextEncodingBase {
public:
    TIdUTF16LittleEndianEncoding() : TIdTextEncodingBase(false, 4) {}
    using TIdTextEncodingBase::GetByteCount;
    using TIdTextEncodingBase::GetBytes;
    using TIdTextEncodingBase::GetCharCount;
    using TIdTextEncodingBase::GetChars;
    using TIdTextEncodingBase::GetString;

    qsizetype GetByteCount(const char16_t* AChars, qsizetype ACharCount) const override;
    qsizetype GetBytes(const char16_t* AChars, qsizetype ACharCount, char* ABytes,
                       qsizetype AByteCount) const override;
    TIdBytes GetBytes(const char16_t* AChars, qsizetype ACharCount) const override;
    qsizetype GetCharCount(const char* ABytes, qsizetype AByteCount) const override;
    qsizetype GetChars(const char* ABytes, qsizetype AByteCount, char16_t* AChars,
                       qsizetype ACharCount) const override;
    QString GetString(const char* ABytes, qsizetype AByteCount) const override;
    qsizetype GetMaxByteCount(qsizetype ACharCount) const override;
    qsizetype GetMaxCharCount(qsizetype AByteCount) const override;
    TIdBytes GetPreamble() const override;
};

// As the little-endian class, high byte first.
class TIdUTF16BigEndianEncoding : public TIdUTF16LittleEndianEncoding {
public:
    using TIdUTF16LittleEndianEncoding::GetBytes;
    using TIdUTF16LittleEndianEncoding::GetChars;
    using TIdUTF16LittleEndianEncoding::GetString;

    qsizetype GetBytes(const char16_t* AChars, qsizetype ACharCount, char* ABytes,
                       qsizetype AByteCount) const override;
    TIdBytes GetBytes(const char16_t* AChars, qsizetype ACharCount) const override;
    qsizetype GetChars(const char* ABytes, qsizetype AByteCount, char16_t* AChars,
                       qsizetype ACharCount) const override;
    QString GetString(const char* ABytes, qsizetype AByteCount) const override;
    TIdBytes GetPreamble() const override;
};

// A Windows code page converted by the platform's converter (see the top of this header).
// Construction raises `EIdException` "Invalid codepage (%d)" for a code page no converter knows;
// code page 0 resolves to 1252, and 20127 falls back to 1252 where no converter knows it.
// Conversion never fails on malformed input: the converter substitutes (U+FFFD or U+001A when
// decoding, its substitution byte when encoding); an incomplete multi-byte sequence at the very
// end of the input is substituted or, rarely, dropped. A buffer too small for the whole result
// converts nothing (0).
// The two flag words are recorded as given but change nothing: Qt's converters have no strict
// mode, and every encoding of this program is made with flags 0 anyway.
class TIdMBCSEncoding : public TIdTextEncodingBase {
public:
    TIdMBCSEncoding();
    explicit TIdMBCSEncoding(uint32_t ACodePage);
    TIdMBCSEncoding(uint32_t ACodePage, uint32_t AMBToWCharFlags, uint32_t AWCharToMBFlags);
    using TIdTextEncodingBase::GetByteCount;
    using TIdTextEncodingBase::GetBytes;
    using TIdTextEncodingBase::GetCharCount;
    using TIdTextEncodingBase::GetChars;
    using TIdTextEncodingBase::GetString;

    // The code page after resolution (0 becomes 1252).
    uint32_t CodePage() const { return FCodePage; }

    qsizetype GetByteCount(const char16_t* AChars, qsizetype ACharCount) const override;
    qsizetype GetBytes(const char16_t* AChars, qsizetype ACharCount, char* ABytes,
                       qsizetype AByteCount) const override;
    TIdBytes GetBytes(const char16_t* AChars, qsizetype ACharCount) const override;
    qsizetype GetCharCount(const char* ABytes, qsizetype AByteCount) const override;
    qsizetype GetChars(const char* ABytes, qsizetype AByteCount, char16_t* AChars,
                       qsizetype ACharCount) const override;
    QString GetString(const char* ABytes, qsizetype AByteCount) const override;
    qsizetype GetMaxByteCount(qsizetype ACharCount) const override;
    qsizetype GetMaxCharCount(qsizetype AByteCount) const override;
    TIdBytes GetPreamble() const override;

protected:
    uint32_t FCodePage = 0;
    uint32_t FMBToWCharFlags = 0;
    uint32_t FWCharToMBFlags = 0;

private:
    // Converter name for Qt (empty for the built-in Windows-1252 table).
    QByteArray FConverterName;
};

// Code page 65000.
class TIdUTF7Encoding : public TIdMBCSEncoding {
public:
    TIdUTF7Encoding() : TIdMBCSEncoding(65000) {}
    qsizetype GetMaxByteCount(qsizetype ACharCount) const override;
    qsizetype GetMaxCharCount(qsizetype AByteCount) const override;
};

// Code page 65001. Malformed sequences decode to U+FFFD; an initial byte-order mark stays as
// U+FEFF (the preamble is a separate matter, see `GetPreamble`).
class TIdUTF8Encoding : public TIdMBCSEncoding {
public:
    TIdUTF8Encoding() : TIdMBCSEncoding(65001) {}
    using TIdMBCSEncoding::GetBytes;
    using TIdMBCSEncoding::GetString;

    TIdBytes GetBytes(const char16_t* AChars, qsizetype ACharCount) const override;
    QString GetString(const char* ABytes, qsizetype AByteCount) const override;
    qsizetype GetMaxByteCount(qsizetype ACharCount) const override;
    qsizetype GetMaxCharCount(qsizetype AByteCount) const override;
};

// The shared encodings. `tekDefault` stands for `tekASCII`.
enum TextEncodingKind {
    tekDefault,
    tekSystemAnsi,
    tek8Bit,
    tekASCII,
    tekUTF16BE,
    tekUTF16LE,
    tekUTF7,
    tekUTF8
};

// The one instance of that kind, made on first request and kept until the program ends.
IIdTextEncodingPtr SharedTextEncoding(TextEncodingKind AKind);

// Leaves a present encoding alone; sets an empty one to SharedTextEncoding(AKind).
void AssignDefaultTextEncoding(IIdTextEncodingPtr& VEncoding, TextEncodingKind AKind);

// Converter name that Qt's QStringDecoder / QStringEncoder take for a Windows code page, or null
// when this program knows no converter for it. 1252 (and 0) use a built-in table and give
// "windows-1252" here only for reference.
const char* CodePageConverterName(uint32_t ACodePage);

// Every code page that has a converter name, in ascending order.
std::vector<uint32_t> CodePagesWithConverter();

// Text of ABytes from AStartIndex (0-based) over ALength bytes (-1: to the end; clamped to what
// is there). No range or an empty one gives empty text, never an error. No encoding means ASCII.
QString DecodeText(const TIdBytes& ABytes, qsizetype AStartIndex = 0, qsizetype ALength = -1,
                   const IIdTextEncodingPtr& AByteEncoding = nullptr);

// DecodeText through the 8-bit encoding.
QString DecodeTextRaw(const TIdBytes& ABytes, qsizetype AStartIndex = 0, qsizetype ALength = -1);

// Bytes of AText from AIndex (1-based) over ALength characters (-1: to the end; clamped to what
// is there). Empty text or range gives an empty array. No encoding means ASCII. An AIndex below
// 1 raises "Character index out of bounds (%d)".
TIdBytes EncodeText(const QString& AText, qsizetype ALength = -1, qsizetype AIndex = 1,
                    const IIdTextEncodingPtr& AByteEncoding = nullptr);

// Appends ALength bytes at AData to ATarget; AData must not point into ATarget. QByteArray::append
// goes through a general insert; body reading appends every line and wants the plain growth and
// copy.
inline void AppendBytes(QByteArray& ATarget, const char* AData, qsizetype ALength) {
    if (ALength <= 0) return;
    const qsizetype at = ATarget.size();
    ATarget.resize(at + ALength);
    std::memcpy(ATarget.data() + at, AData, static_cast<size_t>(ALength));
}

// Whether ASet holds AChar. For the short character sets of header parsing: QStringView::contains
// with a single character runs a general substring search, many times slower.
inline bool CharIn(QStringView ASet, QChar AChar) {
    for (const QChar c : ASet) {
        if (c == AChar) return true;
    }
    return false;
}

// The lines of AText, cut at CR LF, at a lone CR and at a lone LF. A break at the very end makes
// no empty last line; empty text gives no lines.
QStringList SplitTextLines(QStringView AText);

}  // namespace korvane::mime
