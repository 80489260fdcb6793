// What the message viewer shows, computed without widgets: the field rows, the body chosen from
// the message's parts and the file it is shown from, the raw header lines, the attachment rows
// and the parts an inline picture refers to. The viewer window and `korvane-cli show` both take
// their content from here.
//
// A `MessageView` is made for one message row and one program folder, and owns its own decoded
// copy of the message (loaded from the message file, never shared with the import). Everything a
// caller receives by reference stays valid until the view is loaded again or destroyed. Not for
// concurrent use.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>
#include <vector>

#include "mime/IdMessage.h"
#include "store/MessageTables.h"
#include "store/ProgramFolder.h"

namespace korvane::viewer {

// The values of one row of the message table, as the grid shows them. The viewer receives a copy,
// so it never depends on where the table's current row is.
struct MessageRow {
    qint32 ID = 0;
    QString From;
    QString dataenvio;
    QString assunto;
    QString para;
    QString tamanho;
    bool operator==(const MessageRow&) const = default;
};

// The values of visible row ARow of AMens; StoreError when there is no such row.
MessageRow MessageRowAt(const store::CdsMens& AMens, int ARow);
// The position among the visible rows of the first row whose ID is AId, or -1.
int FindMessageRow(const store::CdsMens& AMens, qint32 AId);

// One row of the field list: a key ("ID:", "From:", ...) and its value.
struct FieldRow {
    QString Key;
    QString Value;
    bool operator==(const FieldRow&) const = default;
};

// The six rows every message has, "ID:" to "File size:", from the message row alone.
std::vector<FieldRow> FixedFieldRows(const MessageRow& ARow);
// The `Address` of every entry of AList, in order, each followed by "; "; empty for an empty list.
QString AddressListText(const mime::TIdEMailAddressList& AList);

// How the body is shown. The numbers are those of the body files: mensagem_5.html for a message
// without parts, mensagem_6.html for an HTML body and mensagem_7.html for a plain body.
enum class BodyKind {
    None,          // nothing to show: the browser stays empty
    NoPartsHtml,   // the message's own body, its own content type text/html (file 5)
    NoPartsPlain,  // the message's own body in any other content type (file 5)
    Html,          // the last non-empty text/html part (file 6)
    Plain,         // the last non-empty other text part, when no HTML part has text (file 7)
};

// The name of the body file in WorkMessage for AKind; empty for BodyKind::None.
QString BodyFileName(BodyKind AKind);
bool IsHtmlKind(BodyKind AKind);

// Text of a string list as the program writes it: every line followed by CR LF.
QString StringListText(const QStringList& ALines);
// Plain text as an HTML page that shows it as it stands: escaped, its line breaks kept and long
// lines wrapped.
QString PlainTextAsHtml(const QString& AText);
// The bytes of a body file holding AText: every line break (CR LF, lone CR, lone LF) written as
// CR LF, UTF-16 little-endian after the byte-order mark FF FE. Nothing is added at the end.
QByteArray BodyFileBytes(const QString& AText);

// One row of the attachment table that belongs to the message.
struct AttachmentRow {
    qint32 ID = 0;
    QString arquivo;
    // Where the attachment's file is: the program folder's "Attachments/A_<ID>_<arquivo>".
    QString FileName;
    bool operator==(const AttachmentRow&) const = default;
};

// Shows only the message's attachments in AAnexos: reopens it (close if open, open, first), sets
// its filter to "ID = " + AId and the filtered flag, and goes to its first row. The filter stays
// set. Returns the visible rows, in table order.
std::vector<AttachmentRow> FilterAttachments(store::CdsAnexos& AAnexos,
                                             const store::ProgramFolder& AFolder, qint32 AId);
// The visible rows of AAnexos as attachment rows, in order (what a grid bound to it shows).
std::vector<AttachmentRow> VisibleAttachments(const store::CdsAnexos& AAnexos,
                                              const store::ProgramFolder& AFolder);

// A part of the message that an HTML body refers to with a "cid:" URL.
struct InlinePart {
    QByteArray MimeType;  // the part's media type without parameters, "application/octet-stream"
                          // when it names none; a text part adds "; charset=utf-8"
    QByteArray Content;   // decoded bytes (a text part: its text in UTF-8)
};

// The Content-ID a "cid:" URL names: the URL's path, percent-decoded, without angle brackets.
QString ContentIdOfUrl(const QUrl& AUrl);

class MessageView {
public:
    // AFolder: the program folder the message and its files live in.
    MessageView(store::ProgramFolder AFolder, MessageRow ARow);
    ~MessageView();
    MessageView(const MessageView&) = delete;
    MessageView& operator=(const MessageView&) = delete;

