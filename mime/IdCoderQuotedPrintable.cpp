#include "mime/IdCoderQuotedPrintable.h"

#include <cstring>

namespace korvane::mime {

namespace {

bool IsLineBreakByte(char c) { return c == '\r' || c == '\n'; }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

void TIdDecoderQuotedPrintable::DecodeBlock(QByteArrayView ABlock) {
    const char* data = ABlock.data();
    qsizetype n = ABlock.size();

    // Walk back over the block's tail of CR, LF, blank and TAB bytes: the CR and LF bytes stay in
    // their order, the blanks and TABs go. Usually the tail is just the line break, and the block
    // is decoded in place.
    qsizetype tailStart = n;
    bool tailHasBlanks = false;
    while (tailStart > 0) {
        const char c = data[tailStart - 1];
        if (c == ' ' || c == '\t') {
            tailHasBlanks = true;
        } else if (!IsLineBreakByte(c)) {
            break;
        }
        --tailStart;
    }
    if (tailHasBlanks) {
        FTrimmed.resize(0);
        FTrimmed.append(data, tailStart);
        for (qsizetype i = tailStart; i < n; ++i) {
            if (IsLineBreakByte(data[i])) FTrimmed.append(data[i]);
        }
        data = FTrimmed.constData();
        n = FTrimmed.size();
    }
    const char* body = data;
    const qsizetype bodyLength = n;

    FOut.resize(bodyLength);  // decoding never grows the text
    char* out = FOut.data();
    qsizetype written = 0;
    qsizetype i = 0;
    while (i < bodyLength) {
        const void* found = std::memchr(body + i, '=', size_t(bodyLength - i));
        const qsizetype eq = found ? static_cast<const char*>(found) - body : bodyLength;
        std::memcpy(out + written, body + i, size_t(eq - i));
        written += eq - i;
        if (eq >= bodyLength) break;
        i = eq + 1;
        if (i >= bodyLength) break;  // "=" as the very last byte is dropped
        int value = -1;
        int digits = 0;
        while (digits < 2 && i < bodyLength) {
            const int h = HexValue(body[i]);
            if (h < 0) break;
            value = value < 0 ? h : value * 16 + h;
            ++digits;
            ++i;
        }
        if (digits == 0) {
            // Soft line break: skip up to two CR/LF bytes. Before any other byte only the "="
            // goes and the byte stays as text.
            for (int k = 0; k < 2 && i < bodyLength && IsLineBreakByte(body[i]); ++k) ++i;
            continue;
        }
        if (value == ' ' && i < bodyLength && IsLineBreakByte(body[i])) {
            // An encoded blank at the line end keeps the line break as CR LF.
            out[written++] = ' ';
            for (int k = 0; k < 2 && i < bodyLength && IsLineBreakByte(body[i]); ++k) ++i;
            // Room: "=20" (3 bytes) became at most " " plus the CR LF written here, and the
            // consumed line breaks free at least one more byte.
            out[written++] = '\r';
            out[written++] = '\n';
            continue;
        }
        out[written++] = static_cast<char>(value);
    }
    WriteBytes(FOut.constData(), written);
}

}  // namespace korvane::mime
