/*
 * Turns a decoded message into a line-based ASCII text for golden-file comparison, and compares
 * that text with a stored file. DumpMessage writes the header fields, then the body lines, then
 * each part with its kind, parent, content fields and extra headers. A text part adds its lines;
 * an attachment adds its size and a hash prefix, read through AttachmentBytes. Field and Lines
 * pass every value through EscapeForDump, and CompareWithGolden either rewrites the golden file or
 * reports the first differing line.
 */
#include "tests/support/MessageDump.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDate>
#include <QFile>
#include <QTime>
#include <cmath>

#include "mime/IdAttachment.h"
#include "mime/IdMessage.h"
#include "mime/IdText.h"

namespace korvane::test_support {

using namespace korvane::mime;

namespace {

// Each item is written as "Name <address>", and items are joined by ", ". An empty list gives an
// empty text.
QString Addresses(const TIdEMailAddressList& AList) {
    QStringList items;
    for (int i = 0; i < AList.Count(); ++i) {
        const TIdEMailAddressItem& item = AList.Items(i);
        items.append(QStringLiteral("%1 <%2>").arg(item.Name(), item.Address()));
    }
    return items.join(QStringLiteral(", "));
}

// Days since 1899-12-30 as a date and time, to the second; "0" for no date.
QString DateText(double ADays) {
    // Example: 1.5 is one day and 43200 seconds, giving "1899-12-31 12:00:00". floor keeps the
    // fraction non-negative for negative days. A fraction that rounds to 86400 seconds carries
    // into the next day through seconds / 86400.
    if (ADays == 0) return QStringLiteral("0");
    const double whole = std::floor(ADays);
    const qint64 seconds = std::llround((ADays - whole) * 86400.0);
    const QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(whole) + seconds / 86400);
    const QTime time = QTime(0, 0).addSecs(static_cast<int>(seconds % 86400));
    return date.toString(Qt::ISODate) + u' ' + time.toString(Qt::ISODate);
}

void Field(QString& AOut, const char* AIndent, const char* AName, const QString& AValue) {
    AOut += QString::fromLatin1(AIndent) + QString::fromLatin1(AName) + QStringLiteral(": ") +
            EscapeForDump(AValue) + u'\n';
}

// The count line comes first, so a missing or extra empty line changes the dump even when the
// shown lines match.
void Lines(QString& AOut, const char* AIndent, const QStringList& ALines) {
    AOut += QString::fromLatin1(AIndent) + QStringLiteral("Lines: %1\n").arg(ALines.size());
    for (const QString& line : ALines) {
        AOut += QString::fromLatin1(AIndent) + QStringLiteral("| ") + EscapeForDump(line) + u'\n';
    }
}

}  // namespace

QString EscapeForDump(const QString& AText) {
    static const char kHex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(AText.size());
    for (const QChar c : AText) {
        const char16_t u = c.unicode();
        if (u >= 0x20 && u < 0x7F && u != u'\\') {
            out += c;
            continue;
        }
        const int digits = u < 0x100 ? 2 : 4;
        out += digits == 2 ? QStringLiteral("\\x") : QStringLiteral("\\u");
        for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
            out += QLatin1Char(kHex[(u >> shift) & 15]);
        }
    }
    return out;
}

// The attachment writes into a QBuffer that wraps bytes, so the returned array holds exactly what
// SaveToStream wrote.
QByteArray AttachmentBytes(TIdAttachment& AAttachment) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    AAttachment.SaveToStream(buffer);
    return bytes;
}

QString DumpMessage(const TIdMessage& AMsg) {
    QString out;
    Field(out, "", "Subject", AMsg.Subject());
    Field(out, "", "From", Addresses(AMsg.FromList()));
    Field(out, "", "To", Addresses(AMsg.Recipients()));
    Field(out, "", "Cc", Addresses(AMsg.CCList()));
    Field(out, "", "Date", DateText(AMsg.Date()));
    Field(out, "", "ContentType", AMsg.ContentType());
    Field(out, "", "CharSet", AMsg.CharSet());
    Field(out, "", "ContentTransferEncoding", AMsg.ContentTransferEncoding());
    Field(out, "", "SinglePart",
          AMsg.IsMsgSinglePartMime() ? QStringLiteral("yes") : QStringLiteral("no"));
    Lines(out, "", AMsg.Body());
    const TIdMessageParts& parts = AMsg.MessageParts();
    for (int i = 0; i < parts.Count(); ++i) {
        TIdMessagePart& part = parts.Items(i);
        // A part that is neither text nor attachment is labelled "attachment" but gets neither
        // body lines nor size and hash.
        auto* text = dynamic_cast<TIdText*>(&part);
        auto* attachment = dynamic_cast<TIdAttachment*>(&part);
        out += QStringLiteral("Part %1: %2, parent %3\n")
                   .arg(i)
                   .arg(text != nullptr ? QStringLiteral("text") : QStringLiteral("attachment"))
                   .arg(part.ParentPart());
        Field(out, "  ", "ContentType", part.ContentType());
        Field(out, "  ", "CharSet", part.CharSet());
        Field(out, "  ", "ContentTransfer", part.ContentTransfer());
        Field(out, "  ", "ContentDisposition", part.ContentDisposition());
        Field(out, "  ", "ContentID", part.ContentID());
        Field(out, "  ", "FileName", part.FileName());
        for (int h = 0; h < part.ExtraHeaders().Count(); ++h) {
            Field(out, "  ", "ExtraHeader", part.ExtraHeaders().Strings(h));
        }
        if (text != nullptr) Lines(out, "  ", text->Body());
        if (attachment != nullptr) {
            const QByteArray bytes = AttachmentBytes(*attachment);
            // Only the first 16 hex digits (8 bytes) of the digest are kept. That is enough to
            // notice changed content while keeping the dump short.
            const QByteArray hash =
                QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(16);
            out += QStringLiteral("  Size: %1\n  SHA-256: %2\n")
                       .arg(bytes.size())
                       .arg(QString::fromLatin1(hash));
        }
    }
    return out;
}

QString CompareWithGolden(const QString& ADump, const QString& AGoldenPath) {
    const QByteArray actual = ADump.toUtf8();
    // In update mode the dump is written over the golden file and counted as a pass. Only a failed
    // open or a short write is reported.
    if (qgetenv("KORVANE_UPDATE_GOLDENS") == "1") {
        QFile file(AGoldenPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(actual) != actual.size()) {
            return QStringLiteral("cannot write ") + AGoldenPath;
        }
        return QString();
    }
    QFile file(AGoldenPath);
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("no golden file %1 (run with KORVANE_UPDATE_GOLDENS=1)")
            .arg(AGoldenPath);
    }
    const QByteArray expected = file.readAll();
    if (expected == actual) return QString();
    // Lines are compared one by one and numbered from 1. A file that ends sooner shows "<end>" for
    // its missing lines.
    const QList<QByteArray> want = expected.split('\n');
    const QList<QByteArray> got = actual.split('\n');
    for (qsizetype i = 0; i < std::max(want.size(), got.size()); ++i) {
        const QByteArray w = i < want.size() ? want[i] : QByteArray("<end>");
        const QByteArray g = i < got.size() ? got[i] : QByteArray("<end>");
        if (w != g) {
            return QStringLiteral("line %1 differs\n  golden: %2\n  actual: %3")
                .arg(i + 1)
                .arg(QString::fromUtf8(w), QString::fromUtf8(g));
        }
    }
    return QStringLiteral("files differ");
}

}  // namespace korvane::test_support
