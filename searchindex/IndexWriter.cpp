/*
 * Builds a folder's search index in SQLite, in a new file that replaces the folder's index only
 * when `Finish` succeeds. The constructor makes two new private files: the index itself and a
 * scratch database attached as `scratch`. It creates the schema and prepares the insert statements
 * that `Add` reuses for every record. `Add` writes each message row, its body in the scratch file,
 * its full-text row and its label links, committing every kRecordsPerTransaction records.
 * `DeleteAbove` needs the saved bodies to take rows back out of the full-text table. `Finish`
 * writes label counts and the summary, drops the scratch file, compacts, closes and renames the
 * file into place.
 */
#include "searchindex/IndexWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>

#include "common/NewFile.h"
#include "searchindex/GmailLabels.h"
#include "searchindex/IndexSchema.h"
#include "searchindex/Sqlite.h"

namespace korvane::searchindex {

namespace {

// Reports every failure as a SearchIndexError naming AFile. Being [[noreturn]] lets callers such
// as NewClosedFile end in a catch block with no return.
[[noreturn]] void FailOnFile(const QString& AFile, const QString& AWhy) {
    throw SearchIndexError(QString::fromUtf16(kSearchIndexFailed).arg(AFile, AWhy));
}

// Flushes a file or a folder to disk with fsync. For a file, a failure to open or flush raises.
// For a folder, either failure is ignored.
void SyncPath(const QString& APath, bool ADirectory) {
    const int fd = ::open(QFile::encodeName(APath).constData(),
                          (ADirectory ? O_RDONLY | O_DIRECTORY : O_RDWR) | O_CLOEXEC);
    if (fd < 0) {
        if (ADirectory) return;  // some file systems do not open folders; nothing to flush then
        FailOnFile(APath, SystemErrorText(errno));
    }
    const bool synced = ::fsync(fd) == 0;
    // The error text is taken before close, because close can overwrite errno.
    const QString why = synced ? QString() : SystemErrorText(errno);
    ::close(fd);
    if (!synced && !ADirectory) FailOnFile(APath, why);
}

// A new private file for ATarget (common/NewFile.h), closed for SQLite to open by name.
std::unique_ptr<NewFile> NewClosedFile(const QString& ATarget, const QString& AIndexFile) {
    // A NewFile failure is reported under the index file's name, not under the new file's own
    // name.
    try {
        auto file = std::make_unique<NewFile>(ATarget);
        file->Close();
        return file;
    } catch (const FileWriteFailure& failure) {
        FailOnFile(AIndexFile, failure.Reason());
    }
}

}  // namespace

// FTarget is the final index path; every error of the constructor names it, even one from the
// scratch file.
IndexWriter::IndexWriter(const QString& AFolder) : FTarget(IndexFilePath(AFolder)) {
    // Both files are new and private (common/NewFile.h); SQLite then opens them by name, refusing
    // a link planted in their place. The scratch file is never renamed: it goes with its object.
    FFile = NewClosedFile(FTarget, FTarget);
    // FTempFile is the path SQLite writes to until `Finish` renames it over FTarget.
    FTempFile = FFile->Name();
    try {
        // The scratch file's name is derived from the target plus ".text", so it is created in the
        // same folder.
        FScratch = NewClosedFile(FTarget + QStringLiteral(".text"), FTarget);
        FScratchFile = FScratch->Name();
        // No SQLITE_OPEN_CREATE flag is given, so SQLite opens only the file NewClosedFile just
        // made and fails rather than creating one.
        FDb = std::make_unique<SqliteDb>(
            FTempFile, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW);
        // The file only becomes the index once it is complete, so a crash needs no journal to
        // recover from; one in memory still lets a failed statement roll back.
        FDb->Exec(
            "PRAGMA journal_mode = MEMORY;"
            "PRAGMA synchronous = OFF;"
            "PRAGMA secure_delete = FAST;"
            "PRAGMA cache_size = -32768;"
            "PRAGMA auto_vacuum = INCREMENTAL;");
        FDb->Exec("BEGIN");
        FDb->Exec(SchemaSql());
        FDb->Exec("COMMIT");
        {
            // The filename is bound as a parameter rather than spliced into the SQL. The inner
            // block finalizes the statement before the next Exec.
            SqliteStatement attach(*FDb, "ATTACH DATABASE ?1 AS scratch");
            attach.BindText(1, FScratchFile);
            attach.Run();
        }
        FDb->Exec(
            "PRAGMA scratch.journal_mode = OFF;"
            "PRAGMA scratch.synchronous = OFF;"
            "CREATE TABLE scratch.bodies(id INTEGER PRIMARY KEY, body TEXT NOT NULL);");
        // Each statement is prepared once here and reused for every record. Every Run is followed
        // by Reset so the statement can be bound again.
        FInsertMessage = std::make_unique<SqliteStatement>(
            *FDb,
            "INSERT INTO messages(id, thread, message_id, in_reply_to, refs, date, size,"
            " has_attachment, subject, from_text, to_text, cc_text, bcc_text, attachment_names,"
            " attachment_types, body_bytes)"
            " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)");
        FInsertBody = std::make_unique<SqliteStatement>(
            *FDb, "INSERT INTO scratch.bodies(id, body) VALUES(?1, ?2)");
        FInsertText = std::make_unique<SqliteStatement>(
            *FDb,
            "INSERT INTO text(rowid, subject, body, from_text, to_text, cc_text, bcc_text,"
            " attachment_names) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
        FInsertLabel = std::make_unique<SqliteStatement>(
            *FDb, "INSERT INTO labels(name, key) VALUES(?1, ?2)");
        FInsertMessageLabel = std::make_unique<SqliteStatement>(
            *FDb, "INSERT OR IGNORE INTO message_labels(label, message) VALUES(?1, ?2)");
    } catch (...) {
        // Any failure part-way releases whatever was already made, in the same order as the
        // destructor, then rethrows.
        Discard();
        throw;
    }
}

// Statements are released before the database, because SQLite cannot fully close a connection that
// still has prepared statements. The database is closed before the NewFile objects go, so SQLite
// no longer holds the files when they are destroyed.
void IndexWriter::Discard() {
    FInsertMessage.reset();
    FInsertBody.reset();
    FInsertText.reset();
    FInsertLabel.reset();
    FInsertMessageLabel.reset();
    FDb.reset();
    FScratch.reset();
    FFile.reset();
}

// After a successful `Finish`, only FFile is still held here.
IndexWriter::~IndexWriter() { Discard(); }

// Guards every public mutating call, so any use after `Finish` raises instead of touching a closed
// database.
void IndexWriter::CheckOpen() const {
    if (FFinished) FailOnFile(FTarget, QStringLiteral("the index was already finished"));
}

// Does nothing inside an open transaction. A new transaction restarts the count of records that
// `Add` commits in batches.
void IndexWriter::Begin() {
    if (FInTransaction) return;
    FDb->Exec("BEGIN");
    FInTransaction = true;
    FPending = 0;
}

// CheckOpen runs first, so even a no-op Commit after `Finish` raises.
void IndexWriter::Commit() {
    CheckOpen();
    if (!FInTransaction) return;
    FDb->Exec("COMMIT");
    FInTransaction = false;
    FPending = 0;
}

// Maps a label name to its row ID, inserting a labels row with its LabelSearchKey the first time a
// name is seen. For example, the first record labelled "Inbox" inserts a row and caches its rowid;
// later records find it in FLabelIds. The cache survives `DeleteAbove`, so labels left without
// messages stay until `Finish` deletes those with a count of zero.
qint64 IndexWriter::LabelId(const QString& AName) {
    const auto found = FLabelIds.constFind(AName);
    if (found != FLabelIds.constEnd()) return *found;
    FInsertLabel->BindText(1, AName);
    FInsertLabel->BindText(2, LabelSearchKey(AName));
    FInsertLabel->Run();
    FInsertLabel->Reset();
    const qint64 id = sqlite3_last_insert_rowid(FDb->Handle());
    FLabelIds.insert(AName, id);
    return id;
}

void IndexWriter::Add(const PackedRecord& ARecord) {
    CheckOpen();
    Begin();
    SqliteStatement& m = *FInsertMessage;
    m.BindInt(1, ARecord.Id);
    m.BindBytes(2, ARecord.Thread);
    m.BindBytes(3, ARecord.MessageId);
    m.BindBytes(4, ARecord.InReplyTo);
    m.BindBytes(5, ARecord.References);
    m.BindOptional(6, ARecord.Date);
    m.BindInt(7, ARecord.SizeBytes);
    m.BindInt(8, ARecord.HasAttachment ? 1 : 0);
    m.BindBytes(9, ARecord.Subject);
    m.BindBytes(10, ARecord.From);
    m.BindBytes(11, ARecord.To);
    m.BindBytes(12, ARecord.Cc);
    m.BindBytes(13, ARecord.Bcc);
    m.BindBytes(14, ARecord.AttachmentNames);
    m.BindBytes(15, ARecord.AttachmentTypes);
    // Only the body's size is kept in messages. `Finish` sums it into the body_bytes summary.
    m.BindInt(16, ARecord.Body.size());
    // The row goes first: a repeated ID fails here, before the full-text index is touched.
    try {
        m.Run();
    } catch (...) {
        // Resetting before rethrowing leaves the statement ready for the next `Add`, which rebinds
        // every parameter. Rows already added in the open transaction are kept.
        m.Reset();
        throw;
    }
    m.Reset();

    // The body is kept in the scratch table, keyed by message ID, because `DeleteAbove` must hand
    // the full-text table the same text it was given.
    FInsertBody->BindInt(1, ARecord.Id);
    FInsertBody->BindBytes(2, ARecord.Body);
    FInsertBody->Run();
    FInsertBody->Reset();

    // The full-text rowid is the message ID, which ties each full-text row to its messages row for
    // queries and for `DeleteAbove`.
    SqliteStatement& t = *FInsertText;
    t.BindInt(1, ARecord.Id);
    t.BindBytes(2, ARecord.Subject);
    t.BindBytes(3, ARecord.Body);
    t.BindBytes(4, ARecord.From);
    t.BindBytes(5, ARecord.To);
    t.BindBytes(6, ARecord.Cc);
    t.BindBytes(7, ARecord.Bcc);
    t.BindBytes(8, ARecord.AttachmentNames);
    t.Run();
    t.Reset();

    // INSERT OR IGNORE makes a label listed twice in one record produce one link.
    for (const QString& label : ARecord.Labels) {
        SqliteStatement& l = *FInsertMessageLabel;
        l.BindInt(1, LabelId(label));
        l.BindInt(2, ARecord.Id);
        l.Run();
        l.Reset();
    }
    ++FCount;
    // With kRecordsPerTransaction = 2000, the 2000th record since Begin commits, and the next
    // `Add` opens a new transaction.
    if (++FPending >= kRecordsPerTransaction) Commit();
}

void IndexWriter::Add(std::span<const PackedRecord> ARecords) {
    for (const PackedRecord& record : ARecords) Add(record);
}

// Removes the full-text entries first, because the full-text 'delete' command needs the original
// column values, read here from messages joined to scratch.bodies. Only then are the link, body
// and message rows deleted. The inner block finalizes the reading statement before those tables
// change. For example, with IDs 1 to 5 indexed, DeleteAbove(3) removes 4 and 5, and FCount goes
// from 5 to 3.
void IndexWriter::DeleteAbove(int AId) {
    CheckOpen();
    Begin();
    {
        SqliteStatement rows(*FDb,
                             "SELECT m.id, m.subject, b.body, m.from_text, m.to_text, m.cc_text,"
                             " m.bcc_text, m.attachment_names FROM messages AS m"
                             " JOIN scratch.bodies AS b ON b.id = m.id WHERE m.id > ?1");
        SqliteStatement remove(*FDb,
                               "INSERT INTO text(text, rowid, subject, body, from_text, to_text,"
                               " cc_text, bcc_text, attachment_names)"
                               " VALUES('delete', ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
        rows.BindInt(1, AId);
        while (rows.Step()) {
            remove.BindInt(1, rows.Int(0));
            const QByteArray subject = rows.Bytes(1);
            const QByteArray body = rows.Bytes(2);
            const QByteArray from = rows.Bytes(3);
            const QByteArray to = rows.Bytes(4);
            const QByteArray cc = rows.Bytes(5);
            const QByteArray bcc = rows.Bytes(6);
            const QByteArray names = rows.Bytes(7);
            remove.BindBytes(2, subject);
            remove.BindBytes(3, body);
            remove.BindBytes(4, from);
            remove.BindBytes(5, to);
            remove.BindBytes(6, cc);
            remove.BindBytes(7, bcc);
            remove.BindBytes(8, names);
            remove.Run();
            remove.Reset();
        }
    }
    SqliteStatement labels(*FDb, "DELETE FROM message_labels WHERE message > ?1");
    labels.BindInt(1, AId);
    labels.Run();
    SqliteStatement bodies(*FDb, "DELETE FROM scratch.bodies WHERE id > ?1");
    bodies.BindInt(1, AId);
    bodies.Run();
    SqliteStatement messages(*FDb, "DELETE FROM messages WHERE id > ?1");
    messages.BindInt(1, AId);
    messages.Run();
    // sqlite3_changes reports only the last statement, the DELETE from messages, so FCount drops
    // by the number of messages removed.
    FCount -= sqlite3_changes(FDb->Handle());
    // Commits even records added before this call in the same transaction.
    Commit();
}

// The order matters. The commit comes first, and FFinished is set so every later call raises. The
// statements are released before the summary runs. The summary stores each label's message count,
// drops labels with none, and rewrites meta. coalesce gives 0 for max_id, id_sum and body_bytes
// when the index is empty.
void IndexWriter::Finish(Compaction ACompaction) {
    CheckOpen();
    Commit();
    FFinished = true;
    FInsertBody.reset();
    FInsertMessage.reset();
    FInsertText.reset();
    FInsertLabel.reset();
    FInsertMessageLabel.reset();
    FDb->Exec(
        "BEGIN;"
        "UPDATE labels SET messages ="
        " (SELECT count(*) FROM message_labels WHERE label = labels.id);"
        "DELETE FROM labels WHERE messages = 0;"
        "DELETE FROM meta;"
        "INSERT INTO meta(key, value) SELECT 'messages', count(*) FROM messages;"
        "INSERT INTO meta(key, value) SELECT 'max_id', coalesce(max(id), 0) FROM messages;"
        "INSERT INTO meta(key, value) SELECT 'id_sum', coalesce(sum(id), 0) FROM messages;"
        "INSERT INTO meta(key, value) SELECT 'body_bytes', coalesce(sum(body_bytes), 0)"
        " FROM messages;"
        "COMMIT;");
    // The scratch database is detached before its NewFile object is released, so SQLite no longer
    // holds the file when it goes.
    FDb->Exec("DETACH DATABASE scratch");
    FScratch.reset();
    if (ACompaction == Compaction::Full) {
        // 'optimize' merges the full-text index, and incremental_vacuum then frees the pages this
        // leaves unused. This is possible because auto_vacuum was set to INCREMENTAL before the
        // schema existed.
        FDb->Exec("INSERT INTO text(text) VALUES('optimize');");
        FDb->Exec("PRAGMA incremental_vacuum;");
    }
    // analysis_limit bounds how many rows ANALYZE samples per index, keeping its cost small on
    // large indexes.
    FDb->Exec("PRAGMA analysis_limit = 1000; ANALYZE;");
    FDb->Close();
    FDb.reset();
    // A failure from here on leaves the new file to the destructor, which removes it.
    SyncPath(FTempFile, false);
    try {
        // A rename failure is reported under the target's name.
        FFile->Commit();
    } catch (const FileWriteFailure& failure) {
        FailOnFile(FTarget, failure.Reason());
    }
    // Syncing the folder makes the rename itself durable, not just the file's contents.
    SyncPath(QFileInfo(FTarget).absolutePath(), true);
}

}  // namespace korvane::searchindex
