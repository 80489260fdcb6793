// A text part of a message: its decoded text as lines.
#pragma once

#include <QStringList>

#include "mime/IdMessageParts.h"

namespace korvane::mime {

class TIdText : public TIdMessagePart {
public:
    // Adds the part to ACollection (may be null); ABody, when given, is copied into Body.
    explicit TIdText(TIdMessageParts* ACollection, const QStringList* ABody = nullptr);

    TIdMessagePartType PartType() const override { return mptText; }
    // The base fields, and Body when ASource is a text part too.
    void Assign(const TIdMessagePart& ASource) override;

    QStringList& Body() { return FBody; }
    const QStringList& Body() const { return FBody; }
    void SetBody(const QStringList& AValue) { FBody = AValue; }

    // True when a character of a line has a code above 127. Used only when messages are written.
    bool IsBodyEncodingRequired() const;

private:
    QStringList FBody;
};

}  // namespace korvane::mime
