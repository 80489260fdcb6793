/*
 * Keeps a text part's body either as ready lines or as raw bytes waiting to be decoded.
 * SetBodyBytes stores the bytes, and the first Body call turns them into lines once. SetBody and
 * Assign replace both forms.
 */
#include "mime/IdText.h"

#include "mime/IdMessageCoderMIME.h"

namespace korvane::mime {

TIdText::TIdText(TIdMessageParts* ACollection, const QStringList* ABody)
    : TIdMessagePart(ACollection) {
    // A null ABody leaves Body empty.
    if (ABody != nullptr) FBody = *ABody;
}

void TIdText::Assign(const TIdMessagePart& ASource) {
    TIdMessagePart::Assign(ASource);
    // Other part types copy only the base fields, and copying a part onto itself skips the body
    // copy.
    if (const auto* text = dynamic_cast<const TIdText*>(&ASource)) {
        if (text != this) SetBody(text->Body());
    }
}

void TIdText::SetBodyBytes(QByteArray ABytes, IIdTextEncodingPtr AEncoding,
                           bool ADropLastEmptyLine, bool AQuotedPrintable) {
    FBody.clear();
    FPending = PendingBody{std::move(ABytes), std::move(AEncoding), ADropLastEmptyLine,
                           AQuotedPrintable};
}

void TIdText::MakePendingLines() const {
    // The pending bytes are moved out and cleared before decoding, so the lines are made only
    // once.
    PendingBody pending = std::move(*FPending);
    FPending.reset();
    if (pending.QuotedPrintable) pending.Bytes = DecodeQuotedPrintableLines(pending.Bytes);
    FBody = SplitTextLines(DecodeText(pending.Bytes, 0, pending.Bytes.size(), pending.Encoding));
    // At most one trailing empty line is removed, and only when asked for.
    if (pending.DropLastEmptyLine && !FBody.isEmpty() && FBody.constLast().isEmpty()) {
        FBody.removeLast();
    }
}

bool TIdText::IsBodyEncodingRequired() const {
    // Reading Body here decodes a pending body first.
    for (const QString& line : Body()) {
        for (const QChar c : line) {
            if (c.unicode() > 127) return true;
        }
    }
    return false;
}

}  // namespace korvane::mime
