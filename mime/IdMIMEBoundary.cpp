/*
 * Keeps the boundary stack in a vector whose last entry is the top; reading an empty stack yields
 * empty text or -1 instead of failing.
 */
#include "mime/IdMIMEBoundary.h"

namespace korvane::mime {

void TIdMIMEBoundary::Push(const QString& ABoundary, int AParentPart) {
    FEntries.push_back(Entry{ABoundary, AParentPart});
}

void TIdMIMEBoundary::Pop() {
    if (!FEntries.empty()) FEntries.pop_back();
}

QString TIdMIMEBoundary::Boundary() const {
    return FEntries.empty() ? QString() : FEntries.back().Boundary;
}

int TIdMIMEBoundary::ParentPart() const {
    return FEntries.empty() ? -1 : FEntries.back().ParentPart;
}

}  // namespace korvane::mime
