// Quoted-printable transfer decoder.
//
// Each call decodes one block, normally one line followed by CR LF. Trailing blanks and TABs of
// the block (before its final CR and LF bytes) are removed first. "=" followed by one or two
// hexadecimal digits (either case) gives one byte, a single digit giving 0..15; "=" before the line
// break is a soft break that joins the line to the next; "=" before any other byte is dropped and
// that byte stays as text.
#pragma once

#include "mime/IdCoder.h"

namespace korvane::mime {

class TIdDecoderQuotedPrintable : public TIdDecoder {
protected:
    void DecodeBlock(QByteArrayView ABlock) override;

private:
    QByteArray FTrimmed;  // reused copy of a block whose trailing blanks were removed
    QByteArray FOut;      // reused output buffer
};

}  // namespace korvane::mime
