/*
 * Writes a table's name, field definitions and rows into an SQLite database file, and reads them
 * back into a RowStore. SaveTableFile has WriteDatabase build a complete database in a new file
 * beside the target, then flushes it to disk and commits it over the old name. AppendTableFile
 * opens the existing file, checks the stored table name and adds rows from a given physical row in
 * one journaled transaction. Both writers go through InsertRows, which skips rows flagged in
 * ADeleted. LoadTableFile checks korvane_table, korvane_fields and the data table's columns in
 * that order before it pushes each row into a new RowStore. Every failure goes to a fail lambda
 * that throws StoreError naming the file, so each helper stops at its first failure.
 */
#include "store/TableFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "common/NewFile.h"
#include "store/AnsiText.h"
#include "store/StoreError.h"

namespace korvane::store {

namespace {

// Doubles each double quote and wraps the whole name in double quotes, so any table or field name
// can serve as an SQL identifier; a"b becomes "a""b".
QString Quoted(const QString& AIdentifier) {
    QString result = AIdentifier;
    result.replace(u'"', QStringLiteral("\"\""));
    return u'"' + result + u'"';
}

QString SqliteMessage(sqlite3* ADb) { return QString::fromUtf8(sqlite3_errmsg(ADb)); }

// Owns an open connection; the failure texts come from `AFail`.
class Database {
public:
    // Closes a connection that is still open when a failure throws; sqlite3_close_v2 waits for
    // unfinalized statements instead of failing on them.
    ~Database() {
        if (FDb) sqlite3_close_v2(FDb);
    }
    // A reference, so that sqlite3_open_v2 can write the handle into the object; an open that
    // fails may still leave a handle here, and the destructor closes it.
    sqlite3*& Handle() { return FDb; }
    sqlite3* Get() const { return FDb; }

