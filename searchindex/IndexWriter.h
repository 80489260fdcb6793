// Builds a folder's search index: records go into a new file beside the folder's index file
// (common/NewFile.h), which `Finish` renames over the old one, so readers see the old index whole
// until the new one is. A second new file there holds the bodies until `Finish` (see DeleteAbove);
// it is then deleted. The new files carry the names of common/NewFile.h, so the leftovers of a
// process that died while writing are removed with the other new files of the program folder.
//
// Records are added in ID order or not, one at a time or in batches; they are written inside a
// transaction that `Commit` ends (one is also committed every kRecordsPerTransaction records).
// `DeleteAbove` takes out every record above an ID, so that an import that stopped leaves an index
// of exactly the rows it kept. Without `Finish` (an exception, a stop) the destructor removes the
// new file and the folder keeps its old index.
//
// One thread uses a writer; records are best extracted and packed (searchindex/IndexRecord.h) on
// other threads. Failures raise SearchIndexError; after any
// failure but a repeated ID the new file is not to be trusted and the writer is to be dropped.
#pragma once

#include <QHash>
#include <QString>
#include <memory>
#include <span>

#include "searchindex/IndexRecord.h"

namespace korvane {
class NewFile;
}

namespace korvane::searchindex {

class SqliteDb;
class SqliteStatement;

inline constexpr int kRecordsPerTransaction = 2000;

class IndexWriter {
public:
    // Starts an empty index for program folder AFolder in a new private file there (the folder
    // must exist). Raises SearchIndexError when the file cannot be made.
    explicit IndexWriter(const QString& AFolder);
    ~IndexWriter();
    IndexWriter(const IndexWriter&) = delete;
    IndexWriter& operator=(const IndexWriter&) = delete;

    // Adds a record; a record whose ID is already in the index raises.
    void Add(const PackedRecord& ARecord);
    void Add(const IndexRecord& ARecord) { Add(PackRecord(ARecord)); }
    void Add(std::span<const PackedRecord> ARecords);

    // Ends the current transaction, if any.
    void Commit();
    // Takes out every record whose ID is above AId.
    void DeleteAbove(int AId);

    // Records in the index now.
    qint64 Count() const { return FCount; }

    enum class Compaction {
        Full,  // merges the full-text index into one segment and returns free pages to the system:
               // the smallest file and the fastest queries, at the cost of rewriting the index
        None,  // leaves the full-text index as the inserts left it
    };
    // Commits, writes the summary and the label counts, compacts, closes the file and renames it
    // over the folder's index file. The writer is done afterwards (any call raises).
    void Finish(Compaction ACompaction = Compaction::Full);

    // The file being written (for tests and benchmarks).
    const QString& TemporaryFile() const { return FTempFile; }

private:
    void Begin();
    void Discard();
    void CheckOpen() const;
    qint64 LabelId(const QString& AName);

    QString FTarget;
    std::unique_ptr<NewFile> FFile;     // the index until Finish renames it into place
    std::unique_ptr<NewFile> FScratch;  // the bodies, kept for DeleteAbove until Finish
    QString FTempFile;
    QString FScratchFile;
    std::unique_ptr<SqliteDb> FDb;
    std::unique_ptr<SqliteStatement> FInsertMessage;
    std::unique_ptr<SqliteStatement> FInsertBody;
    std::unique_ptr<SqliteStatement> FInsertText;
    std::unique_ptr<SqliteStatement> FInsertLabel;
    std::unique_ptr<SqliteStatement> FInsertMessageLabel;
    QHash<QString, qint64> FLabelIds;
    bool FInTransaction = false;
    bool FFinished = false;
    int FPending = 0;
    qint64 FCount = 0;
};

}  // namespace korvane::searchindex
