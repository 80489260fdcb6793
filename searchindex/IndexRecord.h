// What the search index holds about one message, and how it is taken from a decoded message.
//
// Extraction and packing are pure functions of their arguments: the import's decoding threads run
// them, each on its own message object, while one thread writes the packed records
// (searchindex/IndexWriter.h).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace korvane::mime {
class TIdMessage;
}

namespace korvane::searchindex {

struct IndexPerson {
    QString Name;
    QString Address;
    bool operator==(const IndexPerson&) const = default;
};

struct IndexAttachment {
    QString Name;         // file name as the message gives it; may be empty
    QString ContentType;  // media type in lower case, without parameters
    bool operator==(const IndexAttachment&) const = default;
};

struct IndexRecord {
    int Id = 0;  // the message's row ID in the message table
    QStringList Labels;
    // The conversation: Gmail's X-GM-THRID, or for mail without one the first message id of
    // References, else In-Reply-To, else the message's own Message-ID; empty when none is known.
    QString Thread;
    QString MessageId;
    QString InReplyTo;
    QStringList References;
    std::optional<qint64> Date;  // seconds since 1970-01-01 00:00 UTC; none when unreadable
    std::vector<IndexPerson> From;
    std::vector<IndexPerson> To;
    std::vector<IndexPerson> Cc;
    std::vector<IndexPerson> Bcc;
    QString Subject;
    std::vector<IndexAttachment> Attachments;
    qint64 SizeBytes = 0;  // size of the message file
    QString Body;          // the body as plain text
    bool operator==(const IndexRecord&) const = default;
};

// Body text beyond this many characters is not indexed; it bounds the index's growth and the time
// one message can take on a mailbox with a huge text part.
inline constexpr qsizetype kMaxBodyChars = 1 << 20;

// The record of AMsg, loaded for row AId from a message file of ASizeBytes bytes. The body is the
// text of every text part: HTML turned into text; of the alternatives of a multipart/alternative,
// the plain text ones when there are any. Attachments are the message's attachment parts. Reads
// AMsg only (a text part's lines are made on first use, as reading them always does). Never raises
// on what the message holds.
IndexRecord ExtractRecord(const mime::TIdMessage& AMsg, int AId, qint64 ASizeBytes);

// The texts of a record as the index file stores them: UTF-8, people as "Name <address>" lines.
// Each text column of the full-text table is made here, once, so that a record can be taken out of
// the index again with exactly the text that was put in.
struct PackedRecord {
    int Id = 0;
    QByteArray Thread;
    QByteArray MessageId;
    QByteArray InReplyTo;
    QByteArray References;  // space-separated
    std::optional<qint64> Date;
    qint64 SizeBytes = 0;
    bool HasAttachment = false;
    QByteArray Subject;
    QByteArray From;
    QByteArray To;
    QByteArray Cc;
    QByteArray Bcc;
    QByteArray AttachmentNames;  // one per line
    QByteArray AttachmentTypes;  // one per line, in the order of the names
    QByteArray Body;             // UTF-8
    std::vector<QString> Labels;
};

PackedRecord PackRecord(const IndexRecord& ARecord);

// The "Name <address>" lines of APeople as the index stores them (the address alone when there is
// no name, the name alone when there is no address).
QString PeopleText(const std::vector<IndexPerson>& APeople);

}  // namespace korvane::searchindex
