/*
 * Turns a stored message file into what the viewer shows: field rows, CC and BCC text, raw header
 * lines, one body page written as a UTF-16 HTML work file, and the contents of parts a body refers
 * to by Content-ID. Each load parses into a new mime::TIdMessage whose attachment factory keeps in
 * memory only the parts that carry a Content-ID and drops the decoded content of the rest.
 * ChooseBody then sets the body kind, which decides both the work-file name and whether the text
 * is wrapped as preformatted HTML. Free helpers read rows from the message and attachment tables,
 * and TableRowNavigator steps a row index through the message table.
 */
#include "viewer/MessageView.h"

#include <QBuffer>

#include "mime/IdAttachment.h"
#include "mime/IdHeaderList.h"
#include "mime/IdText.h"
#include "common/NewFile.h"

namespace korvane::viewer {

// Reads each field of row ARow by column index, without moving the table cursor.
MessageRow MessageRowAt(const store::CdsMens& AMens, int ARow) {
    MessageRow row;
    row.ID = AMens.IntegerAt(ARow, AMens.cds_mensID.Index());
    row.From = AMens.StringAt(ARow, AMens.cds_mensFrom.Index());
    row.dataenvio = AMens.StringAt(ARow, AMens.cds_mensdataenvio.Index());
    row.assunto = AMens.StringAt(ARow, AMens.cds_mensassunto.Index());
    row.para = AMens.StringAt(ARow, AMens.cds_menspara.Index());
    row.tamanho = AMens.StringAt(ARow, AMens.cds_menstamanho.Index());
    return row;
}

// A linear scan over every record; the first match wins, and -1 means none was found.
int FindMessageRow(const store::CdsMens& AMens, qint32 AId) {
    const int idField = AMens.cds_mensID.Index();
    const int count = AMens.RecordCount();
    for (int row = 0; row < count; ++row) {
        if (AMens.IntegerAt(row, idField) == AId) return row;
    }
    return -1;
}

// The size gets " Kb" appended as text, so "12" becomes "12 Kb". Entries with an empty value still
// get a row.
std::vector<FieldRow> FixedFieldRows(const MessageRow& ARow) {
    return {
        {QStringLiteral("ID:"), QString::number(ARow.ID)},
        {QStringLiteral("From:"), ARow.From},
        {QStringLiteral("Date:"), ARow.dataenvio},
        {QStringLiteral("Subject:"), ARow.assunto},
        {QStringLiteral("TO:"), ARow.para},
        {QStringLiteral("File size:"), ARow.tamanho + QStringLiteral(" Kb")},
    };
}

QString AddressListText(const mime::TIdEMailAddressList& AList) {
    QString text;
    // Every address, the last included, is followed by "; ", so addresses A and B give "A; B; ".
    // An empty list gives an empty string, and AddressRows then skips the row.
    for (int i = 0; i < AList.Count(); ++i) text += AList.Items(i).Address() + QStringLiteral("; ");
    return text;
}

QString BodyFileName(BodyKind AKind) {
    // Both no-parts kinds share one file name, and None gives an empty name.
    switch (AKind) {
        case BodyKind::NoPartsHtml:
        case BodyKind::NoPartsPlain:
            return QStringLiteral("mensagem_5.html");
        case BodyKind::Html:
            return QStringLiteral("mensagem_6.html");
        case BodyKind::Plain:
            return QStringLiteral("mensagem_7.html");
        case BodyKind::None:
            break;
    }
    return {};
}

bool IsHtmlKind(BodyKind AKind) {
    return AKind == BodyKind::Html || AKind == BodyKind::NoPartsHtml;
}

QString StringListText(const QStringList& ALines) {
    qsizetype size = 0;
    // Reserves the exact length first: each line plus two units for the CRLF after every line, the
    // last included. Lines "a" and "bc" give "a\r\nbc\r\n", 7 units.
    for (const QString& line : ALines) size += line.size() + 2;
    QString text;
    text.reserve(size);
    for (const QString& line : ALines) {
        text += line;
        text += QStringLiteral("\r\n");
    }
    return text;
}

QString PlainTextAsHtml(const QString& AText) {
    // pre-wrap keeps every space and line break and still wraps a line longer than the window;
    // overflow-wrap breaks a long word (a link) that would otherwise widen the page.
    return QStringLiteral(
               "<!DOCTYPE html>\r\n<html><head><style>"
               "body{margin:12px 16px;background:#fff;color:#000}"
               "pre{margin:0;white-space:pre-wrap;overflow-wrap:anywhere;"
               "font-family:monospace;font-size:10pt;line-height:1.35}"
               "</style></head><body><pre>") +
           AText.toHtmlEscaped() + QStringLiteral("</pre></body></html>");
}

// Writes the text as UTF-16 little-endian after a byte order mark, turning every CR, LF and CR LF
// into one CR LF. For example, "a\nb\r\nc" becomes a CR LF b CR LF c. The reserve allows one extra
// unit per 16 for added CRs.
QByteArray BodyFileBytes(const QString& AText) {
    QByteArray bytes;
    bytes.reserve(2 + (AText.size() + AText.size() / 16) * 2);
    bytes.append('\xFF');
    bytes.append('\xFE');
    auto put = [&bytes](char16_t AUnit) {
        // Low byte first, to match the little-endian byte order mark.
        const char pair[2] = {static_cast<char>(AUnit & 0xFF), static_cast<char>(AUnit >> 8)};
        bytes.append(pair, 2);
    };
    const qsizetype size = AText.size();
    const char16_t* units = reinterpret_cast<const char16_t*>(AText.utf16());
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = units[i];
        if (unit == u'\r') {
            put(u'\r');
            put(u'\n');
            // A CR followed by LF consumes that LF, so a CR LF pair is not doubled.
            if (i + 1 < size && units[i + 1] == u'\n') ++i;
        } else if (unit == u'\n') {
            put(u'\r');
            put(u'\n');
        } else {
            put(unit);
        }
    }
    return bytes;
}

