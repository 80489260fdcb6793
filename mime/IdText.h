// A text part of a message: its decoded text as lines.
#pragma once

#include <QByteArray>
#include <QStringList>
#include <optional>

#include "mime/IdGlobal.h"
#include "mime/IdMessageParts.h"

namespace korvane::mime {

class TIdText : public TIdMessagePart {
public:
    // Adds the part to ACollection (may be null); ABody, when given, is copied into Body.
    explicit TIdText(TIdMessageParts* ACollection, const QStringList* ABody = nullptr);

    TIdMessagePartType PartType() const override { return mptText; }
    // The base fields, and Body when ASource is a text part too.
    void Assign(const TIdMessagePart& ASource) override;

    QStringList& Body() {
        MakeLines();
        return FBody;
    }
    const QStringList& Body() const {
        MakeLines();
        return FBody;
    }
    void SetBody(const QStringList& AValue) {
        FPending.reset();
        FBody = AValue;
    }
    // Sets the body from its bytes as the part carried them, to be read as AEncoding; without its
    // last line when that one is empty and ADropLastEmptyLine is set. The bytes have their
    // transfer encoding undone, or, with AQuotedPrintable, are quoted-printable lines as the
    // MIME decoder keeps them (DecodeQuotedPrintableLines). The lines are made when Body is first
    // asked for: loading a message whose text nobody reads (an import) never decodes it.
    void SetBodyBytes(QByteArray ABytes, IIdTextEncodingPtr AEncoding, bool ADropLastEmptyLine,
                      bool AQuotedPrintable = false);

    // True when a character of a line has a code above 127. Used only when messages are written.
    bool IsBodyEncodingRequired() const;

private:
    void MakeLines() const {
        if (FPending) MakePendingLines();
    }
    void MakePendingLines() const;

    struct PendingBody {
        QByteArray Bytes;
        IIdTextEncodingPtr Encoding;
        bool DropLastEmptyLine = false;
        bool QuotedPrintable = false;
    };
    // Body is made from FPending on first use; a part belongs to one thread at a time.
    mutable QStringList FBody;
    mutable std::optional<PendingBody> FPending;
};

}  // namespace korvane::mime
