// The names under which attachments are stored: "Attachments/A_" + n + "_" + stored name.
//
// The stored name comes from the attachment's decoded file name:
//   - only the text after its last "/" or "\" counts (a name may carry a path);
//   - an empty name (or "." or "..") becomes "sem.png"; a name without extension gets ".png"
//     appended (it has an extension when the last of its "." and ":" is a "."), whatever the
//     content type;
//   - control characters, format characters (U+202E and the other invisible or
//     direction-changing characters) and the reserved characters : * ? " < > | become "_";
//   - the name is shortened, keeping its extension, so that the whole file name fits the file
//     system's 255 bytes;
//   - a name already used for an earlier attachment of the same message gets " (2)", " (3)", ...
//     before its extension.
#pragma once

#include <QHash>
#include <QSet>
#include <QString>

namespace korvane::importer {

// Longest file name the file system takes, in bytes of its encoding (UTF-8).
inline constexpr qsizetype kMaxFileNameBytes = 255;
inline constexpr char16_t kNamelessAttachment[] = u"sem.png";
inline constexpr char16_t kNoExtensionSuffix[] = u".png";

// The name as the rules above make it, before shortening and numbering.
QString SafeAttachmentName(const QString& AFileName);

// The stored name for attachment file name AFileName of message AMessage, not in AUsed.
QString StoredAttachmentName(const QString& AFileName, int AMessage, const QSet<QString>& AUsed);

// The stored names of one message's attachments, one after another, each unlike the ones before.
// The next free number is kept per name, so n attachments of one name look at about n candidate
// names in all, not n * n / 2.
class AttachmentNamer {
public:
    explicit AttachmentNamer(int AMessage);
    QString Next(const QString& AFileName);
    // Candidate names looked at so far.
    qint64 Probes() const { return FProbes; }

private:
    int FMessage;
    QSet<QString> FUsed;
    QHash<QString, int> FNextNumber;
    qint64 FProbes = 0;
};

}  // namespace korvane::importer
