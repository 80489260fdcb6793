// A thin owner of an SQLite connection and its prepared statements, raising SearchIndexError
// (searchindex/IndexSchema.h) with the file's name and SQLite's own message when a call fails.
//
// A statement must not outlive its connection. Neither is for use by two threads at once.
#pragma once

#include <sqlite3.h>

#include <QByteArray>
#include <QString>
#include <optional>

namespace korvane::searchindex {

class SqliteDb {
public:
    // Opens AFileName with the sqlite3_open_v2 flags AFlags; raises on failure.
    SqliteDb(const QString& AFileName, int AFlags);
    ~SqliteDb();
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    sqlite3* Handle() const { return FDb; }
    const QString& FileName() const { return FFileName; }
    // Runs one or more statements without results.
    void Exec(const char* ASql);
    // Raises SearchIndexError with SQLite's message for the last failure on this connection.
    [[noreturn]] void Fail() const;
    // Closes the connection; raises when it cannot be closed cleanly.
    void Close();

private:
    sqlite3* FDb = nullptr;
    QString FFileName;
};

class SqliteStatement {
public:
    SqliteStatement(SqliteDb& ADb, const char* ASql);
    SqliteStatement(SqliteDb& ADb, const QByteArray& ASql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Parameters count from 1. Text is bound as UTF-8 and copied only where the call says so:
    // BindBytes keeps a reference to ABytes, which must stay unchanged until the next Reset.
    void BindInt(int AIndex, qint64 AValue);
    void BindNull(int AIndex);
    void BindOptional(int AIndex, const std::optional<qint64>& AValue);
    void BindText(int AIndex, const QString& AValue);
    void BindBytes(int AIndex, const QByteArray& ABytes);

    // True when a row is ready; false when the statement is done. Raises on failure.
    bool Step();
    // Steps a statement that returns no row.
    void Run();
    void Reset();

    qint64 Int(int AColumn) const;
    bool IsNull(int AColumn) const;
    QString Text(int AColumn) const;
    QByteArray Bytes(int AColumn) const;

private:
    SqliteDb& FDb;
    sqlite3_stmt* FStmt = nullptr;
};

}  // namespace korvane::searchindex
