/*
 * Turns a decoded message into an IndexRecord, and that record into the UTF-8 columns the index
 * stores. ExtractRecord reads the headers (labels, message ids, thread, date), the address lists
 * and the attachment parts. BodyText then gathers the text parts into one body with a size cap,
 * turning HTML into text and skipping HTML alternatives that have a plain version. PackRecord
 * flattens the record: lists become newline- or space-joined text, and people become PeopleText
 * lines. The helpers in the unnamed namespace keep no state, so calls on different messages do not
 * affect each other.
 */
#include "searchindex/IndexRecord.h"

#include <QSet>
#include <QTimeZone>
#include <cmath>

#include "mime/IdAttachment.h"
#include "mime/IdDateParse.h"
#include "mime/IdHeaderList.h"
#include "mime/IdMessage.h"
#include "mime/IdText.h"
#include "searchindex/GmailLabels.h"
#include "searchindex/HtmlText.h"

namespace korvane::searchindex {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr double kUnixEpochDays = 25569.0;  // 1970-01-01 counted from 1899-12-30

// Lower-cased so the comparisons below can match lower-case literals, whatever case the header
// used.
QString MediaType(const QString& AContentType) {
    return mime::HeaderMainValue(AContentType).toLower();
}

std::vector<IndexPerson> People(const mime::TIdEMailAddressList& AList) {
    std::vector<IndexPerson> people;
    people.reserve(static_cast<std::size_t>(AList.Count()));
    for (int i = 0; i < AList.Count(); ++i) {
        const mime::TIdEMailAddressItem& item = AList.Items(i);
        // An entry with neither a name nor an address adds nothing to search, so it is dropped; an
        // entry with either one is kept as it is.
        if (item.Name().isEmpty() && item.Address().isEmpty()) continue;
        people.push_back({item.Name(), item.Address()});
    }
    return people;
}

// Every "<...>" of a header value, in order; the whole trimmed value when it holds none.
QStringList MessageIds(const QString& AValue) {
    // "<a@x> <b@y>" gives both ids with their brackets, and "<>" is skipped because nothing lies
    // between. An unclosed "<" ends the scan. With no pair at all, "a@x b@y" is split at the
    // spaces into two items.
    QStringList ids;
    qsizetype pos = 0;
    while (true) {
        const qsizetype open = AValue.indexOf(u'<', pos);
        if (open < 0) break;
        const qsizetype close = AValue.indexOf(u'>', open + 1);
        if (close < 0) break;
        if (close > open + 1) ids.append(AValue.sliced(open, close - open + 1));
        pos = close + 1;
    }
    if (ids.isEmpty()) {
        const QString trimmed = AValue.trimmed();
        if (!trimmed.isEmpty()) ids = trimmed.split(u' ', Qt::SkipEmptyParts);
    }
    return ids;
}

std::optional<qint64> UtcDate(const mime::TIdMessage& AMsg) {
    const QString value = AMsg.Headers().GetValue(u"Date");
    if (value.isEmpty()) return std::nullopt;
    // The message's own Date is local time; reading the header again into UTC gives the instant
    // without the ambiguity of a local hour that occurs twice.
    const double utc = mime::DateHeaderToLocalDateTime(value, QTimeZone::utc());
    // A result of 0 is taken to mean the header could not be read.
    if (utc == 0) return std::nullopt;
    // The value counts days, so subtracting the epoch and multiplying by 86400 gives Unix seconds.
    // For example, 25570.5 gives 1.5 × 86400 = 129600, which is 1970-01-02 12:00 UTC. llround
    // absorbs the floating-point error of the fraction.
    return static_cast<qint64>(std::llround((utc - kUnixEpochDays) * 86400.0));
}

QString JoinLines(const QStringList& ALines) { return ALines.join(u'\n'); }

// Appends APiece to ABody as a paragraph of its own, up to kMaxBodyChars in all.
void AppendBody(QString& ABody, const QString& APiece) {
    const QString piece = APiece.trimmed();
    // Once the body has reached the cap, later pieces are dropped whole; the blank line that
    // separates paragraphs also counts toward the cap.
    if (piece.isEmpty() || ABody.size() >= kMaxBodyChars) return;
    if (!ABody.isEmpty()) ABody += u"\n\n"_s;
    ABody += piece;
    // With 1048570 characters already present, a 20-character piece gives 1048592 characters,
    // which are cut to 1048576, possibly in the middle of a word.
    if (ABody.size() > kMaxBodyChars) ABody.truncate(kMaxBodyChars);
}

QString BodyText(const mime::TIdMessage& AMsg) {
    QString body;
    const QString messageType = MediaType(AMsg.ContentType());
    const bool multipart = messageType.startsWith(u"multipart/");
    // A multipart message's own body lines are its preamble and epilogue, which nobody reads.
    if (!multipart && !AMsg.Body().isEmpty()) {
        if (messageType == u"text/html") {
            AppendBody(body, HtmlToText(JoinLines(AMsg.Body())));
        } else if (messageType.isEmpty() || messageType.startsWith(u"text/") ||
                   AMsg.Encoding() != mime::meMIME) {
            AppendBody(body, JoinLines(AMsg.Body()));
        }
    }

    const mime::TIdMessageParts& parts = AMsg.MessageParts();
    const auto typeOf = [&](int AIndex) {
        // A parent index outside the list is answered with the message's own type, so parts
        // directly under the message are checked against its Content-Type.
        if (AIndex < 0 || AIndex >= parts.Count()) return messageType;
        return MediaType(parts.Items(AIndex).ContentType());
    };
    // Alternatives that have a plain text version: their HTML versions say the same again.
    QSet<int> plainAlternatives;
    for (int i = 0; i < parts.Count(); ++i) {
        const mime::TIdMessagePart& part = parts.Items(i);
        if (part.PartType() != mime::mptText) continue;
        const QString type = MediaType(part.ContentType());
        // A part with no Content-Type counts as plain text here, as MIME's default says.
        if ((type == u"text/plain" || type.isEmpty()) &&
            typeOf(part.ParentPart()) == u"multipart/alternative") {
            plainAlternatives.insert(part.ParentPart());
        }
    }
    for (int i = 0; i < parts.Count(); ++i) {
        // Parts of any other class add no body text.
        const auto* text = dynamic_cast<const mime::TIdText*>(&parts.Items(i));
        if (text == nullptr) continue;
        const QString type = MediaType(text->ContentType());
        if (type.startsWith(u"multipart/")) continue;  // its lines are a preamble
        if (type == u"text/html") {
            // The HTML sibling of a plain alternative is skipped; an HTML part with no plain
            // sibling still adds its text.
            if (plainAlternatives.contains(text->ParentPart())) continue;
            AppendBody(body, HtmlToText(JoinLines(text->Body())));
        } else {
            // Every other non-multipart type is added as its lines, unchanged.
            AppendBody(body, JoinLines(text->Body()));
        }
    }
    return body;
}

QByteArray Lines(const QStringList& ALines) { return ALines.join(u'\n').toUtf8(); }

}  // namespace

