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
            return AChar.category() == QChar::Other_Control;
    }
}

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
    const qsizetype slash = std::max(AFileName.lastIndexOf(u'/'), AFileName.lastIndexOf(u'\\'));
    QString name = AFileName.mid(slash + 1);
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..")) {
        return QString::fromUtf16(kNamelessAttachment);
    }
    const bool hasExtension = name.lastIndexOf(u'.') > name.lastIndexOf(u':');
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar ch = name[i];
        const bool pair =
            ch.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate();
        if (pair) {
            ++i;
        } else if (ch.isSurrogate() || IsReserved(ch)) {
            name[i] = u'_';
        }
    }
    if (!hasExtension) name += QString::fromUtf16(kNoExtensionSuffix);
    return name;
}

QString StoredAttachmentName(const QString& AFileName, int AMessage, const QSet<QString>& AUsed) {
    const QString name = SafeAttachmentName(AFileName);
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot < 0 ? name : name.left(dot);
    const QString extension = dot < 0 ? QString() : name.mid(dot);
    const qsizetype budget = kMaxFileNameBytes - Utf8Length(QStringLiteral("A_%1_").arg(AMessage));
    for (int number = 1;; ++number) {
        const QString suffix = number == 1 ? QString() : QStringLiteral(" (%1)").arg(number);
        QString candidate = stem + suffix + extension;
        if (Utf8Length(candidate) > budget) {
            const qsizetype tail = Utf8Length(suffix) + Utf8Length(extension);
            if (tail < budget) {
                candidate = LeftBytes(stem, budget - tail) + suffix + extension;
            } else {
                // An extension that leaves no room: the number and as much of the extension as
                // fits.
                candidate = LeftBytes(stem, 1) + suffix;
                candidate += LeftBytes(extension, budget - Utf8Length(candidate));
            }
        }
        if (!AUsed.contains(candidate)) return candidate;
    }
}

}  // namespace korvane::importer
