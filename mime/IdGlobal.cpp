/*
 * Converts between UTF-16 text and bytes for several encodings: Windows-1252 through a built-in
 * table, 8-bit and ASCII, both UTF-16 byte orders, and code pages looked up by number and
 * converted through Qt's converters. Each encoding class supplies pointer-and-count primitives
 * (byte count, char count, bytes, chars, string), and TIdTextEncodingBase wraps them in overloads
 * for byte arrays, wide-char vectors and QStrings that check ranges and size the result before
 * delegating. Converters other than Qt's own are flushed by feeding one extra character or byte
 * and trimming what it produced, so each call stands alone. Shared encoding instances, code-page
 * queries, decode/encode helpers with clipped ranges and a line splitter sit on top.
 */
#include "mime/IdGlobal.h"

#include <QByteArrayView>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <iterator>

namespace korvane::mime {

namespace {

// Throws the general korvane::Exception with AText, not an EIdException.
[[noreturn]] void Raise(const char16_t* AText) {
    throw korvane::Exception(QString::fromUtf16(AText));
}

// QString::arg fills the lowest-numbered placeholder of AFormat with AValue.
[[noreturn]] void Raise(const char16_t* AFormat, qsizetype AValue) {
    throw korvane::Exception(QString::fromUtf16(AFormat).arg(AValue));
}

// Range of a code-unit array, counted from 0.
void CheckCharArrayRange(qsizetype ASize, qsizetype ACharIndex, qsizetype ACharCount) {
    // The index must fall inside the array even when the count is 0, so an empty array always
    // raises here.
    if (ACharIndex < 0 || ACharIndex >= ASize) Raise(kCharacterIndexOutOfBounds, ACharIndex);
    if (ACharCount < 0 || ACharCount > ASize - ACharIndex) Raise(kInvalidCount, ACharCount);
}

// Range of a string, counted from 1. An index past the end is caught by the count check.
void CheckStringRange(qsizetype ALength, qsizetype ACharIndex, qsizetype ACharCount) {
    if (ACharIndex < 1) Raise(kCharacterIndexOutOfBounds, ACharIndex);
    // ALength - ACharIndex + 1 is what remains from the 1-based index. For a length of 5, index 6
    // with count 0 passes, while index 7 raises whatever the count, because even 0 exceeds -1.
    if (ACharCount < 0 || ACharCount > ALength - ACharIndex + 1) Raise(kInvalidCount, ACharCount);
}

// Range of a byte array, counted from 0. False when there is nothing to convert: a count of 0,
// or a negative one, gives 0 without an error.
bool CheckByteRange(qsizetype ASize, qsizetype AByteIndex, qsizetype AByteCount) {
    // An empty array always raises, because no index is below a size of 0.
    if (AByteIndex < 0 || AByteIndex >= ASize) Raise(kInvalidDestinationIndex, AByteIndex);
    // A negative count passes this check and then makes the function return false.
    if (AByteCount > ASize - AByteIndex) Raise(kInvalidDestinationArray);
    return AByteCount > 0;
}

// QChar is one UTF-16 code unit, so its buffer can be read as char16_t. The non-const overload
// calls data(), which detaches a shared QString before it is written.
const char16_t* StringData(const QString& AStr) {
    return reinterpret_cast<const char16_t*>(AStr.constData());
}

char16_t* StringData(QString& AStr) { return reinterpret_cast<char16_t*>(AStr.data()); }

// ---- Windows-1252, the system ANSI code page -------------------------------------------------

// Bytes 0x80..0x9F; the rest of the code page equals Latin-1. The five bytes the code page leaves
// unassigned stand for the C1 control of the same value, so every byte survives a round trip.
constexpr char16_t kAnsiHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98..9F
};

// Characters below 0x80 and from 0xA0 to 0xFF are their own bytes. Anything else is searched in
// the 32 entries for 0x80..0x9F, and any character not found there becomes "?".
char AnsiByteOf(char16_t AChar) {
    if (AChar < 0x80 || (AChar >= 0xA0 && AChar <= 0xFF)) return static_cast<char>(AChar);
    for (int i = 0; i < 32; ++i) {
        if (kAnsiHigh[i] == AChar) return static_cast<char>(0x80 + i);
    }
    return '?';
}

// Writes exactly ACount characters into AOut, one for each byte; only bytes 0x80..0x9F go through
// the table.
void AnsiDecode(const char* ABytes, qsizetype ACount, char16_t* AOut) {
    for (qsizetype i = 0; i < ACount; ++i) {
        const auto b = static_cast<unsigned char>(ABytes[i]);
        AOut[i] = (b >= 0x80 && b < 0xA0) ? kAnsiHigh[b - 0x80] : char16_t(b);
    }
}

// Bulk form: Qt's vectorised Latin-1 conversion, then the characters of bytes 0x80..0x9F, found
// eight bytes at a time.
QString AnsiDecode(const char* ABytes, qsizetype ACount) {
    // kOnes repeats 0x01 in each of the eight byte lanes and kHigh repeats 0x80, so one 64-bit
    // operation handles eight bytes at once.
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    constexpr uint64_t kHigh = 0x8080808080808080ULL;
    QString result = QString::fromLatin1(ABytes, ACount);
    char16_t* chars = StringData(result);
    for (qsizetype i = 0; i < ACount; i += 8) {
        // Any last chunk shorter than eight bytes skips the word test and is always scanned byte
        // by byte.
        const qsizetype n = std::min<qsizetype>(8, ACount - i);
        if (n == 8) {
            uint64_t word;
            std::memcpy(&word, ABytes + i, 8);
            // A byte is zero here exactly where the byte of the text lies in 0x80..0x9F.
            const uint64_t marked = (word & (0xE0 * kOnes)) ^ kHigh;
            // This is the usual zero-byte test: it is nonzero exactly when some lane of marked is
            // zero. For byte 0x93, 0x93 & 0xE0 = 0x80 and 0x80 ^ 0x80 = 0, so the chunk is
            // scanned. For 0xA5 the lane becomes 0x20, and for 0x41 it becomes 0xC0, so neither
            // marks its chunk.
            if (((marked - kOnes) & ~marked & kHigh) == 0) continue;
        }
        for (qsizetype j = i; j < i + n; ++j) {
            // After fromLatin1 each character equals its byte, so masking with 0xFFE0 and
            // comparing with 0x80 selects exactly the characters 0x80..0x9F, which are then
            // replaced from the table.
            if ((chars[j] & 0xFFE0) == 0x80) chars[j] = kAnsiHigh[chars[j] - 0x80];
        }
    }
    return result;
}

// True when a byte of the range is from 0x80 up.
bool HasHighByte(const char* ABytes, qsizetype ACount) {
    // Each byte is ORed into its own lane of seen, so a set top bit in any byte stays set in lane
    // bit 7. memcpy loads unaligned words without breaking aliasing rules.
    uint64_t seen = 0;
    qsizetype i = 0;
    for (; i + 8 <= ACount; i += 8) {
        uint64_t word;
        std::memcpy(&word, ABytes + i, 8);
        seen |= word;
    }
    // This picks up the zero to seven bytes left after the last full word.
    for (; i < ACount; ++i) seen |= static_cast<unsigned char>(ABytes[i]);
    return (seen & 0x8080808080808080ULL) != 0;
}

// Gives one byte per character, with "?" where the table has no byte, so the output length always
// equals ACount.
void AnsiEncode(const char16_t* AChars, qsizetype ACount, char* AOut) {
    for (qsizetype i = 0; i < ACount; ++i) AOut[i] = AnsiByteOf(AChars[i]);
}

// ---- Code pages and their converters ---------------------------------------------------------

struct CodePageConverter {
    uint16_t CodePage;
    const char* Name;  // as QStringDecoder / QStringEncoder take it
    // GetMaxByteCount scales by this value, and a value of 1 marks the encoding as single-byte.
    int MaxCharSize;   // most bytes one character takes
};

// Every code page of the charset table for which Qt (through ICU) has a real converter, in
// ascending order. The code pages of the table missing here (Johab, most Macintosh scripts, CNS,
// IA5, T.61, ISO 6937, a few EBCDIC pages, Europa) have none and are unknown code pages.
// Where Windows' own code page is a vendor variant, the converter of that variant is named
// (windows-936, windows-949, windows-950).
constexpr CodePageConverter kConverters[] = {
    {37, "IBM037", 1},
    {437, "IBM437", 1},
    {500, "IBM500", 1},
    {708, "ASMO-708", 1},
    {720, "ibm-720", 1},
    {737, "ibm-737", 1},
    {775, "IBM775", 1},
    {850, "IBM850", 1},
    {852, "IBM852", 1},
    {855, "IBM855", 1},
    {857, "IBM857", 1},
    {858, "IBM00858", 1},
    {860, "IBM860", 1},
    {861, "IBM861", 1},
    {862, "IBM862", 1},
    {863, "IBM863", 1},
    {864, "IBM864", 1},
    {865, "IBM865", 1},
    {866, "IBM866", 1},
    {869, "IBM869", 1},
    {870, "IBM870", 1},
    {874, "windows-874", 1},
    {875, "ibm-875", 1},
    {932, "Shift_JIS", 2},
    {936, "windows-936", 2},
    {949, "windows-949", 2},
    {950, "windows-950", 2},
    {1026, "IBM1026", 1},
    {1047, "IBM1047", 1},
    {1140, "IBM01140", 1},
    {1141, "IBM01141", 1},
    {1142, "IBM01142", 1},
    {1143, "IBM01143", 1},
    {1144, "IBM01144", 1},
    {1145, "IBM01145", 1},
    {1146, "IBM01146", 1},
    {1147, "IBM01147", 1},
    {1148, "IBM01148", 1},
    {1149, "IBM01149", 1},
    {1200, "UTF-16LE", 4},
    {1201, "UTF-16BE", 4},
    {1250, "windows-1250", 1},
    {1251, "windows-1251", 1},
    {1252, "windows-1252", 1},  // converted by the built-in table above
    {1253, "windows-1253", 1},
    {1254, "windows-1254", 1},
    {1255, "windows-1255", 1},
    {1256, "windows-1256", 1},
    {1257, "windows-1257", 1},
    {1258, "windows-1258", 1},
    {10000, "macintosh", 1},
    {10006, "x-mac-greek", 1},
    {10007, "x-mac-cyrillic", 1},
    {10029, "x-mac-centraleurroman", 1},
    {10081, "x-mac-turkish", 1},
    {12000, "UTF-32LE", 4},
    {12001, "UTF-32BE", 4},
    {20127, "US-ASCII", 1},
    {20273, "IBM273", 1},
    {20277, "IBM277", 1},
    {20278, "IBM278", 1},
    {20280, "IBM280", 1},
    {20284, "IBM284", 1},
    {20285, "IBM285", 1},
    {20290, "IBM290", 1},
    {20297, "IBM297", 1},
    {20420, "IBM420", 1},
    {20424, "IBM424", 1},
    {20838, "IBM-Thai", 1},
    {20866, "KOI8-R", 1},
    {20871, "IBM871", 1},
    {20932, "EUC-JP", 3},
    {20936, "GB2312", 2},
    {20949, "EUC-KR", 2},
    {21025, "ibm-1025", 1},
    {21866, "KOI8-U", 1},
    {28591, "ISO-8859-1", 1},
    {28592, "ISO-8859-2", 1},
    {28593, "ISO-8859-3", 1},
    {28594, "ISO-8859-4", 1},
    {28595, "ISO-8859-5", 1},
    {28596, "ISO-8859-6", 1},
    {28597, "ISO-8859-7", 1},
    {28598, "ISO-8859-8", 1},
    {28599, "ISO-8859-9", 1},
    {28603, "ISO-8859-13", 1},
    {28605, "ISO-8859-15", 1},
    {38598, "ISO-8859-8-I", 1},
    {50220, "ISO-2022-JP", 5},
    {50221, "ISO-2022-JP", 5},  // also reads the half-width katakana this variant adds
    {50225, "ISO-2022-KR", 5},
    {50227, "ISO-2022-CN", 5},
    {50930, "ibm-930", 3},
    {50931, "ibm-931", 3},
    {50933, "ibm-933", 3},
    {50935, "ibm-935", 3},
    {50937, "ibm-937", 3},
    {50939, "ibm-939", 3},
    {51936, "EUC-CN", 2},
    {51949, "EUC-KR", 2},
    {52936, "HZ-GB-2312", 5},
    {54936, "GB18030", 4},
    {57002, "x-iscii-de", 4},
    {57003, "x-iscii-be", 4},
    {57004, "x-iscii-ta", 4},
    {57005, "x-iscii-te", 4},
    {57006, "x-iscii-as", 4},
    {57007, "x-iscii-or", 4},
    {57008, "x-iscii-ka", 4},
    {57009, "x-iscii-ma", 4},
    {57010, "x-iscii-gu", 4},
    {57011, "x-iscii-pa", 4},
    {65000, "UTF-7", 5},
    {65001, "UTF-8", 4},
};

// Code page 0 stands for this one, and it is the only entry converted without a Qt converter.
constexpr uint32_t kAnsiCodePage = 1252;

const CodePageConverter* FindConverter(uint32_t ACodePage) {
    const auto* end = std::end(kConverters);
    // The binary search relies on kConverters staying sorted by CodePage. An entry added out of
    // order would make lookups miss.
    const auto* it = std::lower_bound(
        std::begin(kConverters), end, ACodePage,
        [](const CodePageConverter& AEntry, uint32_t AValue) { return AEntry.CodePage < AValue; });
    // Only an exact match counts. For 29001 the search stops at 38598, which differs, so the
    // result is null.
    return (it != end && it->CodePage == ACodePage) ? it : nullptr;
}

// A converter entry that Qt can actually use; 1252 needs no converter.
const CodePageConverter* UsableConverter(uint32_t ACodePage) {
    const CodePageConverter* entry = FindConverter(ACodePage);
    if (entry == nullptr) return nullptr;
    if (entry->CodePage == kAnsiCodePage) return entry;
    // Qt reports an invalid converter for a name it cannot resolve. Both directions are required,
    // and without either one the code page is treated as unknown.
    if (!QStringDecoder(entry->Name).isValid() || !QStringEncoder(entry->Name).isValid()) {
        return nullptr;
    }
    return entry;
}

// Qt's own converters (UTF-8, UTF-16, UTF-32, Latin-1) finish every call as complete input.
// The others run through ICU without ever being flushed: a stateful encoder (ISO-2022, HZ,
// EBCDIC with shift codes, UTF-7) would end in its shifted state, UTF-7 would even lose its last
// bits, and a decoder that looks one byte ahead (ISCII) would hold back the last character.
bool IsQtOwnConverter(const QByteArray& AName) {
    // Only these names get a single stateless call. Every other name takes the flushing paths
    // below.
    return AName == "UTF-8" || AName.startsWith("UTF-16") || AName.startsWith("UTF-32") ||
           AName == "ISO-8859-1";
}

// Decoding keeps an initial byte-order mark as U+FEFF, as every other byte sequence is kept.
QString ConverterDecode(const QByteArray& AName, const char* ABytes, qsizetype ACount) {
    const QByteArrayView input(ABytes, ACount);
    if (IsQtOwnConverter(AName)) {
        // ConvertInitialBom keeps a leading byte-order mark as U+FEFF instead of dropping it.
        return QStringDecoder(AName.constData(), QStringConverter::Flag::Stateless |
                                                     QStringConverter::Flag::ConvertInitialBom)
            .decode(input);
    }
    // One NUL byte more pushes out what the decoder holds back; what that NUL gives on its own
    // is then cut off again.
    const QByteArrayView nul("\0", 1);
    // A stateful decoder is used so that the NUL fed next continues from where the input ended.
    QStringDecoder decoder(AName.constData(), QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(input);
    // Decoding the NUL releases any character still held back, followed by whatever the NUL itself
    // decodes to.
    text += decoder.decode(nul);
    // A fresh decoder shows what the NUL gives on its own, usually U+0000, so exactly that much
    // can be chopped off the end.
    const QString nulAlone = QStringDecoder(AName.constData()).decode(nul);
    if (!nulAlone.isEmpty() && text.endsWith(nulAlone)) text.chop(nulAlone.size());
    return text;
}

QByteArray ConverterEncode(const QByteArray& AName, const char16_t* AChars, qsizetype ACount) {
    const QStringView input(AChars, ACount);
    // Qt's own encoders finish within one call, so no terminator is needed.
    if (IsQtOwnConverter(AName)) return QStringEncoder(AName.constData()).encode(input);
    // One character more, encoded by the same encoder, brings it back to its initial state; a
    // second one shows the bytes that character takes there, which are cut off again. UTF-7
    // needs a character that ends a base64 run, "-"; every other converter takes U+0000.
    const char16_t terminator = AName == "UTF-7" ? u'-' : u'\0';
    const QStringView tail(&terminator, 1);
    QStringEncoder encoder(AName.constData());
    // The same encoder object is used for all three calls, so the state left by the input carries
    // into the terminator.
    QByteArray result = encoder.encode(input);
    // closing holds any bytes that return the encoder to its initial state, followed by the
    // terminator's own bytes.
    QByteArray closing = encoder.encode(tail);
    // Now in its initial state, the encoder gives only the terminator's bytes.
    const QByteArray settled = encoder.encode(tail);
    // Chopping those bytes keeps just the return-to-initial-state sequence, which is empty for a
    // stateless converter.
    if (closing.endsWith(settled)) closing.chop(settled.size());
    result += closing;
    return result;
}

}  // namespace

// ---- TIdTextEncodingBase -------------------------------------------------------------------

qsizetype TIdTextEncodingBase::GetByteCount(const TIdWideChars& AChars) const {
    // Each overload here checks or shortens its arguments and then calls the pointer-and-count
    // primitive of the concrete encoding.
    return AChars.empty() ? 0 : GetByteCount(AChars.data(), qsizetype(AChars.size()));
}

qsizetype TIdTextEncodingBase::GetByteCount(const TIdWideChars& AChars, qsizetype ACharIndex,
                                            qsizetype ACharCount) const {
    // Vector indexes are 0-based; the QString overloads below are 1-based.
    CheckCharArrayRange(qsizetype(AChars.size()), ACharIndex, ACharCount);
    return ACharCount == 0 ? 0 : GetByteCount(AChars.data() + ACharIndex, ACharCount);
}

qsizetype TIdTextEncodingBase::GetByteCount(const QString& AStr) const {
    return AStr.isEmpty() ? 0 : GetByteCount(StringData(AStr), AStr.size());
}

qsizetype TIdTextEncodingBase::GetByteCount(const QString& AStr, qsizetype ACharIndex,
                                            qsizetype ACharCount) const {
    CheckStringRange(AStr.size(), ACharIndex, ACharCount);
    // The -1 turns the 1-based index into a pointer offset.
    return ACharCount == 0 ? 0 : GetByteCount(StringData(AStr) + ACharIndex - 1, ACharCount);
}

TIdBytes TIdTextEncodingBase::GetBytes(const TIdWideChars& AChars) const {
    return AChars.empty() ? TIdBytes() : GetBytes(AChars.data(), qsizetype(AChars.size()));
}

TIdBytes TIdTextEncodingBase::GetBytes(const TIdWideChars& AChars, qsizetype ACharIndex,
                                       qsizetype ACharCount) const {
    CheckCharArrayRange(qsizetype(AChars.size()), ACharIndex, ACharCount);
    // A count of 0 reaches the pointer overload, which returns an empty array.
    return GetBytes(AChars.data() + ACharIndex, ACharCount);
}

qsizetype TIdTextEncodingBase::GetBytes(const TIdWideChars& AChars, qsizetype ACharIndex,
                                        qsizetype ACharCount, TIdBytes& VBytes,
                                        qsizetype AByteIndex) const {
    CheckCharArrayRange(qsizetype(AChars.size()), ACharIndex, ACharCount);
    return GetBytes(AChars.data() + ACharIndex, ACharCount, VBytes, AByteIndex);
}

TIdBytes TIdTextEncodingBase::GetBytes(const char16_t* AChars, qsizetype ACharCount) const {
    // The byte count is computed first, so the buffer is allocated once at its final size.
    if (AChars == nullptr || ACharCount <= 0) return {};
    const qsizetype count = GetByteCount(AChars, ACharCount);
    if (count <= 0) return {};
    TIdBytes result(count, Qt::Uninitialized);
    const qsizetype written = GetBytes(AChars, ACharCount, result.data(), count);
    // The primitive may write fewer bytes than counted, or none: the code-page encoding converts
    // nothing when the buffer is too small. The array is cut to what was written, never below 0.
    result.truncate(std::max<qsizetype>(written, 0));
    return result;
}

qsizetype TIdTextEncodingBase::GetBytes(const char16_t* AChars, qsizetype ACharCount,
                                        TIdBytes& VBytes, qsizetype AByteIndex) const {
    // The checks run in this order, so an empty VBytes with a zero count returns 0 without
    // raising.
    if (AChars == nullptr && ACharCount != 0) Raise(kInvalidSourceArray);
    if (VBytes.isEmpty() && ACharCount != 0) Raise(kInvalidDestinationArray);
    if (ACharCount < 0) Raise(kInvalidCount, ACharCount);
    if (ACharCount == 0) return 0;
    // The byte index must point inside VBytes, so writing exactly at its end raises.
    if (AByteIndex < 0 || AByteIndex >= VBytes.size()) Raise(kInvalidDestinationIndex, AByteIndex);
    const qsizetype room = VBytes.size() - AByteIndex;
    // The needed size is computed before writing. For example, with 10 bytes, index 7 and four
    // UTF-16 characters, the room is 3 while 8 bytes are needed, so the call raises and nothing is
    // written.
    if (room < GetByteCount(AChars, ACharCount)) Raise(kInvalidDestinationArray);
    return GetBytes(AChars, ACharCount, VBytes.data() + AByteIndex, room);
}

TIdBytes TIdTextEncodingBase::GetBytes(const QString& AStr) const {
    return AStr.isEmpty() ? TIdBytes() : GetBytes(StringData(AStr), AStr.size());
}

TIdBytes TIdTextEncodingBase::GetBytes(const QString& AStr, qsizetype ACharIndex,
                                       qsizetype ACharCount) const {
    CheckStringRange(AStr.size(), ACharIndex, ACharCount);
    return GetBytes(StringData(AStr) + ACharIndex - 1, ACharCount);
}

qsizetype TIdTextEncodingBase::GetBytes(const QString& AStr, qsizetype ACharIndex,
                                        qsizetype ACharCount, TIdBytes& VBytes,
                                        qsizetype AByteIndex) const {
    CheckStringRange(AStr.size(), ACharIndex, ACharCount);
    return GetBytes(StringData(AStr) + ACharIndex - 1, ACharCount, VBytes, AByteIndex);
}

qsizetype TIdTextEncodingBase::GetCharCount(const TIdBytes& ABytes) const {
    return ABytes.isEmpty() ? 0 : GetCharCount(ABytes.constData(), ABytes.size());
}

qsizetype TIdTextEncodingBase::GetCharCount(const TIdBytes& ABytes, qsizetype AByteIndex,
                                            qsizetype AByteCount) const {
    // An out-of-range index raises, while a zero or negative count gives 0.
    if (!CheckByteRange(ABytes.size(), AByteIndex, AByteCount)) return 0;
    return GetCharCount(ABytes.constData() + AByteIndex, AByteCount);
}

TIdWideChars TIdTextEncodingBase::GetChars(const TIdBytes& ABytes) const {
    return ABytes.isEmpty() ? TIdWideChars() : GetChars(ABytes.constData(), ABytes.size());
}

TIdWideChars TIdTextEncodingBase::GetChars(const TIdBytes& ABytes, qsizetype AByteIndex,
                                           qsizetype AByteCount) const {
    if (!CheckByteRange(ABytes.size(), AByteIndex, AByteCount)) return {};
    return GetChars(ABytes.constData() + AByteIndex, AByteCount);
}

qsizetype TIdTextEncodingBase::GetChars(const TIdBytes& ABytes, qsizetype AByteIndex,
                                        qsizetype AByteCount, TIdWideChars& VChars,
                                        qsizetype ACharIndex) const {
    // The same byte-range rules apply as in GetCharCount.
    if (!CheckByteRange(ABytes.size(), AByteIndex, AByteCount)) return 0;
    return GetChars(ABytes.constData() + AByteIndex, AByteCount, VChars, ACharIndex);
}

TIdWideChars TIdTextEncodingBase::GetChars(const char* ABytes, qsizetype AByteCount) const {
    // Uses the same count-allocate-truncate pattern as the byte-array GetBytes above.
    if (ABytes == nullptr || AByteCount <= 0) return {};
    const qsizetype count = GetCharCount(ABytes, AByteCount);
    if (count <= 0) return {};
    TIdWideChars result(static_cast<size_t>(count));
    const qsizetype written = GetChars(ABytes, AByteCount, result.data(), count);
    result.resize(static_cast<size_t>(std::max<qsizetype>(written, 0)));
    return result;
}

qsizetype TIdTextEncodingBase::GetChars(const char* ABytes, qsizetype AByteCount,
                                        TIdWideChars& VChars, qsizetype ACharIndex) const {
    if (ABytes == nullptr && AByteCount != 0) Raise(kInvalidSourceArray);
    if (AByteCount < 0) Raise(kInvalidCount, AByteCount);
    if (AByteCount == 0) return 0;
    const auto size = qsizetype(VChars.size());
    // Unlike the byte destination, the index may equal the vector's size. Any nonzero character
    // count then fails the room check that follows.
    if (ACharIndex < 0 || ACharIndex > size) Raise(kInvalidDestinationIndex, ACharIndex);
    if (size - ACharIndex < GetCharCount(ABytes, AByteCount)) Raise(kInvalidDestinationArray);
    // The primitive receives all the room from the index to the end, not just the counted amount.
    return GetChars(ABytes, AByteCount, VChars.data() + ACharIndex, size - ACharIndex);
}

QString TIdTextEncodingBase::GetString(const TIdBytes& ABytes) const {
    return ABytes.isEmpty() ? QString() : GetString(ABytes.constData(), ABytes.size());
}

QString TIdTextEncodingBase::GetString(const TIdBytes& ABytes, qsizetype AByteIndex,
                                       qsizetype AByteCount) const {
    if (!CheckByteRange(ABytes.size(), AByteIndex, AByteCount)) return {};
    return GetString(ABytes.constData() + AByteIndex, AByteCount);
}

QString TIdTextEncodingBase::GetString(const char* ABytes, qsizetype AByteCount) const {
    // The string's own buffer is filled directly and then cut to the number of characters actually
    // produced.
    if (ABytes == nullptr || AByteCount <= 0) return {};
    const qsizetype count = GetCharCount(ABytes, AByteCount);
    if (count <= 0) return {};
    QString result(count, Qt::Uninitialized);
    const qsizetype written = GetChars(ABytes, AByteCount, StringData(result), count);
    result.truncate(std::max<qsizetype>(written, 0));
    return result;
}

// ---- TId8BitEncoding -------------------------------------------------------------------------

qsizetype TId8BitEncoding::GetByteCount(const char16_t* /*AChars*/, qsizetype ACharCount) const {
    // One byte per character, whatever the characters are.
    return std::max<qsizetype>(ACharCount, 0);
}

qsizetype TId8BitEncoding::GetBytes(const char16_t* AChars, qsizetype ACharCount, char* ABytes,
                                    qsizetype AByteCount) const {
    if (AChars == nullptr || ABytes == nullptr) return 0;
    const qsizetype count = std::max<qsizetype>(std::min(ACharCount, AByteCount), 0);
    for (qsizetype i = 0; i < count; ++i) {
        // Each code unit is cut to a single byte, and those from U+0100 up become "?". A surrogate
        // half is treated like any other code unit.
        ABytes[i] = AChars[i] < 0x100 ? static_cast<char>(AChars[i]) : '?';
    }
    return count;
}

TIdBytes TId8BitEncoding::GetBytes(const char16_t* AChars, qsizetype ACharCount) const {
    if (AChars == nullptr || ACharCount <= 0) return {};
    // Qt's Latin-1 conversion puts "?" for every code unit from U+0100 up.
    return QStringView(AChars, ACharCount).toLatin1();
}

qsizetype TId8BitEncoding::GetCharCount(const char* /*ABytes*/, qsizetype AByteCount) const {
    return std::max<qsizetype>(AByteCount, 0);
}

qsizetype TId8BitEncoding::GetChars(const char* ABytes, qsizetype AByteCount, char16_t* AChars,
                                    qsizetype ACharCount) const {
    if (ABytes == nullptr || AChars == nullptr) return 0;
    const qsizetype count = std::max<qsizetype>(std::min(AByteCount, ACharCount), 0);
    // Each byte becomes the code point of the same value, so the bytes 0..255 map to
    // U+0000..U+00FF.
    for (qsizetype i = 0; i < count; ++i) AChars[i] = static_cast<unsigned char>(ABytes[i]);
    return count;
}

QString TId8BitEncoding::GetString(const char* ABytes, qsizetype AByteCount) const {
    if (ABytes == nullptr || AByteCount <= 0) return {};
    // fromLatin1 gives the same result as GetChars here and uses Qt's faster bulk conversion.
    return QString::fromLatin1(ABytes, AByteCount);
}

// ---- TIdASCIIEncoding ------------------------------------------------------------------------

qsizetype TIdASCIIEncoding::GetByteCount(const char16_t* /*AChars*/, qsizetype ACharCount) const {
    return std::max<qsizetype>(ACharCount, 0);
}

qsizetype TIdASCIIEncoding::GetBytes(const char16_t* AChars, qsizetype ACharCount, char* ABytes,
                                     qsizetype AByteCount) const {
    if (AChars == nullptr || ABytes == nullptr) return 0;
    const qsizetype count = std::max<qsizetype>(std::min(ACharCount, AByteCount), 0);
    for (qsizetype i = 0; i < count; ++i) {
        // Characters from U+0080 up become "?", so the output always has one byte per character.
        ABytes[i] = AChars[i] < 0x80 ? static_cast<char>(AChars[i]) : '?';
    }
    return count;
}

TIdBytes TIdASCIIEncoding::GetBytes(const char16_t* AChars, qsizetype ACharCount) const {
    if (AChars == nullptr || ACharCount <= 0) return {};
    TIdBytes result(ACharCount, Qt::Uninitialized);
    GetBytes(AChars, ACharCount, result.data(), ACharCount);
    return result;
}

qsizetype TIdASCIIEncoding::GetCharCount(const char* /*ABytes*/, qsizetype AByteCount) const {
    return std::max<qsizetype>(AByteCount, 0);
}

qsizetype TIdASCIIEncoding::GetChars(const char* ABytes, qsizetype AByteCount, char16_t* AChars,
                                     qsizetype ACharCount) const {
    if (ABytes == nullptr || AChars == nullptr) return 0;
    const qsizetype count = std::max<qsizetype>(std::min(AByteCount, ACharCount), 0);
    for (qsizetype i = 0; i < count; ++i) {
        const auto b = static_cast<unsigned char>(ABytes[i]);
        // Bytes from 0x80 up decode to U+FFFD, the Unicode replacement character.
        AChars[i] = b < 0x80 ? char16_t(b) : char16_t(0xFFFD);
    }
    return count;
}

QString TIdASCIIEncoding::GetString(const char* ABytes, qsizetype AByteCount) const {
    if (ABytes == nullptr || AByteCount <= 0) return {};
    // With no byte from 0x80 up, Latin-1 and ASCII decode identically, so Qt's bulk conversion is
    // used.
    if (!HasHighByte(ABytes, AByteCount)) return QString::fromLatin1(ABytes, AByteCount);
    QString result(AByteCount, Qt::Uninitialized);
    GetChars(ABytes, AByteCount, StringData(result), AByteCount);
    return result;
}

// ---- TIdUTF16LittleEndianEncoding / TIdUTF16BigEndianEncoding -------------------------------

qsizetype TIdUTF16LittleEndianEncoding::GetByteCount(const char16_t* /*AChars*/,
                                                     qsizetype ACharCount) const {
    // Every char16_t takes two bytes, and a surrogate pair counts as two characters.
    return std::max<qsizetype>(ACharCount, 0) * 2;
}

qsizetype TIdUTF16LittleEndianEncoding::GetBytes(const char16_t* AChars, qsizetype ACharCount,
                                                 char* ABytes, qsizetype AByteCount) const {
    if (AChars == nullptr || ABytes == nullptr) return 0;
    // Only whole characters that fit are written: with 7 bytes of room, 3 characters and 6 bytes.
    const qsizetype count = std::max<qsizetype>(std::min(ACharCount, AByteCount / 2), 0);
    qToLittleEndian<char16_t>(AChars, count, ABytes);
    return count * 2;
}

TIdBytes TIdUTF16LittleEndianEncoding::GetBytes(const char16_t* AChars,
                                                qsizetype ACharCount) const {
    if (AChars == nullptr || ACharCount <= 0) return {};
    TIdBytes result(ACharCount * 2, Qt::Uninitialized);
    qToLittleEndian<char16_t>(AChars, ACharCount, result.data());
    return result;
}

qsizetype TIdUTF16LittleEndianEncoding::GetCharCount(const char* /*ABytes*/,
                                                     qsizetype AByteCount) const {
    // A trailing odd byte is not counted.
    return std::max<qsizetype>(AByteCount, 0) / 2;
}

qsizetype TIdUTF16LittleEndianEncoding::GetChars(const char* ABytes, qsizetype AByteCount,
                                                 char16_t* AChars, qsizetype ACharCount) const {
    if (ABytes == nullptr || AChars == nullptr) return 0;
    const qsizetype count = std::max<qsizetype>(std::min(AByteCount / 2, ACharCount), 0);
    qFromLittleEndian<char16_t>(ABytes, count, AChars);
    return count;
}

QString TIdUTF16LittleEndianEncoding::GetString(const char* ABytes, qsizetype AByteCount) const {
    // Fewer than two bytes cannot hold a character, and an odd last byte is ignored.
    if (ABytes == nullptr || AByteCount < 2) return {};
    QString result(AByteCount / 2, Qt::Uninitialized);
    qFromLittleEndian<char16_t>(ABytes, result.size(), StringData(result));
    return result;
}

qsizetype TIdUTF16LittleEndianEncoding::GetMaxByteCount(qsizetype ACharCount) const {
    // Gives two bytes per character plus two more; 10 characters give 22.
    return 2 * ACharCount + 2;
}

qsizetype TIdUTF16LittleEndianEncoding::GetMaxCharCount(qsizetype AByteCount) const {
    // For 5 bytes: 5 / 2 + 5 % 2 + 1 = 2 + 1 + 1 = 4.
    return AByteCount / 2 + AByteCount % 2 + 1;
}

TIdBytes TIdUTF16LittleEndianEncoding::GetPreamble() const {
    // fromRawData points at the string literal without copying it; the literal lives for the whole
    // program.
    return TIdBytes::fromRawData("\xFF\xFE", 2);
}

// Sizes and limits are as in the little-endian form; only the byte order of each code unit
// differs.
qsizetype TIdUTF16BigEndianEncoding::GetBytes(const char16_t* AChars, qsizetype ACharCount,
                                              char* ABytes, qsizetype AByteCount) const {
    if (AChars == nullptr || ABytes == nullptr) return 0;
    const qsizetype count = std::max<qsizetype>(std::min(ACharCount, AByteCount / 2), 0);
    qToBigEndian<char16_t>(AChars, count, ABytes);
    return count * 2;
}

TIdBytes TIdUTF16BigEndianEncoding::GetBytes(const char16_t* AChars, qsizetype ACharCount) const {
    if (AChars == nullptr || ACharCount <= 0) return {};
    TIdBytes result(ACharCount * 2, Qt::Uninitialized);
    qToBigEndian<char16_t>(AChars, ACharCount, result.data());
    return result;
}

qsizetype TIdUTF16BigEndianEncoding::GetChars(const char* ABytes, qsizetype AByteCount,
                                              char16_t* AChars, qsizetype ACharCount) const {
    if (ABytes == nullptr || AChars == nullptr) return 0;
    const qsizetype count = std::max<qsizetype>(std::min(AByteCount / 2, ACharCount), 0);
    qFromBigEndian<char16_t>(ABytes, count, AChars);
    return count;
}

QString TIdUTF16BigEndianEncoding::GetString(const char* ABytes, qsizetype AByteCount) const {
    if (ABytes == nullptr || AByteCount < 2) return {};
    QString result(AByteCount / 2, Qt::Uninitialized);
    qFromBigEndian<char16_t>(ABytes, result.size(), StringData(result));
    return result;
}

TIdBytes TIdUTF16BigEndianEncoding::GetPreamble() const {
    return TIdBytes::fromRawData("\xFE\xFF", 2);
}

// ---- TIdMBCSEncoding -------------------------------------------------------------------------

TIdMBCSEncoding::TIdMBCSEncoding() : TIdMBCSEncoding(0, 0, 0) {}

// Code page 0, which the default constructor passes, selects the built-in Windows-1252 table.
TIdMBCSEncoding::TIdMBCSEncoding(uint32_t ACodePage) : TIdMBCSEncoding(ACodePage, 0, 0) {}

TIdMBCSEncoding::TIdMBCSEncoding(uint32_t ACodePage, uint32_t AMBToWCharFlags,
                                 uint32_t AWCharToMBFlags)
    : TIdTextEncodingBase(true, 1),
      FCodePage(ACodePage),
      FMBToWCharFlags(AMBToWCharFlags),
      FWCharToMBFlags(AWCharToMBFlags) {
    // The flags are stored without being checked; only the code page selects the converter.
    const CodePageConverter* entry = UsableConverter(ACodePage == 0 ? kAnsiCodePage : ACodePage);
    // When US-ASCII (20127) has no usable converter, the code falls back to the built-in 1252
    // table and then to 437. An unknown code page gets no fallback and raises.
    if (entry == nullptr && ACodePage == 20127) {
        entry = UsableConverter(kAnsiCodePage);
        if (entry == nullptr) entry = UsableConverter(437);
    }
    if (entry == nullptr) {
        throw EIdException(QString::fromUtf16(kInvalidCodePage).arg(ACodePage));
    }
    // This stores the code page actually chosen, so 0 and a fallback from 20127 both read back as
    // 1252.
    FCodePage = entry->CodePage;
    // An empty converter name is what routes every method below to the built-in table.
    if (FCodePage != kAnsiCodePage) FConverterName = QByteArray(entry->Name);
    FMaxCharSize = entry->MaxCharSize;
    FIsSingleByte = FMaxCharSize == 1;
}

qsizetype TIdMBCSEncoding::GetByteCount(const char16_t* AChars, qsizetype ACharCount) const {
    if (AChars == nullptr || ACharCount <= 0) return 0;
    // A Qt converter gives no size without converting, so the count comes from a full encode, and
    // GetBytes encodes the text a second time.
    if (FConverterName.isEmpty()) return ACharCount;
    return ConverterEncode(FConverterName, AChars, ACharCount).size();
}

qsizetype TIdMBCSEncoding::GetBytes(const char16_t* AChars, qsizetype ACharCount, char* ABytes,
                                    qsizetype AByteCount) const {
    if (AChars == nullptr || ABytes == nullptr || ACharCount <= 0 || AByteCount <= 0) return 0;
    if (FConverterName.isEmpty()) {
        // The table path always writes one byte per character and stops where either buffer ends.
        const qsizetype count = std::min(ACharCount, AByteCount);
        AnsiEncode(AChars, count, ABytes);
        return count;
    }
    // Like the platform's converter, a buffer too small for the whole result converts nothing.
    const QByteArray bytes = ConverterEncode(FConverterName, AChars, ACharCount);
    // Returning 0 here makes the allocating GetBytes in the base return an empty array.
    if (bytes.size() > AByteCount) return 0;
    std::memcpy(ABytes, bytes.constData(), static_cast<size_t>(bytes.size()));
    return bytes.size();
}

TIdBytes TIdMBCSEncoding::GetBytes(const char16_t* AChars, qsizetype ACharCount) const {
    if (AChars == nullptr || ACharCount <= 0) return {};
    if (FConverterName.isEmpty()) {
        TIdBytes result(ACharCount, Qt::Uninitialized);
        AnsiEncode(AChars, ACharCount, result.data());
        return result;
    }
    return ConverterEncode(FConverterName, AChars, ACharCount);
}

qsizetype TIdMBCSEncoding::GetCharCount(const char* ABytes, qsizetype AByteCount) const {
    if (ABytes == nullptr || AByteCount <= 0) return 0;
    if (FConverterName.isEmpty()) return AByteCount;
    return ConverterDecode(FConverterName, ABytes, AByteCount).size();
}

qsizetype TIdMBCSEncoding::GetChars(const char* ABytes, qsizetype AByteCount, char16_t* AChars,
                                    qsizetype ACharCount) const {
    if (ABytes == nullptr || AChars == nullptr || AByteCount <= 0 || ACharCount <= 0) return 0;
    if (FConverterName.isEmpty()) {
        const qsizetype count = std::min(AByteCount, ACharCount);
        AnsiDecode(ABytes, count, AChars);
        return count;
    }
    const QString text = ConverterDecode(FConverterName, ABytes, AByteCount);
    // All or nothing, as for bytes: a result longer than ACharCount writes nothing and returns 0.
    if (text.size() > ACharCount) return 0;
    std::copy_n(StringData(text), text.size(), AChars);
    return text.size();
}

QString TIdMBCSEncoding::GetString(const char* ABytes, qsizetype AByteCount) const {
    if (ABytes == nullptr || AByteCount <= 0) return {};
    if (FConverterName.isEmpty()) return AnsiDecode(ABytes, AByteCount);
    return ConverterDecode(FConverterName, ABytes, AByteCount);
}

qsizetype TIdMBCSEncoding::GetMaxByteCount(qsizetype ACharCount) const {
    // Counts one character more than asked for, to allow for shift or state bytes. For ISO-2022-JP
    // (5 bytes), 10 characters give 55.
    return (ACharCount + 1) * FMaxCharSize;
}

qsizetype TIdMBCSEncoding::GetMaxCharCount(qsizetype AByteCount) const { return AByteCount; }

TIdBytes TIdMBCSEncoding::GetPreamble() const {
    // Only the Unicode code pages have a byte-order mark; every other code page returns an empty
    // array.
    switch (FCodePage) {
        case 1200:
            return TIdBytes::fromRawData("\xFF\xFE", 2);
        case 1201:
            return TIdBytes::fromRawData("\xFE\xFF", 2);
        case 12000:
            return TIdBytes::fromRawData("\xFF\xFE\x00\x00", 4);
        case 12001:
            return TIdBytes::fromRawData("\x00\x00\xFE\xFF", 4);
        case 65001:
            return TIdBytes::fromRawData("\xEF\xBB\xBF", 3);
        default:
            return {};
    }
}

// ---- TIdUTF7Encoding / TIdUTF8Encoding -------------------------------------------------------

qsizetype TIdUTF7Encoding::GetMaxByteCount(qsizetype ACharCount) const {
    // For 10 characters this gives 32.
    return 3 * ACharCount + 2;
}

qsizetype TIdUTF7Encoding::GetMaxCharCount(qsizetype AByteCount) const { return AByteCount; }

TIdBytes TIdUTF8Encoding::GetBytes(const char16_t* AChars, qsizetype ACharCount) const {
    if (AChars == nullptr || ACharCount <= 0) return {};
    return QStringView(AChars, ACharCount).toUtf8();
}

QString TIdUTF8Encoding::GetString(const char* ABytes, qsizetype AByteCount) const {
    if (ABytes == nullptr || AByteCount <= 0) return {};
    // Stateless decodes each call as complete input. ConvertInitialBom keeps a leading byte-order
    // mark as U+FEFF.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(ABytes, AByteCount));
}

qsizetype TIdUTF8Encoding::GetMaxByteCount(qsizetype ACharCount) const {
    // Three bytes per UTF-16 code unit covers the worst case, because a surrogate pair takes 4
    // bytes for two code units.
    return 3 * ACharCount + 3;
}

// Each byte yields at most one code unit, plus one extra.
qsizetype TIdUTF8Encoding::GetMaxCharCount(qsizetype AByteCount) const { return AByteCount + 1; }

// ---- Shared instances and routines -----------------------------------------------------------

IIdTextEncodingPtr SharedTextEncoding(TextEncodingKind AKind) {
    // Function-local statics: made once on first request, safely under concurrent first calls,
    // and kept until the program ends.
    switch (AKind) {
        // This is the built-in Windows-1252 table, because the default constructor selects code
        // page 0.
        case tekSystemAnsi: {
            static const IIdTextEncodingPtr instance = std::make_shared<TIdMBCSEncoding>();
            return instance;
        }
        case tek8Bit: {
            static const IIdTextEncodingPtr instance = std::make_shared<TId8BitEncoding>();
            return instance;
        }
        case tekUTF16BE: {
            static const IIdTextEncodingPtr instance =
                std::make_shared<TIdUTF16BigEndianEncoding>();
            return instance;
        }
        case tekUTF16LE: {
            static const IIdTextEncodingPtr instance =
                std::make_shared<TIdUTF16LittleEndianEncoding>();
            return instance;
        }
        case tekUTF7: {
            static const IIdTextEncodingPtr instance = std::make_shared<TIdUTF7Encoding>();
            return instance;
        }
        case tekUTF8: {
            static const IIdTextEncodingPtr instance = std::make_shared<TIdUTF8Encoding>();
            return instance;
        }
        // tekDefault, tekASCII and any value not listed share a single ASCII instance.
        case tekDefault:
        case tekASCII:
        default: {
            static const IIdTextEncodingPtr instance = std::make_shared<TIdASCIIEncoding>();
            return instance;
        }
    }
}

void AssignDefaultTextEncoding(IIdTextEncodingPtr& VEncoding, TextEncodingKind AKind) {
    // Only a null pointer is filled; an encoding already set is kept.
    if (!VEncoding) VEncoding = SharedTextEncoding(AKind);
}

const char* CodePageConverterName(uint32_t ACodePage) {
    // This reads the table without asking Qt, so it can name a converter that UsableConverter
    // rejects. Code page 0 gives the 1252 name.
    const CodePageConverter* entry = FindConverter(ACodePage == 0 ? kAnsiCodePage : ACodePage);
    return entry == nullptr ? nullptr : entry->Name;
}

std::vector<uint32_t> CodePagesWithConverter() {
    std::vector<uint32_t> result;
    result.reserve(std::size(kConverters));
    // Every table code page is listed, in ascending order, whether or not Qt can open it.
    for (const CodePageConverter& entry : kConverters) result.push_back(entry.CodePage);
    return result;
}

QString DecodeText(const TIdBytes& ABytes, qsizetype AStartIndex, qsizetype ALength,
                   const IIdTextEncodingPtr& AByteEncoding) {
    // AStartIndex is 0-based. A start at or beyond the end gives a length of 0.
    qsizetype length = std::max<qsizetype>(ABytes.size() - AStartIndex, 0);
    // A negative ALength means "to the end". With 10 bytes and a start of 4, ALength -1 gives 6
    // bytes, while 3 gives 3.
    if (ALength >= 0 && ALength < length) length = ALength;
    if (length < 1) return {};
    // A null encoding falls back to the shared ASCII one on the next line.
    if (AByteEncoding) return AByteEncoding->GetString(ABytes, AStartIndex, length);
    return SharedTextEncoding(tekDefault)->GetString(ABytes, AStartIndex, length);
}

QString DecodeTextRaw(const TIdBytes& ABytes, qsizetype AStartIndex, qsizetype ALength) {
    // Each byte becomes the code point of the same value.
    return DecodeText(ABytes, AStartIndex, ALength, SharedTextEncoding(tek8Bit));
}

TIdBytes EncodeText(const QString& AText, qsizetype ALength, qsizetype AIndex,
                    const IIdTextEncodingPtr& AByteEncoding) {
    // AIndex is 1-based, unlike AStartIndex in DecodeText, and it comes after the length. For
    // "hello" with AIndex 2 and a negative ALength, this gives 4 characters, "ello".
    qsizetype length = std::max<qsizetype>(AText.size() - AIndex + 1, 0);
    if (ALength >= 0 && ALength < length) length = ALength;
    if (length < 1) return {};
    if (AByteEncoding) return AByteEncoding->GetBytes(AText, AIndex, length);
    return SharedTextEncoding(tekDefault)->GetBytes(AText, AIndex, length);
}

QStringList SplitTextLines(QStringView AText) {
    QStringList lines;
    const qsizetype size = AText.size();
    const QChar* text = AText.data();
    // The next CR and the next LF at or after the current place, found with the library's fast
    // character search; -1 once there is none, and below the place when it must be searched again.
    qsizetype nextCr = -2;
    qsizetype nextLf = -2;
    qsizetype start = 0;
    // A search position is reused until the line start passes it, so each CR and each LF is found
    // only once overall. For "a\r\nb\nc", the first pass finds CR at 1 and LF at 2 and emits "a".
    // The LF at 2 is skipped as part of the CRLF, and the next searches give no CR and an LF at 4,
    // which ends "b".
    while (start < size) {
        if (nextCr != -1 && nextCr < start) nextCr = AText.indexOf(u'\r', start);
        if (nextLf != -1 && nextLf < start) nextLf = AText.indexOf(u'\n', start);
        // The earlier of the two breaks ends the line; -1 on one side defers to the other.
        const qsizetype lineEnd =
            nextCr < 0 ? nextLf : (nextLf < 0 ? nextCr : std::min(nextCr, nextLf));
        if (lineEnd < 0) break;
        lines.append(QString(text + start, lineEnd - start));
        qsizetype next = lineEnd + 1;
        // CR followed by LF is one break. A lone CR or a lone LF is one break too, so "a\r\rb"
        // gives "a", "" and "b".
        if (text[lineEnd] == u'\r' && next < size && text[next] == u'\n') ++next;
        start = next;
    }
    // Text after the last break forms a final line. Text that ends with a break adds no empty
    // line, and empty text gives an empty list.
    if (start < size) lines.append(QString(text + start, size - start));
    return lines;
}

}  // namespace korvane::mime