// Copies every record the table currently exposes, so with the filter on, only the message's
// attachments. The file path of each row is resolved from its ID and arquivo.
std::vector<AttachmentRow> VisibleAttachments(const store::CdsAnexos& AAnexos,
                                              const store::ProgramFolder& AFolder) {
    std::vector<AttachmentRow> rows;
    const int idField = AAnexos.cds_anexosID.Index();
    const int nameField = AAnexos.cds_anexosarquivo.Index();
    const int count = AAnexos.RecordCount();
    rows.reserve(static_cast<size_t>(count));
    for (int row = 0; row < count; ++row) {
        AttachmentRow attachment;
        attachment.ID = AAnexos.IntegerAt(row, idField);
        attachment.arquivo = AAnexos.StringAt(row, nameField);
        attachment.FileName = AFolder.AttachmentFile(attachment.ID, attachment.arquivo);
        rows.push_back(std::move(attachment));
    }
    return rows;
}

std::vector<AttachmentRow> FilterAttachments(store::CdsAnexos& AAnexos,
                                             const store::ProgramFolder& AFolder, qint32 AId) {
    // An active table is closed and reopened, then filtered to ID = AId and moved to its first
    // visible record before the rows are collected. The table stays filtered afterwards, which the
    // grid model relies on.
    if (AAnexos.Active()) AAnexos.Close();
    AAnexos.Open();
    AAnexos.First();
    AAnexos.SetFilter(QStringLiteral("ID = ") + QString::number(AId));
    AAnexos.SetFiltered(true);
    AAnexos.First();
    return VisibleAttachments(AAnexos, AFolder);
}

namespace {

// The viewer needs the content of a part only when a body can refer to it by Content-ID. Such a
// part is kept in memory; the content of every other attachment (it has its own file in the
// Attachments folder) is decoded and dropped, so opening a large message writes no temporary
// copies of its attachments.
class MemoryAttachment : public mime::TIdAttachment {
public:
    explicit MemoryAttachment(mime::TIdMessageParts* ACollection) : TIdAttachment(ACollection) {}

