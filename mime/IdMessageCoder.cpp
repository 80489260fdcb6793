/*
 * Implements the decoder base's line reading, which always goes through the decoder's line source,
 * and the process-wide factory registry. The registry is a function-local static vector, filled on
 * first use with the MIME factory and then the UUE one. RegisterDecoder appends to it;
 * CheckForStart and ByName scan it in order, so earlier entries win. Also holds small helpers the
 * decoders share: ASCII-only case-insensitive comparison, trimming of control bytes and dropping a
 * trailing empty line.
 */
#include "mime/IdMessageCoder.h"

#include <utility>
#include <vector>

#include "mime/IdIOHandler.h"

namespace korvane::mime {

namespace {

// Info may be null: lookups skip such an entry, but Names still lists its name.
struct RegistryEntry {
    QString Name;
    std::unique_ptr<TIdMessageDecoderInfo> Info;
};

// Made on first use with the built-in factories, so their order never depends on the order in
// which the units of the library happen to be initialised.
std::vector<RegistryEntry>& Registry() {
    // The lambda runs once, on the first call to Registry, even if first calls come from several
    // threads.
    static std::vector<RegistryEntry> registry = [] {
        std::vector<RegistryEntry> entries;
        entries.push_back({QStringLiteral("MIME"), NewMessageDecoderInfoMIME()});
        entries.push_back({QStringLiteral("UUE"), NewMessageDecoderInfoUUE()});
        return entries;
    }();
    return registry;
}

}  // namespace

TIdMessageDecoder::TIdMessageDecoder(TIdMessage* AOwner) : FOwner(AOwner) {}

TIdMessageDecoder::~TIdMessageDecoder() = default;

void TIdMessageDecoder::ReadHeader() {}

// The name is the text before the first "=", so a value may itself contain "=": with
// "Content-Type=text/plain; a=b" and AName "content-type", the result is "text/plain; a=b".
// Entries without "=" are skipped.
QString TIdMessageDecoder::HeaderValue(QStringView AName) const {
    for (const QString& entry : FHeaders) {
        const qsizetype eq = entry.indexOf(u'=');
        if (eq < 0) continue;
        if (SameTextAscii(QStringView(entry).left(eq), AName)) {
            return entry.mid(eq + 1);
        }
    }
    return QString();
}

TIdIOHandler& TIdMessageDecoder::Source() const {
    // Every read passes through here, so a decoder without a line source raises EIdException with
    // kNoLineSource instead of using a null pointer.
    if (FSourceStream == nullptr) throw EIdException(QString::fromUtf16(kNoLineSource));
    return *FSourceStream;
}

QString TIdMessageDecoder::ReadLn(const QString& ATerminator) {
    return Source().ReadLn(ATerminator);
}

QString TIdMessageDecoder::ReadLnRFC(bool& VMsgEnd) {
    static const QString kLF = QStringLiteral("\n");
    static const QString kDelim = QStringLiteral(".");
    return Source().ReadLnRFC(VMsgEnd, kLF, kDelim);
}

QString TIdMessageDecoder::ReadLnRFC(bool& VMsgEnd, const QString& ALineTerminator,
                                     const QString& ADelim) {
    return Source().ReadLnRFC(VMsgEnd, ALineTerminator, ADelim);
}

// An empty ALineTerminator means LF, and the end-of-message line is always ".".
QByteArray TIdMessageDecoder::ReadLnRFCBytes(bool& VMsgEnd, const QByteArray& ALineTerminator) {
    static const QByteArray kLF("\n");
    static const QByteArray kDelim(".");
    return Source().ReadLnRFCBytes(VMsgEnd, ALineTerminator.isEmpty() ? kLF : ALineTerminator,
                                   kDelim);
}

QByteArrayView TIdMessageDecoder::ReadLnRFCView(bool& VMsgEnd,
                                                const QByteArray& ALineTerminator) {
    static const QByteArray kLF("\n");
    static const QByteArray kDelim(".");
    return Source().ReadLnRFCView(VMsgEnd, ALineTerminator.isEmpty() ? kLF : ALineTerminator,
                                  kDelim);
}

void TIdMessageDecoderList::RegisterDecoder(
    const QString& AMessageCoderName, std::unique_ptr<TIdMessageDecoderInfo> AMessageCoderInfo) {
    Registry().push_back({AMessageCoderName, std::move(AMessageCoderInfo)});
}

std::unique_ptr<TIdMessageDecoder> TIdMessageDecoderList::CheckForStart(TIdMessage& ASender,
                                                                        const QString& ALine) {
    for (const RegistryEntry& entry : Registry()) {
        if (entry.Info == nullptr) continue;
        // The first factory that returns a decoder wins, and later factories are not asked.
        if (auto decoder = entry.Info->CheckForStart(ASender, ALine)) return decoder;
    }
    return nullptr;
}

const TIdMessageDecoderInfo& TIdMessageDecoderList::ByName(const QString& AName) {
    for (const RegistryEntry& entry : Registry()) {
        if (entry.Info != nullptr && SameTextAscii(entry.Name, AName)) {
            return *entry.Info;
        }
    }
    throw EIdException(QString::fromUtf16(kMessageDecoderNotFound).arg(AName));
}

QStringList TIdMessageDecoderList::Names() {
    QStringList names;
    for (const RegistryEntry& entry : Registry()) names.append(entry.Name);
    return names;
}

// Lengths are compared first. Only A to Z fold to a to z (+32), so "É" and "é" stay different.
bool SameTextAscii(QStringView A, QStringView B) {
    if (A.size() != B.size()) return false;
    const char16_t* a = A.utf16();
    const char16_t* b = B.utf16();
    for (qsizetype i = 0, n = A.size(); i < n; ++i) {
        char16_t x = a[i];
        char16_t y = b[i];
        if (x == y) continue;
        if (x >= u'A' && x <= u'Z') x += 32;
        if (y >= u'A' && y <= u'Z') y += 32;
        if (x != y) return false;
    }
    return true;
}

// Bytes of 128 and above are kept. For example, "\t begin\r" gives "begin", and a line of only
// blanks gives an empty view.
QByteArrayView TrimControlBytes(QByteArrayView AText) {
    qsizetype begin = 0;
    qsizetype end = AText.size();
    while (begin < end && static_cast<quint8>(AText[begin]) <= 32) ++begin;
    while (end > begin && static_cast<quint8>(AText[end - 1]) <= 32) --end;
    return AText.sliced(begin, end - begin);
}

// Only one line is removed: ["a", "", ""] becomes ["a", ""].
void DropLastEmptyLine(QStringList& AList) {
    if (!AList.isEmpty() && AList.constLast().isEmpty()) AList.removeLast();
}

}  // namespace korvane::mime