    // Closes, reporting an error the close found.
    int Close() {
        // sqlite3_close fails while statements are unfinalized; the handle is then kept, so its
        // error message can still be read and the destructor still closes it.
        const int rc = sqlite3_close(FDb);
        if (rc == SQLITE_OK) FDb = nullptr;
        return rc;
    }

private:
    sqlite3* FDb = nullptr;
};

// Finalizes its statement when it leaves scope, including when a failure throws; finalizing a null
// statement does nothing.
class Statement {
public:
    ~Statement() { sqlite3_finalize(FStmt); }
    sqlite3_stmt*& Handle() { return FStmt; }
    sqlite3_stmt* Get() const { return FStmt; }

private:
    sqlite3_stmt* FStmt = nullptr;
};

// Passes the byte length, so the SQL needs no terminating zero; the caller reads any error message
// from the connection.
int Prepare(sqlite3* ADb, const QString& ASql, Statement& AStatement) {
    const QByteArray sql = ASql.toUtf8();
    return sqlite3_prepare_v2(ADb, sql.constData(), static_cast<int>(sql.size()),
                              &AStatement.Handle(), nullptr);
}

// Appends the UTF-8 form of 8-bit text to `AOut`.
void ByteTextToUtf8(const TextRef& AText, std::string& AOut) {
    // AOut is cleared first, so it holds only this text afterwards; the same scratch string is
    // reused for every row.
    AOut.clear();
    for (qsizetype i = 0; i < AText.Length; ++i) {
        const unsigned char b = AText.Bytes()[i];
        // Each byte becomes one UTF-16 unit: Ansi bytes go through AnsiToUnicode, and any other
        // byte form is taken as its own code point. The unit is below 0x10000, so it needs at most
        // three UTF-8 bytes; byte 0xE9 taken as its own code point gives C3 A9.
        const char16_t c = AText.Encoding == TextRef::Form::Ansi ? AnsiToUnicode(b) : b;
        if (c < 0x80) {
            AOut.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            AOut.push_back(static_cast<char>(0xC0 | (c >> 6)));
            AOut.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            AOut.push_back(static_cast<char>(0xE0 | (c >> 12)));
            AOut.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            AOut.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
}

// Binds UTF-16 text. SQLite's own conversion of a lone surrogate swallows the unit after it, so
// text holding one goes as UTF-8 made here, each lone surrogate written as U+FFFD.
void BindUtf16(sqlite3_stmt* AStatement, int AColumn, const TextRef& AText, std::string& AScratch) {
    const char16_t* units = AText.Units();
    bool wellFormed = true;
    for (qsizetype i = 0; i < AText.Length && wellFormed; ++i) {
        // A high surrogate followed by a low one is a valid pair, and both units are skipped. Any
        // other surrogate marks the text as ill-formed and ends the scan.
        if (QChar::isHighSurrogate(units[i]) && i + 1 < AText.Length &&
            QChar::isLowSurrogate(units[i + 1])) {
            ++i;
        } else if (QChar::isSurrogate(units[i])) {
            wellFormed = false;
        }
    }
    if (wellFormed) {
        // Well-formed text is bound in place as UTF-16, with a length of two bytes per unit.
        // SQLITE_STATIC means SQLite does not copy it, so the row's storage must stay unchanged
        // until the statement is stepped.
        sqlite3_bind_text16(AStatement, AColumn, AText.Data, static_cast<int>(AText.Length * 2),
                            SQLITE_STATIC);
        return;
    }
    AScratch.clear();
    for (qsizetype i = 0; i < AText.Length; ++i) {
        char32_t c = units[i];
        if (QChar::isHighSurrogate(units[i]) && i + 1 < AText.Length &&
            QChar::isLowSurrogate(units[i + 1])) {
            // A valid pair becomes one code point: D83D DE00 gives U+1F600, which is written below
            // as F0 9F 98 80.
            c = QChar::surrogateToUcs4(units[i], units[i + 1]);
            ++i;
        } else if (QChar::isSurrogate(units[i])) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            AScratch.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            AScratch.push_back(static_cast<char>(0xC0 | (c >> 6)));
            AScratch.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            AScratch.push_back(static_cast<char>(0xE0 | (c >> 12)));
            AScratch.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            AScratch.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            AScratch.push_back(static_cast<char>(0xF0 | (c >> 18)));
            AScratch.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            AScratch.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            AScratch.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    sqlite3_bind_text(AStatement, AColumn, AScratch.data(), static_cast<int>(AScratch.size()),
                      SQLITE_STATIC);
}

// ORs all the bytes together. The text is ASCII when no byte has its top bit set, and empty text
// counts as ASCII.
bool IsAscii(const unsigned char* ABytes, qsizetype ALength) {
    unsigned char high = 0;
    for (qsizetype i = 0; i < ALength; ++i) high |= ABytes[i];
    return high < 0x80;
}

// Inserts the rows of ARows from AFirst on whose flag in ADeleted is not set into the table
// ATableName of ADb, which has one column per field.
void InsertRows(sqlite3* ADb, const QString& ATableName, const RowStore& ARows,
                const std::vector<bool>& ADeleted, quint32 AFirst,
                const std::function<void(QString)>& AFail) {
    // One placeholder per field; three fields give "?, ?, ?".
    const std::vector<FieldDef>& fields = ARows.Fields();
    QString marks;
    for (std::size_t i = 0; i < fields.size(); ++i) marks += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
    Statement insert;
    if (Prepare(ADb, QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(Quoted(ATableName), marks),
                insert) != SQLITE_OK) {
        AFail(SqliteMessage(ADb));
    }
    // One scratch string per field, so the UTF-8 bound for each column stays alive until the step.
    // A single shared string would be overwritten by later columns while the SQLITE_STATIC
    // bindings still point into it.
    std::vector<std::string> scratch(fields.size());
    for (quint32 row = AFirst; row < ARows.RowCount(); ++row) {
        // An empty ADeleted means that no row was ever deleted. Flagged rows are skipped, so the
        // file holds only live rows, numbered without gaps.
        if (!ADeleted.empty() && ADeleted[row]) continue;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const int column = static_cast<int>(i) + 1;
            const int field = static_cast<int>(i);
            if (fields[i].Type == FieldType::Integer) {
                sqlite3_bind_int(insert.Get(), column, ARows.Integer(field, row));
                continue;
            }
            const TextRef text = ARows.Text(field, row);
            if (text.Encoding == TextRef::Form::Utf16) {
                BindUtf16(insert.Get(), column, text, scratch[i]);
            } else if (IsAscii(text.Bytes(), text.Length)) {
                sqlite3_bind_text(insert.Get(), column, static_cast<const char*>(text.Data),
                                  static_cast<int>(text.Length), SQLITE_STATIC);
            } else {
                ByteTextToUtf8(text, scratch[i]);
                sqlite3_bind_text(insert.Get(), column, scratch[i].data(),
                                  static_cast<int>(scratch[i].size()), SQLITE_STATIC);
            }
        }
        // Each row is stepped, then the statement is reset for the next row. Every column is bound
        // again for each row, so no value carries over from the row before.
        if (sqlite3_step(insert.Get()) != SQLITE_DONE) AFail(SqliteMessage(ADb));
        sqlite3_reset(insert.Get());
    }
}

// Fills the file at APath in this order: korvane_table with the name and the format,
// korvane_fields with one row per field, and then a data table named after the table, with one
// column per field, holding the rows.
void WriteDatabase(const QString& APath, const QString& ATableName, const RowStore& ARows,
                   const std::vector<bool>& ADeleted, const std::function<void(QString)>& AFail) {
    Database db;
    // Opens without the create flag, so the file must already exist; NOFOLLOW refuses a symbolic
    // link.
    if (sqlite3_open_v2(QFile::encodeName(APath).constData(), &db.Handle(),
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK) {
        // An open that runs out of memory leaves no handle to take a message from.
        AFail(db.Get() ? SqliteMessage(db.Get()) : QStringLiteral("out of memory"));
    }
    const auto exec = [&](const QString& sql) {
        if (sqlite3_exec(db.Get(), sql.toUtf8().constData(), nullptr, nullptr, nullptr) !=
            SQLITE_OK) {
            AFail(SqliteMessage(db.Get()));
        }
    };
    // The file is new and only renamed into place once complete, so it needs no journal; it is
    // flushed to disk by the caller.
    exec(QStringLiteral("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;"));
    // korvane_fields.position is the key that LoadTableFile reads the fields back in order by.
    exec(
        QStringLiteral("CREATE TABLE korvane_table(name TEXT NOT NULL, format INTEGER NOT NULL);"
                       "CREATE TABLE korvane_fields(position INTEGER PRIMARY KEY, "
                       "name TEXT NOT NULL, type TEXT NOT NULL, size INTEGER NOT NULL);"));
    const std::vector<FieldDef>& fields = ARows.Fields();
    {
        Statement table;
        if (Prepare(db.Get(), QStringLiteral("INSERT INTO korvane_table VALUES (?, ?)"), table) !=
            SQLITE_OK) {
            AFail(SqliteMessage(db.Get()));
        }
        // SQLITE_TRANSIENT makes SQLite copy the text, so it need not outlive the QByteArray.
        const QByteArray name = ATableName.toUtf8();
        sqlite3_bind_text(table.Get(), 1, name.constData(), static_cast<int>(name.size()),
                          SQLITE_TRANSIENT);
        sqlite3_bind_int(table.Get(), 2, kTableFileFormat);
        if (sqlite3_step(table.Get()) != SQLITE_DONE) AFail(SqliteMessage(db.Get()));

        Statement def;
        if (Prepare(db.Get(), QStringLiteral("INSERT INTO korvane_fields VALUES (?, ?, ?, ?)"),
                    def) != SQLITE_OK) {
            AFail(SqliteMessage(db.Get()));
        }
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const QByteArray fieldName = fields[i].Name.toUtf8();
            const QByteArray typeName = FieldTypeName(fields[i].Type).toUtf8();
            // Positions count from 0, one per field; LoadTableFile requires them to be
            // consecutive.
            sqlite3_bind_int(def.Get(), 1, static_cast<int>(i));
            sqlite3_bind_text(def.Get(), 2, fieldName.constData(),
                              static_cast<int>(fieldName.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(def.Get(), 3, typeName.constData(), static_cast<int>(typeName.size()),
                              SQLITE_TRANSIENT);
            sqlite3_bind_int(def.Get(), 4, fields[i].Size);
            if (sqlite3_step(def.Get()) != SQLITE_DONE) AFail(SqliteMessage(db.Get()));
            sqlite3_reset(def.Get());
        }
    }

    // Fields Id (integer) and Name (text) give "Id" INTEGER, "Name" TEXT.
    QString columns;
    for (const FieldDef& field : fields) {
        if (!columns.isEmpty()) columns += QStringLiteral(", ");
        columns +=
            Quoted(field.Name) + (field.Type == FieldType::Integer ? QStringLiteral(" INTEGER")
                                                                   : QStringLiteral(" TEXT"));
    }
    exec(QStringLiteral("CREATE TABLE %1(%2);").arg(Quoted(ATableName), columns));

    // Writes every live row, starting from physical row 0.
    InsertRows(db.Get(), ATableName, ARows, ADeleted, 0, AFail);
    exec(QStringLiteral("COMMIT;"));
    // Every statement has been finalized at this point, so a failed close reports a real error.
    if (db.Close() != SQLITE_OK) AFail(SqliteMessage(db.Get()));
}

// The folder part of a file name, "." when it has none.
QString FolderOf(const QString& AFileName) {
    // "a/b/c.db" gives "a/b", "/c.db" gives "/", and "c.db" gives ".".
    const qsizetype slash = AFileName.lastIndexOf(u'/');
    return slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : AFileName.left(slash);
}

// Flushes a file or a folder to disk with fsync. For a folder, a failure to open or to sync is
// ignored; for a file, either one goes to AFail. errno is saved before close, which could change
// it.
void SyncFile(const QString& APath, bool ADirectory, const std::function<void(QString)>& AFail) {
    const int fd = ::open(QFile::encodeName(APath).constData(),
                          (ADirectory ? O_RDONLY | O_DIRECTORY : O_RDWR | O_NOFOLLOW) | O_CLOEXEC);
    if (fd < 0) {
        if (!ADirectory) AFail(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    const bool synced = ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!synced && !ADirectory) AFail(QString::fromLocal8Bit(std::strerror(error)));
}

}  // namespace

// Order of steps: create the new file, write the database into it, fsync it, commit it over
// AFileName, then fsync the folder so that the rename itself is on disk. Nothing is committed
// before the data is flushed.
void SaveTableFile(const QString& AFileName, const QString& ATableName, const RowStore& ARows,
                   const std::vector<bool>& ADeleted) {
    const auto fail = [&AFileName](const QString& why) {
        throw StoreError(QString::fromLatin1(kCannotWriteTableFileText).arg(AFileName, why));
    };
    // A new, private file beside the old one, renamed over it once complete and on disk.
    std::optional<NewFile> file;
    try {
        file.emplace(AFileName);
        // The handle is closed so that SQLite opens the file by name on its own.
        file->Close();
    } catch (const FileWriteFailure& error) {
        fail(error.Reason());
    }
    WriteDatabase(file->Name(), ATableName, ARows, ADeleted, fail);
    // WriteDatabase turns off the journal and syncing, so this fsync is the only flush of the data
    // before the rename.
    SyncFile(file->Name(), false, fail);
    try {
        file->Commit();
    } catch (const FileWriteFailure& error) {
        fail(error.Reason());
    }
    SyncFile(FolderOf(AFileName), true, fail);
}

// AFirstRow is a physical row index, deleted rows counted. When the file holds rows 0 to 9,
// passing 10 writes rows 10 onward, except those that are now deleted.
void AppendTableFile(const QString& AFileName, const QString& ATableName, const RowStore& ARows,
                     const std::vector<bool>& ADeleted, quint32 AFirstRow) {
    const auto fail = [&AFileName](const QString& why) {
        throw StoreError(QString::fromLatin1(kCannotWriteTableFileText).arg(AFileName, why));
    };
    // The rollback journal SQLite keeps beside the file is opened by name: a link planted there
    // goes first, so the journal is always a new file of this program's.
    const QByteArray journal = QFile::encodeName(AFileName + QStringLiteral("-journal"));
    // lstat does not follow links. Anything at the journal name that is not a regular file is
    // unlinked; a regular journal is left for SQLite to roll back.
    struct stat journalInfo {};
    if (::lstat(journal.constData(), &journalInfo) == 0 && !S_ISREG(journalInfo.st_mode)) {
        ::unlink(journal.constData());
    }
    Database db;
    // Without the create flag, a missing file fails here instead of being created empty.
    if (sqlite3_open_v2(QFile::encodeName(AFileName).constData(), &db.Handle(),
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK) {
        fail(db.Get() ? SqliteMessage(db.Get()) : QStringLiteral("out of memory"));
    }
    const auto exec = [&](const char* sql) {
        if (sqlite3_exec(db.Get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            fail(SqliteMessage(db.Get()));
        }
    };
    // One transaction: a process that dies in it leaves a journal that the next opening of the
    // file rolls back, so the file holds all of the new rows or none. Written out by the system
    // whenever it likes: what a dead process wrote is not lost, only a dead machine loses it.
    exec("PRAGMA synchronous=OFF; PRAGMA journal_mode=DELETE; BEGIN IMMEDIATE;");
    {
        // The name is read inside the transaction. A file without a korvane_table row, or without
        // that table at all, fails here.
        Statement table;
        if (Prepare(db.Get(), QStringLiteral("SELECT name FROM korvane_table"), table) !=
                SQLITE_OK ||
            sqlite3_step(table.Get()) != SQLITE_ROW) {
            fail(SqliteMessage(db.Get()));
        }
        const QString name =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(table.Get(), 0)),
                              sqlite3_column_bytes(table.Get(), 0));
        // A file that holds another table is refused. The open transaction is never committed, and
        // closing the connection rolls it back, so the file is unchanged.
        if (name != ATableName) fail(QStringLiteral("it holds the table '%1'").arg(name));
    }
    InsertRows(db.Get(), ATableName, ARows, ADeleted, AFirstRow, fail);
    exec("COMMIT;");
    if (db.Close() != SQLITE_OK) fail(SqliteMessage(db.Get()));
}

// Checks in order: the single korvane_table row (known format, non-empty name), the field
// definitions (consecutive positions, known types, CheckFieldDefs), and the data table's column
// count and names. Only then are the rows read, in rowid order. ATableName may be null when the
// caller does not want the name.
RowStore LoadTableFile(const QString& AFileName, QString* ATableName) {
    const auto cannotRead = [&AFileName](const QString& why) {
        return StoreError(QString::fromLatin1(kCannotReadTableFileText).arg(AFileName, why));
    };
    const auto notATableFile = [&AFileName](const QString& why) {
        return StoreError(QString::fromLatin1(kNotATableFileText).arg(AFileName, why));
    };
    const QFileInfo info(AFileName);
    // Gives a plain reason for a missing path or a folder before SQLite is involved.
    if (!info.exists()) throw cannotRead(QStringLiteral("no such file"));
    if (!info.isFile()) throw cannotRead(QStringLiteral("not a file"));

    // A journal left by a process that died while appending (AppendTableFile) is rolled back by
    // the first connection that may write; without one the file is only read.
    const QByteArray journal = QFile::encodeName(AFileName + QStringLiteral("-journal"));
    struct stat journalInfo {};
    int openFlags = SQLITE_OPEN_READONLY;
    // Rolling back a leftover journal needs a connection that may write. Without a regular journal
    // the file is opened read-only, so a load does not write to it.
    if (::lstat(journal.constData(), &journalInfo) == 0) {
        if (S_ISREG(journalInfo.st_mode)) {
            openFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW;
        } else {
            ::unlink(journal.constData());
        }
    }
    Database db;
    if (sqlite3_open_v2(QFile::encodeName(AFileName).constData(), &db.Handle(), openFlags,
                        nullptr) != SQLITE_OK) {
        throw cannotRead(db.Get() ? SqliteMessage(db.Get()) : QStringLiteral("out of memory"));
    }
    // An error while our definitions are read tells whether the file is ours at all.
    const auto definitionError = [&](int rc) {
        if (rc == SQLITE_NOTADB) return notATableFile(SqliteMessage(db.Get()));
        if (rc == SQLITE_ERROR)
            return notATableFile(QStringLiteral("it holds no table definition"));
        return cannotRead(SqliteMessage(db.Get()));
    };

    QString tableName;
    {
        Statement table;
        int rc = Prepare(db.Get(), QStringLiteral("SELECT name, format FROM korvane_table"), table);
        if (rc != SQLITE_OK) throw definitionError(rc);
        rc = sqlite3_step(table.Get());
        // Only the first row is read; any further rows in korvane_table are not looked at.
        if (rc == SQLITE_DONE) throw notATableFile(QStringLiteral("it holds no table definition"));
        if (rc != SQLITE_ROW) throw cannotRead(SqliteMessage(db.Get()));
        tableName =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(table.Get(), 0)),
                              sqlite3_column_bytes(table.Get(), 0));
        const int format = sqlite3_column_int(table.Get(), 1);
        if (format != kTableFileFormat) {
            throw notATableFile(QStringLiteral("its format %1 is not known").arg(format));
        }
        if (tableName.isEmpty()) throw notATableFile(QStringLiteral("its table has no name"));
        if (ATableName != nullptr) *ATableName = tableName;
    }

    std::vector<FieldDef> fields;
    {
        Statement defs;
        int rc = Prepare(db.Get(),
                         QStringLiteral("SELECT position, name, type, size FROM korvane_fields "
                                        "ORDER BY position"),
                         defs);
        if (rc != SQLITE_OK) throw definitionError(rc);
        while ((rc = sqlite3_step(defs.Get())) == SQLITE_ROW) {
            FieldDef field;
            field.Name =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(defs.Get(), 1)),
                                  sqlite3_column_bytes(defs.Get(), 1));
            const QString type =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(defs.Get(), 2)),
                                  sqlite3_column_bytes(defs.Get(), 2));
            // Each position must equal the number of fields read so far. Positions 0, 1, 2 pass;
            // 0, 2 fails at the second row.
            if (sqlite3_column_int64(defs.Get(), 0) != static_cast<qint64>(fields.size())) {
                throw notATableFile(QStringLiteral("its field positions are not consecutive"));
            }
            if (!FieldTypeFromName(type, field.Type)) {
                throw notATableFile(
                    QStringLiteral("field '%1' has the unknown type '%2'").arg(field.Name, type));
            }
            const sqlite3_int64 size = sqlite3_column_int64(defs.Get(), 3);
            // Sizes below 0 or above kMaxTextFieldSize become -1 instead of being cut into an int;
            // CheckFieldDefs then judges the definitions.
            field.Size = size < 0 || size > kMaxTextFieldSize ? -1 : static_cast<int>(size);
            fields.push_back(std::move(field));
        }
        if (rc != SQLITE_DONE) throw cannotRead(SqliteMessage(db.Get()));
        try {
            // A definition error is reported as "not a table file", with CheckFieldDefs' message
            // as the reason.
            CheckFieldDefs(fields);
        } catch (const StoreError& error) {
            throw notATableFile(error.Message());
        }
    }