    // Each open closes and reopens the buffer on the stored content, so the content can be read
    // more than once.
    QIODevice& OpenLoadStream() override {
        FBuffer.close();
        FBuffer.setBuffer(&FContent);
        FBuffer.open(QIODevice::ReadOnly);
        return FBuffer;
    }
    void CloseLoadStream() override { FBuffer.close(); }
    QIODevice& PrepareTempStream() override {
        FBuffer.close();
        // The old content is cleared before the parser writes the decoded part into it.
        FContent.clear();
        FBuffer.setBuffer(&FContent);
        FBuffer.open(QIODevice::WriteOnly);
        return FBuffer;
    }
    void FinishTempStream() override { FBuffer.close(); }

private:
    QByteArray FContent;
    QBuffer FBuffer;
};

// A device that takes every byte written to it and gives none back.
class NullDevice : public QIODevice {
protected:
    // Reading fails with -1, so a load stream yields no bytes. Writes report their full length, so
    // the parser sees every write succeed.
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 ALength) override { return ALength; }
};

class DroppedAttachment : public mime::TIdAttachment {
public:
    explicit DroppedAttachment(mime::TIdMessageParts* ACollection) : TIdAttachment(ACollection) {}

    // The content of a dropped part therefore reads back as empty.
    QIODevice& OpenLoadStream() override {
        FDevice.close();
        FDevice.open(QIODevice::ReadOnly);
        return FDevice;
    }
    void CloseLoadStream() override { FDevice.close(); }
    QIODevice& PrepareTempStream() override {
        FDevice.close();
        FDevice.open(QIODevice::WriteOnly);
        return FDevice;
    }
    void FinishTempStream() override { FDevice.close(); }

private:
    NullDevice FDevice;
};

// Header entries are name=value strings. The first entry named Content-ID, in any letter case,
// decides, and only a non-blank value counts: "content-id = <x>" qualifies, while "Content-ID="
// does not.
bool HasContentId(const QStringList& AHeaders) {
    for (const QString& entry : AHeaders) {
        const qsizetype eq = entry.indexOf(u'=');
        if (eq > 0 && QStringView(entry).left(eq).trimmed().compare(u"Content-ID",
                                                                    Qt::CaseInsensitive) == 0) {
            return !QStringView(entry).mid(eq + 1).trimmed().isEmpty();
        }
    }
    return false;
}

void MakeViewerAttachment(mime::TIdMessage& AMsg, const QStringList& AHeaders,
                          mime::TIdAttachment*& VAttachment) {
    if (HasContentId(AHeaders)) {
        // A part with a Content-ID keeps its content for FindInlinePart; any other part is decoded
        // into nothing.
        VAttachment = &AMsg.MessageParts().Add<MemoryAttachment>();
    } else {
        VAttachment = &AMsg.MessageParts().Add<DroppedAttachment>();
    }
}

QString WithoutAngleBrackets(QString AId) {
    AId = AId.trimmed();
    // Strips one pair of angle brackets and the surrounding spaces: " <part1> " gives "part1". An
    // unbalanced "<part1" stays as it is.
    if (AId.startsWith(u'<') && AId.endsWith(u'>') && AId.size() >= 2) {
        AId = AId.mid(1, AId.size() - 2).trimmed();
    }
    return AId;
}

QByteArray MediaTypeOf(const QString& AContentType) {
    // Keeps the part before the first ';', lower-cased: "Text/HTML; charset=x" gives "text/html".
    // An empty value, or one without a slash or with a space, falls back to
    // application/octet-stream.
    const QString main = AContentType.section(u';', 0, 0).trimmed().toLower();
    // Only a token "type/subtype" goes into the reply's content type.
    if (main.isEmpty() || !main.contains(u'/') || main.contains(u' ')) {
        return QByteArrayLiteral("application/octet-stream");
    }
    return main.toLatin1();
}

