/*
 * Converts between Windows-1252 bytes and UTF-16. Only the bytes 0x80 to 0x9F differ from Latin-1,
 * so a 32-entry table covers them. ToAnsi and FromAnsi apply the single-character functions to
 * each character or byte in turn.
 */
#include "store/AnsiText.h"

#include <array>

namespace korvane::store {

namespace {

// Characters of the bytes 0x80 to 0x9F; the unassigned bytes stand for themselves.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};

}  // namespace

char16_t AnsiToUnicode(unsigned char AByte) {
    if (AByte >= 0x80 && AByte < 0xA0) return kHighControls[AByte - 0x80];
    return AByte;
}

int UnicodeToAnsi(char16_t AChar) {
    if (AChar < 0x80 || (AChar >= 0xA0 && AChar <= 0xFF)) return AChar;
    // Searches the table linearly: U+20AC is at index 0, giving 0x80. U+0080 appears nowhere in
    // it, so it yields -1.
    for (int i = 0; i < 32; ++i) {
        if (kHighControls[i] == AChar) return 0x80 + i;
    }
    return -1;
}

QByteArray ToAnsi(QStringView AText) {
    QByteArray result;
    result.reserve(AText.size());
    for (qsizetype i = 0; i < AText.size(); ++i) {
        const char16_t c = AText[i].unicode();
        // The pair becomes a single "?"; a lone surrogate falls through to UnicodeToAnsi, which
        // returns -1.
        if (QChar::isHighSurrogate(c) && i + 1 < AText.size() &&
            QChar::isLowSurrogate(AText[i + 1].unicode())) {
            ++i;
            result.append(kAnsiDefaultChar);
            continue;
        }
        const int b = UnicodeToAnsi(c);
        result.append(b < 0 ? kAnsiDefaultChar : static_cast<char>(b));
    }
    return result;
}

QString FromAnsi(QByteArrayView ABytes) {
    // There is one character per byte, and the loop writes every slot, so uninitialized storage is
    // fine.
    QString result(ABytes.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(result.data());
    for (qsizetype i = 0; i < ABytes.size(); ++i) {
        out[i] = AnsiToUnicode(static_cast<unsigned char>(ABytes[i]));
    }
    return result;
}

}  // namespace korvane::store
