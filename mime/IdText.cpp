#include "mime/IdText.h"

namespace korvane::mime {

TIdText::TIdText(TIdMessageParts* ACollection, const QStringList* ABody)
    : TIdMessagePart(ACollection) {
    if (ABody != nullptr) FBody = *ABody;
}

void TIdText::Assign(const TIdMessagePart& ASource) {
    TIdMessagePart::Assign(ASource);
    if (const auto* text = dynamic_cast<const TIdText*>(&ASource)) {
        if (text != this) FBody = text->FBody;
    }
}

bool TIdText::IsBodyEncodingRequired() const {
    for (const QString& line : FBody) {
        for (const QChar c : line) {
            if (c.unicode() > 127) return true;
        }
    }
    return false;
}

}  // namespace korvane::mime
