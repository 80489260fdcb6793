/*
 * Wraps one SQLite connection and its prepared statements so that every failing call ends in
 * SqliteDb::Fail. Fail reads the connection's latest error message and raises SearchIndexError
 * with the file name. Each SqliteStatement holds a reference to its SqliteDb and finalizes itself
 * in its destructor. A statement is used in this order: prepare it in the constructor, bind its
 * parameters, call Step until it returns false (or call Run), then call Reset before binding
 * again.
 */
#include "searchindex/Sqlite.h"

#include <QFile>

#include "searchindex/IndexSchema.h"

namespace korvane::searchindex {

SqliteDb::SqliteDb(const QString& AFileName, int AFlags) : FFileName(AFileName) {
    // sqlite3_open_v2 can hand back a handle even when it fails, so the handle is checked and
    // released below rather than leaked.
    const int rc = sqlite3_open_v2(QFile::encodeName(AFileName).constData(), &FDb, AFlags, nullptr);
    if (rc != SQLITE_OK) {
        // A null handle means SQLite could not allocate one, so there is no error message to read.
        const QString why =
            FDb != nullptr ? QString::fromUtf8(sqlite3_errmsg(FDb)) : QStringLiteral("out of memory");
        sqlite3_close_v2(FDb);
        FDb = nullptr;
        throw SearchIndexError(QString::fromUtf16(kSearchIndexFailed).arg(AFileName, why));
    }
    // With this setting, calls return the detailed codes; SQLITE_OK, SQLITE_ROW and SQLITE_DONE
    // have no extended forms, so the comparisons in this file still hold.
    sqlite3_extended_result_codes(FDb, 1);
}

SqliteDb::~SqliteDb() {
    // sqlite3_close_v2 never fails on statements that are still open; it defers the close. A
    // destructor cannot raise, so this is the right call here.
    if (FDb != nullptr) sqlite3_close_v2(FDb);
}

void SqliteDb::Exec(const char* ASql) {
    if (sqlite3_exec(FDb, ASql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail();
}

void SqliteDb::Fail() const {
    throw SearchIndexError(QString::fromUtf16(kSearchIndexFailed)
                               .arg(FFileName, QString::fromUtf8(sqlite3_errmsg(FDb))));
}

// sqlite3_close returns SQLITE_BUSY while statements remain unfinalized; FDb then stays set, so
// the destructor closes it later.
void SqliteDb::Close() {
    if (FDb == nullptr) return;
    if (sqlite3_close(FDb) != SQLITE_OK) Fail();
    FDb = nullptr;
}

SqliteStatement::SqliteStatement(SqliteDb& ADb, const char* ASql) : FDb(ADb) {
    // With length -1, the SQL is read up to its terminator. Only the first statement is compiled;
    // use Exec for several.
    if (sqlite3_prepare_v2(ADb.Handle(), ASql, -1, &FStmt, nullptr) != SQLITE_OK) ADb.Fail();
}

SqliteStatement::SqliteStatement(SqliteDb& ADb, const QByteArray& ASql) : FDb(ADb) {
    if (sqlite3_prepare_v2(ADb.Handle(), ASql.constData(), static_cast<int>(ASql.size()), &FStmt,
                           nullptr) != SQLITE_OK) {
        ADb.Fail();
    }
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(FStmt); }

void SqliteStatement::BindInt(int AIndex, qint64 AValue) {
    if (sqlite3_bind_int64(FStmt, AIndex, AValue) != SQLITE_OK) FDb.Fail();
}

void SqliteStatement::BindNull(int AIndex) {
    if (sqlite3_bind_null(FStmt, AIndex) != SQLITE_OK) FDb.Fail();
}

void SqliteStatement::BindOptional(int AIndex, const std::optional<qint64>& AValue) {
    if (AValue) {
        BindInt(AIndex, *AValue);
    } else {
        BindNull(AIndex);
    }
}

// SQLITE_TRANSIENT makes SQLite copy the bytes, since utf8 is destroyed when this method returns.
void SqliteStatement::BindText(int AIndex, const QString& AValue) {
    const QByteArray utf8 = AValue.toUtf8();
    if (sqlite3_bind_text(FStmt, AIndex, utf8.constData(), static_cast<int>(utf8.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK) {
        FDb.Fail();
    }
}

void SqliteStatement::BindBytes(int AIndex, const QByteArray& ABytes) {
    // An empty QByteArray may have no storage; SQLite takes a null pointer as NULL, not "".
    const char* data = ABytes.isNull() ? "" : ABytes.constData();
    // SQLITE_STATIC avoids a copy. The bytes are bound as text, not as a blob.
    if (sqlite3_bind_text(FStmt, AIndex, data, static_cast<int>(ABytes.size()), SQLITE_STATIC) !=
        SQLITE_OK) {
        FDb.Fail();
    }
}

bool SqliteStatement::Step() {
    const int rc = sqlite3_step(FStmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Any other code, such as SQLITE_BUSY, raises.
    FDb.Fail();
}

void SqliteStatement::Run() {
    while (Step()) {
    }
}

void SqliteStatement::Reset() {
    sqlite3_reset(FStmt);
    // Every parameter must be bound again after this; a parameter left unbound is NULL.
    sqlite3_clear_bindings(FStmt);
}

qint64 SqliteStatement::Int(int AColumn) const { return sqlite3_column_int64(FStmt, AColumn); }

bool SqliteStatement::IsNull(int AColumn) const {
    return sqlite3_column_type(FStmt, AColumn) == SQLITE_NULL;
}

QString SqliteStatement::Text(int AColumn) const {
    // The text is fetched before its byte count, so the count measures the UTF-8 form. A NULL
    // column gives a null pointer and 0 bytes.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, AColumn));
    return QString::fromUtf8(text, sqlite3_column_bytes(FStmt, AColumn));
}

QByteArray SqliteStatement::Bytes(int AColumn) const {
    const auto* data = static_cast<const char*>(sqlite3_column_blob(FStmt, AColumn));
    return QByteArray(data, sqlite3_column_bytes(FStmt, AColumn));
}

}  // namespace korvane::searchindex