QString PeopleText(const std::vector<IndexPerson>& APeople) {
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(APeople.size()));
    for (const IndexPerson& person : APeople) {
        if (person.Name.isEmpty()) {
            lines.append(person.Address);
        } else if (person.Address.isEmpty()) {
            lines.append(person.Name);
        } else {
            // Ann with a@x gives "Ann <a@x>"; no quoting is added, so a name holding "<" or a
            // comma is written as it is.
            lines.append(person.Name + u" <"_s + person.Address + u'>');
        }
    }
    return lines.join(u'\n');
}

IndexRecord ExtractRecord(const mime::TIdMessage& AMsg, int AId, qint64 ASizeBytes) {
    IndexRecord record;
    record.Id = AId;
    record.SizeBytes = ASizeBytes;
    const mime::TIdHeaderList& headers = AMsg.Headers();
    record.Labels = ParseGmailLabels(headers.GetValue(u"X-Gmail-Labels"));
    const QStringList messageIds = MessageIds(headers.GetValue(u"Message-ID"));
    // Only the first id of Message-ID and of In-Reply-To is kept; value(0) gives empty text when
    // the header holds none.
    record.MessageId = messageIds.value(0);
    const QStringList replyTo = MessageIds(headers.GetValue(u"In-Reply-To"));
    record.InReplyTo = replyTo.value(0);
    record.References = MessageIds(headers.GetValue(u"References"));
    record.Thread = headers.GetValue(u"X-GM-THRID");
    if (record.Thread.isEmpty()) {
        record.Thread = !record.References.isEmpty() ? record.References.first()
                        : !record.InReplyTo.isEmpty() ? record.InReplyTo
                                                      : record.MessageId;
    }
    record.Date = UtcDate(AMsg);
    record.From = People(AMsg.FromList());
    record.To = People(AMsg.Recipients());
    record.Cc = People(AMsg.CCList());
    record.Bcc = People(AMsg.BccList());
    record.Subject = AMsg.Subject();
    const mime::TIdMessageParts& parts = AMsg.MessageParts();
    for (int i = 0; i < parts.Count(); ++i) {
        const mime::TIdMessagePart& part = parts.Items(i);
        if (part.PartType() != mime::mptAttachment) continue;
        // An attachment with no file name falls back to the part's Name, which may be empty too.
        record.Attachments.push_back({part.FileName().isEmpty() ? part.Name() : part.FileName(),
                                      MediaType(part.ContentType())});
    }
    record.Body = BodyText(AMsg);
    return record;
}

PackedRecord PackRecord(const IndexRecord& ARecord) {
    PackedRecord packed;
    packed.Id = ARecord.Id;
    packed.Thread = ARecord.Thread.toUtf8();
    packed.MessageId = ARecord.MessageId.toUtf8();
    packed.InReplyTo = ARecord.InReplyTo.toUtf8();
    packed.References = ARecord.References.join(u' ').toUtf8();
    packed.Date = ARecord.Date;
    packed.SizeBytes = ARecord.SizeBytes;
    // As a column, only the presence of attachments is stored; their names and types go into the
    // two line lists in matching order.
    packed.HasAttachment = !ARecord.Attachments.empty();
    packed.Subject = ARecord.Subject.toUtf8();
    packed.From = PeopleText(ARecord.From).toUtf8();
    packed.To = PeopleText(ARecord.To).toUtf8();
    packed.Cc = PeopleText(ARecord.Cc).toUtf8();
    packed.Bcc = PeopleText(ARecord.Bcc).toUtf8();
    QStringList names;
    QStringList types;
    for (const IndexAttachment& attachment : ARecord.Attachments) {
        names.append(attachment.Name);
        types.append(attachment.ContentType);
    }
    packed.AttachmentNames = Lines(names);
    packed.AttachmentTypes = Lines(types);
    packed.Body = ARecord.Body.toUtf8();
    packed.Labels.assign(ARecord.Labels.begin(), ARecord.Labels.end());
    return packed;
}

}  // namespace korvane::searchindex
