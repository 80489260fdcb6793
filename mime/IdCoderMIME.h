// Base64 transfer decoders.
//
// TIdDecoderMIME decodes each block on its own: one to three characters after the last complete
// group of a block are ignored. TIdDecoderMIMELineByLine is the one used for part bodies: it is
// fed one line per call and carries an incomplete group over to the next call, so a group may be
// split across lines; DecodeEnd decodes what is still carried as if padded with "=", unless
// it holds a single character before any "=" (6 bits, no whole byte), which is dropped. In
// TIdDecoderMIME a blank or any other character outside the alphabet takes its place in a group
// with the value 63; TIdDecoderMIMELineByLine skips such characters (but not "="). In both, "="
// counts as padding only as the last one or two characters of the last group of a call.
#pragma once

#include "mime/IdCoder.h"

namespace korvane::mime {

// The base64 alphabet, value 0 first, and the decode table built from it once.
inline constexpr char kBase64CodingTable[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const TIdDecodeTable& Base64DecodeTable();

class TIdDecoderMIME : public TIdDecoder4to3 {
public:
    TIdDecoderMIME();
};

class TIdDecoderMIMELineByLine : public TIdDecoderMIME {
public:
    // Also empties the carry.
    void DecodeBegin(QIODevice* ADestStream) override;
    // Decodes the carry padded with "=" to four characters (nothing when it holds only one
    // character before any "="), then forgets the destination.
    void DecodeEnd() override;

protected:
    void DecodeBlock(QByteArrayView ABlock) override;

    TIdBytes FLeftFromLastTime;  // at most three characters carried to the next call
};

}  // namespace korvane::mime
