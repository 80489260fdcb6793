// 8-bit text in the fixed ANSI code page, Windows-1252.
//
// The five bytes that the code page leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the
// characters of the same value, so every byte sequence survives a round trip. A character the code
// page cannot represent (a surrogate pair counts as one character) becomes "?".
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace korvane::store {

inline constexpr char kAnsiDefaultChar = '?';

// The character that byte `AByte` stands for.
char16_t AnsiToUnicode(unsigned char AByte);

// The byte for `AChar`, or -1 when the code page cannot represent it.
int UnicodeToAnsi(char16_t AChar);

QByteArray ToAnsi(QStringView AText);
QString FromAnsi(QByteArrayView ABytes);

}  // namespace korvane::store
