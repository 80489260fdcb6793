#include "searchindex/IndexSchema.h"

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>

#include "store/ProgramFolder.h"

namespace korvane::searchindex {

namespace {

// The header of an index file as PRAGMA application_id and user_version report them, or nothing
// when the file cannot be read as SQLite.
struct FileHeader {
    bool Readable = false;
    int ApplicationId = 0;
    int Version = 0;
};

FileHeader ReadHeader(const QString& AFileName) {
    FileHeader header;
    sqlite3* db = nullptr;
    // Opened read-only, so probing never creates a missing file or changes an existing one.
    if (sqlite3_open_v2(QFile::encodeName(AFileName).constData(), &db, SQLITE_OPEN_READONLY,
                        nullptr) != SQLITE_OK) {
        // SQLite may hand back a connection even when opening fails, and that connection must
        // still be closed; closing a null handle does nothing.
        sqlite3_close_v2(db);
        return header;
    }
    const auto pragma = [db](const char* ASql, int& AValue) {
        sqlite3_stmt* stmt = nullptr;
        // The value is taken only when the statement yields a row; a file that opens but cannot be
        // read as a database fails at this point instead.
        bool ok = sqlite3_prepare_v2(db, ASql, -1, &stmt, nullptr) == SQLITE_OK &&
                  sqlite3_step(stmt) == SQLITE_ROW;
        if (ok) AValue = sqlite3_column_int(stmt, 0);
        sqlite3_finalize(stmt);
        return ok;
    };
    // && stops at the first failure, so user_version is read only after application_id was.
    header.Readable = pragma("PRAGMA application_id", header.ApplicationId) &&
                      pragma("PRAGMA user_version", header.Version);
    sqlite3_close_v2(db);
    return header;
}

}  // namespace

QString IndexFilePath(const QString& AFolder) {
    return store::ProgramFolder(AFolder).Path(QString::fromLatin1(kIndexFileName));
}

IndexState ProbeIndex(const QString& AFolder) {
    const QString file = IndexFilePath(AFolder);
    const QFileInfo info(file);
    if (!info.exists()) return IndexState::Missing;
    // A directory or anything else that is not a file at the path is reported as NotAnIndex, not
    // as Missing.
    if (!info.isFile()) return IndexState::NotAnIndex;
    const FileHeader header = ReadHeader(file);
    // A readable SQLite file with another application id is NotAnIndex; only a file whose id
    // matches has its version compared.
    if (!header.Readable || header.ApplicationId != kApplicationId) return IndexState::NotAnIndex;
    return header.Version == kSchemaVersion ? IndexState::Ready : IndexState::OtherVersion;
}

int IndexSchemaVersion(const QString& AFileName) {
    // -1 covers missing files, directories, unreadable files and databases of other programs
    // alike.
    if (!QFileInfo(AFileName).isFile()) return -1;
    const FileHeader header = ReadHeader(AFileName);
    if (!header.Readable || header.ApplicationId != kApplicationId) return -1;
    return header.Version;
}

// The statements are one string meant to run in order on an empty database. The text table stores
// neither content nor column sizes, only tokens, and remove_diacritics 2 lets an unaccented search
// match accented words.
const char* SchemaSql() {
    // user_version is set last: a file that stopped half-way through is not taken for an index.
    return "PRAGMA application_id = 1263686488;"  // kApplicationId
           "CREATE TABLE meta(key TEXT PRIMARY KEY, value) WITHOUT ROWID;"
           "CREATE TABLE messages("
           " id INTEGER PRIMARY KEY,"
           " thread TEXT NOT NULL,"
           " message_id TEXT NOT NULL,"
           " in_reply_to TEXT NOT NULL,"
           " refs TEXT NOT NULL,"
           " date INTEGER,"
           " size INTEGER NOT NULL,"
           " has_attachment INTEGER NOT NULL,"
           " subject TEXT NOT NULL,"
           " from_text TEXT NOT NULL,"
           " to_text TEXT NOT NULL,"
           " cc_text TEXT NOT NULL,"
           " bcc_text TEXT NOT NULL,"
           " attachment_names TEXT NOT NULL,"
           " attachment_types TEXT NOT NULL,"
           " body_bytes INTEGER NOT NULL);"
           "CREATE INDEX messages_date ON messages(date, size, has_attachment);"
           "CREATE INDEX messages_size ON messages(size, date, has_attachment);"
           "CREATE INDEX messages_attachment ON messages(has_attachment, size, date);"
           "CREATE INDEX messages_thread ON messages(thread);"
           "CREATE TABLE labels("
           " id INTEGER PRIMARY KEY,"
           " name TEXT NOT NULL UNIQUE,"
           " key TEXT NOT NULL,"
           " messages INTEGER NOT NULL DEFAULT 0);"
           "CREATE INDEX labels_key ON labels(key);"
           "CREATE TABLE message_labels("
           " label INTEGER NOT NULL,"
           " message INTEGER NOT NULL,"
           " PRIMARY KEY(label, message)) WITHOUT ROWID;"
           "CREATE INDEX message_labels_message ON message_labels(message);"
           "CREATE VIRTUAL TABLE text USING fts5("
           " subject, body, from_text, to_text, cc_text, bcc_text, attachment_names,"
           " content='', columnsize=0, tokenize='unicode61 remove_diacritics 2');"
           "PRAGMA user_version = 1;";  // kSchemaVersion
}

// These stop the build when kApplicationId or kSchemaVersion changes while the literals in
// SchemaSql stay the same.
static_assert(kApplicationId == 1263686488);
static_assert(kSchemaVersion == 1);

}  // namespace korvane::searchindex