    RowStore rows(fields);
    Statement select;
    int rc = Prepare(
        db.Get(), QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(Quoted(tableName)), select);
    if (rc != SQLITE_OK) throw definitionError(rc);
    // Columns must match the definitions in number and, ignoring letter case, in name, position by
    // position.
    if (sqlite3_column_count(select.Get()) != static_cast<int>(fields.size())) {
        throw notATableFile(QStringLiteral("its rows do not match its field definitions"));
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const QString column =
            QString::fromUtf8(sqlite3_column_name(select.Get(), static_cast<int>(i)));
        if (column.compare(fields[i].Name, Qt::CaseInsensitive) != 0) {
            throw notATableFile(QStringLiteral("its rows do not match its field definitions"));
        }
    }
    while ((rc = sqlite3_step(select.Get())) == SQLITE_ROW) {
        // RowCount is a quint32, so reading stops before the count would wrap.
        if (rows.RowCount() == std::numeric_limits<quint32>::max()) {
            throw cannotRead(QStringLiteral("too many rows"));
        }
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const int column = static_cast<int>(i);
            if (fields[i].Type == FieldType::Integer) {
                const sqlite3_int64 value = sqlite3_column_int64(select.Get(), column);
                // A value outside qint32 is refused instead of cut. The fields already pushed for
                // this row are dropped first, so the store never holds half a row.
                if (value < std::numeric_limits<qint32>::min() ||
                    value > std::numeric_limits<qint32>::max()) {
                    rows.DropPartialRow();
                    throw notATableFile(QStringLiteral("field '%1' holds the value %2, too large "
                                                       "for an integer field")
                                            .arg(fields[i].Name)
                                            .arg(value));
                }
                rows.PushInteger(column, static_cast<qint32>(value));
                continue;
            }
            // A NULL value gives a null pointer and is stored as empty text. bytes16 counts bytes,
            // so it is halved to get UTF-16 units.
            const void* text = sqlite3_column_text16(select.Get(), column);
            const int bytes = sqlite3_column_bytes16(select.Get(), column);
            rows.PushText(column, text ? QStringView(static_cast<const char16_t*>(text), bytes / 2)
                                       : QStringView());
        }
        // The row is complete only once every field has been pushed.
        rows.EndRow();
    }
    if (rc != SQLITE_DONE) throw cannotRead(SqliteMessage(db.Get()));
    return rows;
}

}  // namespace korvane::store