std::optional<InlinePart> PartContent(const mime::TIdMessagePart& APart) {
    InlinePart part;
    if (const auto* text = dynamic_cast<const mime::TIdText*>(&APart)) {
        // Text parts are rebuilt from their lines and encoded as UTF-8, so the reply always states
        // that charset.
        part.MimeType = MediaTypeOf(APart.ContentType()) + QByteArrayLiteral("; charset=utf-8");
        part.Content = StringListText(text->Body()).toUtf8();
        return part;
    }
    // Reading the stored content changes only the part's load stream, never what it holds.
    auto& attachment =
        const_cast<mime::TIdAttachment&>(dynamic_cast<const mime::TIdAttachment&>(APart));
    part.MimeType = MediaTypeOf(APart.ContentType());
    try {
        QIODevice& stream = attachment.OpenLoadStream();
        part.Content = stream.readAll();
        attachment.CloseLoadStream();
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return part;
}

}  // namespace

QString ContentIdOfUrl(const QUrl& AUrl) {
    // The fully decoded URL path serves as the Content-ID, so a cid reference with an escaped
    // character still matches the raw header value.
    return WithoutAngleBrackets(AUrl.path(QUrl::FullyDecoded));
}

MessageView::MessageView(store::ProgramFolder AFolder, MessageRow ARow)
    : FFolder(std::move(AFolder)),
      FRow(std::move(ARow)),
      FMessage(std::make_unique<mime::TIdMessage>()) {}

MessageView::~MessageView() = default;

void MessageView::Load() { LoadFromFile(FFolder.MessageFile(FRow.ID)); }

void MessageView::LoadFromFile(const QString& AFileName) {
    // State is cleared before parsing. If LoadFromFile throws, FLoaded stays false and FKind None,
    // and every getter that checks FLoaded ignores the older object still held in FMessage.
    FLoaded = false;
    FKind = BodyKind::None;
    FHtmlLines.clear();
    FPlainLines.clear();
    FOwnBodyLines.clear();
    // A fresh object for each load: nothing of an earlier message (or of a failed load) stays.
    auto message = std::make_unique<mime::TIdMessage>();
    message->SetOnCreateAttachment(MakeViewerAttachment);
    message->LoadFromFile(AFileName, false);
    FMessage = std::move(message);
    FLoaded = true;
    // The body is chosen only after the new message is installed and marked loaded.
    ChooseBody();
}

void MessageView::ChooseBody() {
    // Scans every text part. A later non-empty part replaces an earlier one of the same kind, so
    // the last HTML part and the last plain part win.
    const mime::TIdMessageParts& parts = FMessage->MessageParts();
    for (int i = 0; i < parts.Count(); ++i) {
        const auto* text = dynamic_cast<const mime::TIdText*>(&parts.Items(i));
        if (text == nullptr) continue;
        const QStringList& body = text->Body();
        if (body.isEmpty()) continue;
        // The content type decides, not the text: a plain message that mentions a web page is
        // still plain, and upper-case markup is still HTML.
        if (mime::HasMediaType(text->ContentType(), QStringLiteral("text/html"))) {
            FHtmlLines = body;
        } else {
            FPlainLines = body;
        }
    }
    // With no parts, the message's own body is used, and its content type picks HTML or plain; an
    // empty body keeps None.
    if (parts.Count() == 0) {
        FOwnBodyLines = FMessage->Body();
        if (!FOwnBodyLines.isEmpty()) {
            FKind = mime::HasMediaType(FMessage->ContentType(), QStringLiteral("text/html"))
                        ? BodyKind::NoPartsHtml
                        : BodyKind::NoPartsPlain;
        }
        return;
    }
    // With parts, HTML is preferred over plain text, and a message with neither keeps None.
    if (!FHtmlLines.isEmpty()) {
        FKind = BodyKind::Html;
    } else if (!FPlainLines.isEmpty()) {
        FKind = BodyKind::Plain;
    }
}

std::vector<FieldRow> MessageView::FieldRows() const {
    std::vector<FieldRow> rows = FixedFieldRows(FRow);
    for (FieldRow& row : AddressRows()) rows.push_back(std::move(row));
    return rows;
}

