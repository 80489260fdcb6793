// Charset names of messages and the text encodings they stand for.
//
// `CharsetTable` maps every known charset name to a Windows code page; row 0 (the empty name)
// stands for no charset, and a name with code page 0 behaves exactly like a name that is not in
// the table. Names compare whole, untrimmed and without regard to ASCII letter case.
//
// `TextEncodingForCharset` never fails: an empty or unknown name, a name without a code page and
// a code page no converter knows all give the 8-bit encoding, which shows each byte as the
// Latin-1 character of the same value.
//
// The table is a constant and the routines keep no state, so all of this may be used from any
// thread.
#pragma once

#include <QIODevice>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

#include "mime/IdGlobal.h"
#include "mime/IdHeaderList.h"

namespace korvane::mime {

struct CharsetTableRow {
    const char* Name;  // ASCII
    uint16_t CodePage;
};

inline constexpr int kCharsetTableCount = 912;

extern const std::array<CharsetTableRow, kCharsetTableCount> CharsetTable;

// Row of AName in CharsetTable, or of its short form ("UTF8", "UTF16", "UTF16LE", "UTF16BE",
// "UTF32", "UTF32LE", "UTF32BE", "UTF7"); 0 when not found. The empty name gives row 0.
int CharsetTableIndex(const QString& AName);

// Code page of CharsetTableIndex(AName); 0 when not found.
uint16_t CharsetCodePage(const QString& AName);

// The shared encodings for 1200 (UTF-16LE), 1201 (UTF-16BE), 20127 (ASCII), 65000 (UTF-7) and
// 65001 (UTF-8); a new `TIdMBCSEncoding` for any other code page, which raises `EIdException`
// "Invalid codepage (%d)" when no converter knows it.
IIdTextEncodingPtr TextEncodingForCodePage(uint16_t ACodePage);

// The encoding for a charset name; never empty, never raises.
IIdTextEncodingPtr TextEncodingForCharset(const QString& ACharset);

// TextEncodingForCharset of the `charset` parameter of a Content-Type value (the decoder passes
// QuoteMIME); a value without that parameter gives the 8-bit encoding.
IIdTextEncodingPtr TextEncodingForContentType(const QString& AContentType,
                                              TIdHeaderQuotingType AQuoteType);

// Reads ACount bytes from the current position of AStream (all that remain when ACount is
// negative) and decodes the bytes actually read; no encoding means ASCII.
QString ReadTextFromStream(QIODevice& AStream, qsizetype ACount = -1,
                           const IIdTextEncodingPtr& AByteEncoding = nullptr);

// Replace VStrings with the lines of the rest of AStream, decoded in the charset named by
// ACharset / by the charset parameter of AContentType. Lines break at CR LF, at a lone CR and at
// a lone LF; a break at the very end makes no empty last line.
void LoadStringsFromStreamAsCharset(QIODevice& AStream, QStringList& VStrings,
                                    const QString& ACharset);
void LoadStringsFromStreamAsContentType(QIODevice& AStream, QStringList& VStrings,
                                        const QString& AContentType,
                                        TIdHeaderQuotingType AQuoteType);

}  // namespace korvane::mime
