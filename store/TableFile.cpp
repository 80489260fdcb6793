#include "store/TableFile.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "store/AnsiText.h"
#include "store/StoreError.h"

namespace korvane::store {

namespace {

QString Quoted(const QString& AIdentifier) {
    QString result = AIdentifier;
    result.replace(u'"', QStringLiteral("\"\""));
    return u'"' + result + u'"';
}

QString SqliteMessage(sqlite3* ADb) { return QString::fromUtf8(sqlite3_errmsg(ADb)); }

// Owns an open connection; the failure texts come from `AFail`.
class Database {
public:
    ~Database() {
        if (FDb) sqlite3_close_v2(FDb);
    }
    sqlite3*& Handle() { return FDb; }
    sqlite3* Get() const { return FDb; }

    // Closes, reporting an error the close found.
    int Close() {
        const int rc = sqlite3_close(FDb);
        if (rc == SQLITE_OK) FDb = nullptr;
        return rc;
    }

private:
    sqlite3* FDb = nullptr;
};

class Statement {
public:
    ~Statement() { sqlite3_finalize(FStmt); }
    sqlite3_stmt*& Handle() { return FStmt; }
    sqlite3_stmt* Get() const { return FStmt; }

private:
    sqlite3_stmt* FStmt = nullptr;
};

int Prepare(sqlite3* ADb, const QString& ASql, Statement& AStatement) {
    const QByteArray sql = ASql.toUtf8();
    return sqlite3_prepare_v2(ADb, sql.constData(), static_cast<int>(sql.size()),
                              &AStatement.Handle(), nullptr);
}

// Appends the UTF-8 form of 8-bit text to `AOut`.
void ByteTextToUtf8(const TextRef& AText, std::string& AOut) {
    AOut.clear();
    for (qsizetype i = 0; i < AText.Length; ++i) {
        const unsigned char b = AText.Bytes()[i];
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

bool IsAscii(const unsigned char* ABytes, qsizetype ALength) {
    unsigned char high = 0;
    for (qsizetype i = 0; i < ALength; ++i) high |= ABytes[i];
    return high < 0x80;
}

void WriteDatabase(const QString& APath, const QString& ATableName, const RowStore& ARows,
                   const std::vector<bool>& ADeleted, const std::function<void(QString)>& AFail) {
    Database db;
    if (sqlite3_open_v2(QFile::encodeName(APath).constData(), &db.Handle(),
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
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

    QString columns;
    QString marks;
    for (const FieldDef& field : fields) {
        if (!columns.isEmpty()) {
            columns += QStringLiteral(", ");
            marks += QStringLiteral(", ");
        }
        columns +=
            Quoted(field.Name) + (field.Type == FieldType::Integer ? QStringLiteral(" INTEGER")
                                                                   : QStringLiteral(" TEXT"));
        marks += u'?';
    }
    exec(QStringLiteral("CREATE TABLE %1(%2);").arg(Quoted(ATableName), columns));

    Statement insert;
    if (Prepare(db.Get(),
                QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(Quoted(ATableName), marks),
                insert) != SQLITE_OK) {
        AFail(SqliteMessage(db.Get()));
    }
    std::vector<std::string> scratch(fields.size());
    for (quint32 row = 0; row < ARows.RowCount(); ++row) {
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
                sqlite3_bind_text16(insert.Get(), column, text.Data,
                                    static_cast<int>(text.Length * 2), SQLITE_STATIC);
            } else if (IsAscii(text.Bytes(), text.Length)) {
                sqlite3_bind_text(insert.Get(), column, static_cast<const char*>(text.Data),
                                  static_cast<int>(text.Length), SQLITE_STATIC);
            } else {
                ByteTextToUtf8(text, scratch[i]);
                sqlite3_bind_text(insert.Get(), column, scratch[i].data(),
                                  static_cast<int>(scratch[i].size()), SQLITE_STATIC);
            }
        }
        if (sqlite3_step(insert.Get()) != SQLITE_DONE) AFail(SqliteMessage(db.Get()));
        sqlite3_reset(insert.Get());
    }
    sqlite3_finalize(insert.Handle());
    insert.Handle() = nullptr;
    exec(QStringLiteral("COMMIT;"));
    if (db.Close() != SQLITE_OK) AFail(SqliteMessage(db.Get()));
}

void SyncFile(const QString& APath, bool ADirectory, const std::function<void(QString)>& AFail) {
    const int fd = ::open(QFile::encodeName(APath).constData(),
                          (ADirectory ? O_RDONLY | O_DIRECTORY : O_RDWR) | O_CLOEXEC);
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

void SaveTableFile(const QString& AFileName, const QString& ATableName, const RowStore& ARows,
                   const std::vector<bool>& ADeleted) {
    const auto fail = [&AFileName](const QString& why) {
        throw StoreError(QString::fromLatin1(kCannotWriteTableFileText).arg(AFileName, why));
    };
    const QFileInfo target(AFileName);
    QTemporaryFile temp(target.absolutePath() + u'/' + target.fileName() +
                        QStringLiteral(".XXXXXX"));
    if (!temp.open()) fail(temp.errorString());
    const QString tempName = temp.fileName();
    temp.close();

    WriteDatabase(tempName, ATableName, ARows, ADeleted, fail);
    SyncFile(tempName, false, fail);
    // A new file gets the usual permissions of a document (the temporary one is private).
    QFile::setPermissions(tempName, target.exists() ? QFile::permissions(AFileName)
                                                    : QFile::ReadOwner | QFile::WriteOwner |
                                                          QFile::ReadUser | QFile::WriteUser |
                                                          QFile::ReadGroup | QFile::ReadOther);
    if (std::rename(QFile::encodeName(tempName).constData(),
                    QFile::encodeName(AFileName).constData()) != 0) {
        fail(QString::fromLocal8Bit(std::strerror(errno)));
    }
    temp.setAutoRemove(false);
    SyncFile(target.absolutePath(), true, fail);
}

RowStore LoadTableFile(const QString& AFileName) {
    const auto cannotRead = [&AFileName](const QString& why) {
        return StoreError(QString::fromLatin1(kCannotReadTableFileText).arg(AFileName, why));
    };
    const auto notATableFile = [&AFileName](const QString& why) {
        return StoreError(QString::fromLatin1(kNotATableFileText).arg(AFileName, why));
    };
    const QFileInfo info(AFileName);
    if (!info.exists()) throw cannotRead(QStringLiteral("no such file"));
    if (!info.isFile()) throw cannotRead(QStringLiteral("not a file"));

    Database db;
    if (sqlite3_open_v2(QFile::encodeName(AFileName).constData(), &db.Handle(),
                        SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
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
            if (sqlite3_column_int64(defs.Get(), 0) != static_cast<qint64>(fields.size())) {
                throw notATableFile(QStringLiteral("its field positions are not consecutive"));
            }
            if (!FieldTypeFromName(type, field.Type)) {
                throw notATableFile(
                    QStringLiteral("field '%1' has the unknown type '%2'").arg(field.Name, type));
            }
            const sqlite3_int64 size = sqlite3_column_int64(defs.Get(), 3);
            field.Size = size < 0 || size > kMaxTextFieldSize ? -1 : static_cast<int>(size);
            fields.push_back(std::move(field));
        }
        if (rc != SQLITE_DONE) throw cannotRead(SqliteMessage(db.Get()));
        try {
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
        if (rows.RowCount() == std::numeric_limits<quint32>::max()) {
            throw cannotRead(QStringLiteral("too many rows"));
        }
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const int column = static_cast<int>(i);
            if (fields[i].Type == FieldType::Integer) {
                const sqlite3_int64 value = sqlite3_column_int64(select.Get(), column);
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
            const void* text = sqlite3_column_text16(select.Get(), column);
            const int bytes = sqlite3_column_bytes16(select.Get(), column);
            rows.PushText(column, text ? QStringView(static_cast<const char16_t*>(text), bytes / 2)
                                       : QStringView());
        }
        rows.EndRow();
    }
    if (rc != SQLITE_DONE) throw cannotRead(SqliteMessage(db.Get()));
    return rows;
}

}  // namespace korvane::store