std::vector<FieldRow> MessageView::AddressRows() const {
    std::vector<FieldRow> rows;
    // A row is added only when its text is not empty, so the field list grows by zero, one or two
    // rows.
    if (const QString cc = CcText(); !cc.isEmpty()) rows.push_back({QStringLiteral("CC:"), cc});
    if (const QString bcc = BccText(); !bcc.isEmpty()) {
        rows.push_back({QStringLiteral("BCC:"), bcc});
    }
    return rows;
}

QString MessageView::CcText() const {
    return FLoaded ? AddressListText(FMessage->CCList()) : QString();
}

QString MessageView::BccText() const {
    return FLoaded ? AddressListText(FMessage->BccList()) : QString();
}

QString MessageView::BodyFileText() const {
    // Plain kinds are HTML-escaped and wrapped in the preformatted page, while HTML kinds are
    // written as they stand.
    switch (FKind) {
        case BodyKind::NoPartsHtml:
            return StringListText(FOwnBodyLines);
        case BodyKind::NoPartsPlain:
            return PlainTextAsHtml(StringListText(FOwnBodyLines));
        case BodyKind::Html:
            return StringListText(FHtmlLines);
        case BodyKind::Plain:
            return PlainTextAsHtml(StringListText(FPlainLines));
        case BodyKind::None:
            break;
    }
    return {};
}

QString MessageView::BodyFilePath() const {
    // The work-folder path depends on the kind, so the different kinds write different files.
    return FKind == BodyKind::None ? QString() : FFolder.WorkMessageFile(BodyFileName(FKind));
}

QUrl MessageView::BodyFileUrl() const {
    return FKind == BodyKind::None ? QUrl() : QUrl::fromLocalFile(BodyFilePath());
}

QString MessageView::WriteBodyFile() const {
    // None writes no file and returns an empty path. Otherwise the file is rewritten for each
    // call.
    if (FKind == BodyKind::None) return {};
    const QString path = BodyFilePath();
    WriteNewFile(path, BodyFileBytes(BodyFileText()));
    return path;
}

QStringList MessageView::HeaderLines() const {
    return FLoaded ? FMessage->Headers().Lines() : QStringList();
}

// Joins the header lines with CRLF after each line, the last included.
QString MessageView::HeaderText() const { return StringListText(HeaderLines()); }

std::optional<InlinePart> MessageView::FindInlinePart(const QString& AContentId) const {
    if (!FLoaded) return std::nullopt;
    const QString wanted = WithoutAngleBrackets(AContentId);
    if (wanted.isEmpty()) return std::nullopt;
    const mime::TIdMessageParts& parts = FMessage->MessageParts();
    // An exact match across all parts comes first, and only then a case-insensitive one, so an
    // exact match beats an earlier part that differs only in case. Brackets are stripped on both
    // sides, and an empty ID finds nothing.
    for (Qt::CaseSensitivity sensitivity : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
        for (int i = 0; i < parts.Count(); ++i) {
            const mime::TIdMessagePart& part = parts.Items(i);
            if (WithoutAngleBrackets(part.ContentID()).compare(wanted, sensitivity) == 0) {
                return PartContent(part);
            }
        }
    }
    return std::nullopt;
}

std::optional<MessageRow> TableRowNavigator::Step(int ADelta) {
    // The row moves only when CanStep allows. The table cursor is moved to the new row as well as
    // the row being read.
    if (!CanStep(ADelta)) return std::nullopt;
    FRow += ADelta;
    FMens.MoveTo(FRow);
    return MessageRowAt(FMens, FRow);
}

bool TableRowNavigator::CanStep(int ADelta) const {
    const int target = FRow + ADelta;
    // Zero is not a step, and the target must be an existing record. For example, at row 0 of 5,
    // only deltas +1 to +4 are allowed.
    return ADelta != 0 && target >= 0 && target < FMens.RecordCount();
}

}  // namespace korvane::viewer
