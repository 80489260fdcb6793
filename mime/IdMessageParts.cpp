#include "mime/IdMessageParts.h"

namespace korvane::mime {

TIdMessage* TIdMessagePart::OwnerMessage() const {
    return FCollection == nullptr ? nullptr : FCollection->OwnerMessage();
}

int TIdMessageParts::IndexOf(const TIdMessagePart* APart) const {
    for (size_t i = 0; i < FItems.size(); ++i) {
        if (FItems[i].get() == APart) return static_cast<int>(i);
    }
    return -1;
}

void TIdMessageParts::Delete(int AIndex) {
    // Take the part out first so that its destructor sees a consistent collection.
    std::unique_ptr<TIdMessagePart> part = std::move(FItems.at(static_cast<size_t>(AIndex)));
    FItems.erase(FItems.begin() + AIndex);
}

void TIdMessageParts::Remove(const TIdMessagePart* APart) {
    const int index = IndexOf(APart);
    if (index >= 0) Delete(index);
}

void TIdMessageParts::Clear() {
    while (!FItems.empty()) {
        std::unique_ptr<TIdMessagePart> part = std::move(FItems.back());
        FItems.pop_back();
    }
}

}  // namespace korvane::mime