    const store::ProgramFolder& Folder() const { return FFolder; }
    const MessageRow& Row() const { return FRow; }

    // Loads the message from its message file (Folder().MessageFile(ID)), headers and body, and
    // chooses the body. Raises what the decoder raises (a missing file: EIdMessageCannotLoad,
    // "Cannot load message from file <name>"); the view then stays unloaded.
    void Load();
    // As Load, from another file.
    void LoadFromFile(const QString& AFileName);
    bool Loaded() const { return FLoaded; }

    // The fixed rows, then AddressRows.
    std::vector<FieldRow> FieldRows() const;
    // "CC:" and "BCC:", each only when loaded and its text is not empty.
    std::vector<FieldRow> AddressRows() const;
    // AddressListText of the message's CC and BCC lists; empty before a load.
    QString CcText() const;
    QString BccText() const;

    // The body chosen by the last load. The HTML and plain texts are kept apart, so that a reader
    // that prefers plain text (the command line) can take it.
    BodyKind Kind() const { return FKind; }
    // Lines of the last non-empty text/html part, of the last non-empty other text part, and of
    // the message's own body when it has no parts.
    const QStringList& HtmlLines() const { return FHtmlLines; }
    const QStringList& PlainLines() const { return FPlainLines; }
    const QStringList& OwnBodyLines() const { return FOwnBodyLines; }
    // The text the body file holds for Kind(): an HTML body as it stands, plain text through
    // PlainTextAsHtml; empty for BodyKind::None.
    QString BodyFileText() const;
    // Full name of the body file in WorkMessage; empty for BodyKind::None.
    QString BodyFilePath() const;
    // The file:// URL of the body file (percent-encoded); empty for BodyKind::None.
    QUrl BodyFileUrl() const;
    // Writes the body file (BodyFileBytes of BodyFileText) the safe way (common/NewFile.h),
    // replacing an existing one, and returns its full name; nothing for BodyKind::None. Raises
    // FileWriteFailure.
    QString WriteBodyFile() const;

    // The raw header lines, and their text (each line followed by CR LF).
    QStringList HeaderLines() const;
    QString HeaderText() const;

    // The part whose Content-ID (angle brackets ignored) is AContentId: compared exactly first,
    // then without regard to ASCII letter case. Nothing when no part has it or its content cannot
    // be read.
    std::optional<InlinePart> FindInlinePart(const QString& AContentId) const;

    // The decoded message; empty before a load.
    const mime::TIdMessage& Message() const { return *FMessage; }

private:
    void ChooseBody();

    store::ProgramFolder FFolder;
    MessageRow FRow;
    std::unique_ptr<mime::TIdMessage> FMessage;
    bool FLoaded = false;
    BodyKind FKind = BodyKind::None;
    QStringList FHtmlLines;
    QStringList FPlainLines;
    QStringList FOwnBodyLines;
};

// Steps through the rows of a message list for the viewer's Previous and Next. The main window
// implements it over its grid; TableRowNavigator walks a table's visible rows.
class RowNavigator {
public:
    virtual ~RowNavigator() = default;
    // Moves the list's current row by ADelta (-1 previous, +1 next) and returns the values of the
    // new row; nothing, and no move, when there is no such row.
    virtual std::optional<MessageRow> Step(int ADelta) = 0;
    // Whether Step(ADelta) would find a row.
    virtual bool CanStep(int ADelta) const = 0;
};

// A RowNavigator over the visible rows of a message table, starting at visible row ARow. It
// moves the table's current row with it. AMens must outlive the navigator.
class TableRowNavigator : public RowNavigator {
public:
    TableRowNavigator(store::CdsMens& AMens, int ARow) : FMens(AMens), FRow(ARow) {}
    std::optional<MessageRow> Step(int ADelta) override;
    bool CanStep(int ADelta) const override;
    int CurrentRow() const { return FRow; }

private:
    store::CdsMens& FMens;
    int FRow;
};

}  // namespace korvane::viewer
