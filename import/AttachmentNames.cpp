/*
 * Turns an attachment's decoded file name into the name it is stored under in one message's
 * attachments. SafeAttachmentName keeps the last path part and replaces characters that are
 * reserved, control, format, or lone surrogates. Candidate then numbers the name and cuts it to
 * fit beside "A_<message>_" in kMaxFileNameBytes UTF-8 bytes. StoredAttachmentName and
 * AttachmentNamer::Next both try numbers 1, 2, … until a candidate is not yet used; the namer also
 * records each name it hands out and remembers, per safe name, where to start next.
 */
#include "import/AttachmentNames.h"

#include <QStringView>

namespace korvane::importer {

namespace {

bool IsReserved(QChar AChar) {
    switch (AChar.unicode()) {
        case u':':
        case u'*':
        case u'?':
        case u'"':
        case u'<':
        case u'>':
        case u'|':
        case u'/':
        case u'\\':
            return true;
        default:
            return false;
    }
}

// Control characters, and format characters (U+202E and the other invisible or direction-changing
// characters), which would make a name show as another: "evil\u202Etxt.exe" as "evilexe.txt".
bool IsHidden(char32_t ACode) {
    const QChar::Category category = QChar::category(ACode);
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

// Counts UTF-8 bytes from UTF-16 units; a lone surrogate counts 3. For "é€" plus an emoji: 2 + 3 +
// 4 = 9.
qsizetype Utf8Length(QStringView AText) {
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < AText.size(); ++i) {
        const char16_t unit = AText[i].unicode();
        if (unit < 0x80) {
            bytes += 1;
        } else if (unit < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(unit) && i + 1 < AText.size() &&
                   QChar::isLowSurrogate(AText[i + 1].unicode())) {
            bytes += 4;
            ++i;
        } else {
            bytes += 3;
        }
    }
    return bytes;
}

// The longest start of AText that takes at most ABytes in UTF-8, never splitting a surrogate pair.
QString LeftBytes(const QString& AText, qsizetype ABytes) {
    qsizetype bytes = 0;
    qsizetype i = 0;
    // Steps a whole pair at a time so a cut never falls inside one; "ab€" with 4 bytes gives "ab",
    // since "€" would make 5.
    while (i < AText.size()) {
        const bool pair =
            AText[i].isHighSurrogate() && i + 1 < AText.size() && AText[i + 1].isLowSurrogate();
        const qsizetype units = pair ? 2 : 1;
        const qsizetype need = Utf8Length(QStringView(AText).mid(i, units));
        if (bytes + need > ABytes) break;
        bytes += need;
        i += units;
    }
    return AText.left(i);
}

}  // namespace

QString SafeAttachmentName(const QString& AFileName) {
    // With no separator, both searches give -1 and mid(0) keeps the whole name.
    const qsizetype slash = std::max(AFileName.lastIndexOf(u'/'), AFileName.lastIndexOf(u'\\'));
    QString name = AFileName.mid(slash + 1);
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..")) {
        return QString::fromUtf16(kNamelessAttachment);
    }
    // Decided before ':' is replaced: "a.b:c" has '.' at 1 and ':' at 3, so it has no extension
    // and gets ".png"; "x.txt" has one, since 1 > -1; a name with neither gives -1 > -1, false.
    const bool hasExtension = name.lastIndexOf(u'.') > name.lastIndexOf(u':');
    QString safe;
    safe.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar ch = name[i];
        // A valid pair is judged as one code point and kept or replaced whole; a surrogate without
        // its partner becomes "_" below.
        if (ch.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(ch, name[i + 1]);
            if (IsHidden(code)) {
                safe += u'_';
            } else {
                safe += ch;
                safe += name[i + 1];
            }
            ++i;
        } else if (ch.isSurrogate() || IsReserved(ch) || IsHidden(ch.unicode())) {
            safe += u'_';
        } else {
            safe += ch;
        }
    }
    if (!hasExtension) safe += QString::fromUtf16(kNoExtensionSuffix);
    return safe;
}

namespace {

// The candidate for number ANumber (1: the name itself, else " (n)" before the extension), cut to
// fit the file name budget of message AMessage.
QString Candidate(const QString& AName, int AMessage, int ANumber) {
    // The last dot splits the name, so ".bashrc" has an empty stem and the whole name as
    // extension.
    const qsizetype dot = AName.lastIndexOf(u'.');
    const QString stem = dot < 0 ? AName : AName.left(dot);
    const QString extension = dot < 0 ? QString() : AName.mid(dot);
    // For message 12 the prefix "A_12_" takes 5 bytes, leaving 250.
    const qsizetype budget = kMaxFileNameBytes - Utf8Length(QStringLiteral("A_%1_").arg(AMessage));
    const QString suffix = ANumber == 1 ? QString() : QStringLiteral(" (%1)").arg(ANumber);
    QString candidate = stem + suffix + extension;
    if (Utf8Length(candidate) <= budget) return candidate;
    const qsizetype tail = Utf8Length(suffix) + Utf8Length(extension);
    // At most budget - tail bytes of the stem are kept, which may be no characters if its first
    // one is wider than that.
    if (tail < budget) return LeftBytes(stem, budget - tail) + suffix + extension;
    // An extension that leaves no room: the number and as much of the extension as fits.
    candidate = LeftBytes(stem, 1) + suffix;
    return candidate + LeftBytes(extension, budget - Utf8Length(candidate));
}

}  // namespace

QString StoredAttachmentName(const QString& AFileName, int AMessage, const QSet<QString>& AUsed) {
    const QString name = SafeAttachmentName(AFileName);
    // Starts from 1 on every call, so the k-th attachment of one name looks at k candidates.
    for (int number = 1;; ++number) {
        QString candidate = Candidate(name, AMessage, number);
        if (!AUsed.contains(candidate)) return candidate;
    }
}

AttachmentNamer::AttachmentNamer(int AMessage) : FMessage(AMessage) {}

QString AttachmentNamer::Next(const QString& AFileName) {
    const QString name = SafeAttachmentName(AFileName);
    // operator[] inserts 0 for a name not seen yet, which the next line raises to 1.
    int& next = FNextNumber[name];
    if (next < 1) next = 1;
    for (;; ++next) {
        QString candidate = Candidate(name, FMessage, next);
        ++FProbes;
        if (!FUsed.contains(candidate)) {
            FUsed.insert(candidate);
            // The following attachment of this name starts after the number just given; a
            // candidate already taken by a literal name such as "a (2).txt" is skipped by the
            // loop.
            ++next;
            return candidate;
        }
    }
}

}  // namespace korvane::importer
