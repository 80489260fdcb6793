// The search index file: its name in the program folder, its schema and version, and how a folder's
// index is recognised.
//
// The index is an SQLite database beside the two table files. Its tables:
//
//   meta(key TEXT PRIMARY KEY, value)              summary written when the index is finished:
//                                                  "messages", "max_id", "id_sum", "body_bytes"
//   messages(id INTEGER PRIMARY KEY,               the row ID of the message table
//            thread TEXT, message_id TEXT, in_reply_to TEXT, refs TEXT,
//            date INTEGER,                         seconds since 1970 UTC; NULL when unreadable
//            size INTEGER, has_attachment INTEGER,
//            subject, from_text, to_text, cc_text, bcc_text TEXT,   "Name <address>" lines
//            attachment_names, attachment_types TEXT,               one per line, same order
//            body_bytes INTEGER)                   length of the body's UTF-8
//       indexes: (date, size, has_attachment), (size, date, has_attachment) and
//       (has_attachment, size, date), so that every row test a query makes reads an index only;
//       (thread)
//   labels(id INTEGER PRIMARY KEY, name TEXT UNIQUE, key TEXT, messages INTEGER)
//       key: LabelSearchKey(name); messages: how many messages carry it
//   message_labels(label, message)                 WITHOUT ROWID, primary key (label, message),
//                                                  index on message
//   text: FTS5(subject, body, from_text, to_text, cc_text, bcc_text, attachment_names),
//       contentless (content='', columnsize=0), tokenizer "unicode61 remove_diacritics 2";
//       rowid = message id. The bodies are not kept: the index finds messages, the message files
//       hold them. (While the index is written, the writer keeps each body in a scratch file, so
//       that it can take a record out of the full-text index again, which needs the same text.)
//
// PRAGMA application_id holds kApplicationId and PRAGMA user_version kSchemaVersion; a file with
// another application id is not an index, one with another version must be built again.
#pragma once

#include <QString>

#include "common/Exception.h"

namespace korvane::searchindex {

inline constexpr char kIndexFileName[] = "search_index.sqlite";
inline constexpr int kApplicationId = 0x4B525358;  // "KRSX"
inline constexpr int kSchemaVersion = 1;

// The index file cannot be opened, read or written, or is not a usable index. Texts below.
class SearchIndexError : public korvane::Exception {
public:
    using korvane::Exception::Exception;
};

// "%1" is the index file's full name.
inline constexpr char16_t kNoSearchIndex[] = u"There is no search index \"%1\"";
inline constexpr char16_t kNotASearchIndex[] = u"\"%1\" is not a search index";
// "%2" is the file's schema version, "%3" the one this program writes.
inline constexpr char16_t kOtherSchemaVersion[] =
    u"The search index \"%1\" has schema version %2; this program needs version %3. Build it "
    u"again (reindex)";
// "%2" is SQLite's own message.
inline constexpr char16_t kSearchIndexFailed[] = u"Search index \"%1\": %2";

enum class IndexState {
    Ready,         // an index of this schema version
    Missing,       // no index file in the folder
    NotAnIndex,    // a file that is not an index of this program (or not SQLite at all)
    OtherVersion,  // an index of another schema version
};

// The full name of the index file of program folder AFolder (with or without a trailing "/").
QString IndexFilePath(const QString& AFolder);

// What the folder's index file is. Never raises.
IndexState ProbeIndex(const QString& AFolder);

// The schema version of an index file of this program, or -1 (also for a missing file).
int IndexSchemaVersion(const QString& AFileName);

// The statements that create an empty index (tables, indexes, the full-text table, the pragmas).
const char* SchemaSql();

}  // namespace korvane::searchindex
