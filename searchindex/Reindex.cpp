/*
 * Rebuilds a folder's search index from its message files. Each ID is decoded into a packed record
 * and added to an IndexWriter, which `Finish` puts into place. Decoding runs either on the
 * caller's thread or in a ParallelDecoder. Its workers decode chunks of kChunk IDs, staying at
 * most FMaxAhead chunks ahead of what the caller has taken. The caller takes chunks in order, so
 * records reach the writer in the IDs' order. A stop request returns before `Finish`, leaving the
 * folder's old index in place.
 */
#include "searchindex/Reindex.h"

#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "common/Exception.h"
#include "mime/IdAttachment.h"
#include "mime/IdMessage.h"
#include "searchindex/IndexRecord.h"
#include "searchindex/IndexWriter.h"
#include "store/MessageTables.h"
#include "store/ProgramFolder.h"

namespace korvane::searchindex {

namespace {

// A device that takes every byte and keeps none, and reads as empty.
class NullDevice : public QIODevice {
protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 ALength) override { return ALength; }
};

// The index needs an attachment's name and type, not its content: this one drops the content, so
// a reindex writes no temporary files.
class DroppedAttachment : public mime::TIdAttachment {
public:
    explicit DroppedAttachment(mime::TIdMessageParts* ACollection) : TIdAttachment(ACollection) {}
    // Loading an attachment reads the null device and gets nothing. Saving its decoded content
    // reopens the device write-only, so the bytes are accepted and dropped.
    QIODevice& OpenLoadStream() override {
        FDevice.open(QIODevice::ReadOnly);
        return FDevice;
    }
    void CloseLoadStream() override { FDevice.close(); }
    QIODevice& PrepareTempStream() override {
        FDevice.close();
        FDevice.open(QIODevice::WriteOnly);
        return FDevice;
    }
    void FinishTempStream() override { FDevice.close(); }

private:
    NullDevice FDevice;
};

// The program's own exceptions give their message text; any other exception gives what() decoded
// as UTF-8.
QString ErrorText(const std::exception& AError) {
    if (const auto* own = dynamic_cast<const korvane::Exception*>(&AError)) return own->Message();
    return QString::fromUtf8(AError.what());
}

struct Decoded {
    PackedRecord Record;
    QString Error;  // empty when the file was read
};

// Decodes one message file into its packed record with a message object of the caller's.
Decoded DecodeMessage(mime::TIdMessage& AMsg, const QString& AFolder, int AId) {
    Decoded decoded;
    const QString file = MessageFilePath(AFolder, AId);
    IndexRecord record;
    record.Id = AId;
    // The size is read before loading, so a file that fails to decode still yields a record with
    // its ID and size, plus an error text. Every ID therefore gets a row in the index.
    try {
        record.SizeBytes = QFileInfo(file).size();
        AMsg.LoadFromFile(file, false);
        record = ExtractRecord(AMsg, AId, record.SizeBytes);
    } catch (const std::exception& error) {
        decoded.Error = QString::fromUtf16(kMessageFileUnreadable).arg(file, ErrorText(error));
    }
    decoded.Record = PackRecord(record);
    return decoded;
}

void PrepareMessage(mime::TIdMessage& AMsg) {
    // Every attachment the message creates is a DroppedAttachment. This is set once per message
    // object, which is then reused for many files.
    AMsg.SetOnCreateAttachment(
        [](mime::TIdMessage& AOwner, const QStringList&, mime::TIdAttachment*& VAttachment) {
            VAttachment = &AOwner.MessageParts().Add<DroppedAttachment>();
        });
}

// Messages are handed to the threads in chunks, which come back in order.
constexpr int kChunk = 32;

class ParallelDecoder {
public:
    // The chunk count is a ceiling: 70 IDs make 3 chunks, covering 0–31, 32–63 and 64–69. With 4
    // threads, FMaxAhead is 12. FIds is held by reference, so AIds must outlive the decoder.
    ParallelDecoder(const QString& AFolder, const std::vector<int>& AIds, int AThreads)
        : FFolder(AFolder), FIds(AIds), FChunks((static_cast<int>(AIds.size()) + kChunk - 1) / kChunk),
          FMaxAhead(std::max(2, AThreads * 3)) {
        for (int i = 0; i < AThreads; ++i) FThreads.emplace_back([this] { Work(); });
    }
    // A worker in the middle of a chunk finishes it before it sees FStopping, so join can wait for
    // up to one chunk per thread.
    ~ParallelDecoder() {
        {
            std::lock_guard lock(FMutex);
            FStopping = true;
        }
        FWake.notify_all();
        for (std::thread& thread : FThreads) thread.join();
    }

    int Chunks() const { return FChunks; }

    // The decoded messages of chunk AChunk, waiting for them. A failure of the thread that
    // decoded them (other than one of a message, which its record reports) is raised here.
    std::vector<Decoded> Take(int AChunk) {
        // A stored error wins over any chunk that is ready. FTaken becomes AChunk + 1, and
        // notifying FWake lets workers claim chunks below FTaken + FMaxAhead. For example, after
        // taking chunk 2 with FMaxAhead 12, workers may start chunks up to 14. Chunks are expected
        // to be taken in order, from 0 up.
        std::unique_lock lock(FMutex);
        const auto done = [&] {
            return std::find_if(FDone.begin(), FDone.end(),
                                [&](const Chunk& c) { return c.Index == AChunk; });
        };
        FReady.wait(lock, [&] { return FError || done() != FDone.end(); });
        if (FError) std::rethrow_exception(FError);
        const auto it = done();
        std::vector<Decoded> result = std::move(it->Messages);
        FDone.erase(it);
        FTaken = AChunk + 1;
        lock.unlock();
        FWake.notify_all();
        return result;
    }

private:
    struct Chunk {
        int Index;
        std::vector<Decoded> Messages;
    };

    // Each worker reuses one message object for all its files. A chunk is claimed under the lock
    // but decoded outside it. A per-message failure is caught inside DecodeMessage. Anything else
    // that escapes is stored for Take to raise, and the worker exits.
    void Work() {
        mime::TIdMessage msg;
        PrepareMessage(msg);
        while (true) {
            int chunk;
            {
                std::unique_lock lock(FMutex);
                FWake.wait(lock, [&] {
                    return FStopping || FNext >= FChunks || FNext < FTaken + FMaxAhead;
                });
                if (FStopping || FNext >= FChunks) return;
                chunk = FNext++;
            }
            std::vector<Decoded> messages;
            // For chunk 2 of 70 IDs, first is 64 and last is 70.
            const std::size_t first = static_cast<std::size_t>(chunk) * kChunk;
            const std::size_t last = std::min(FIds.size(), first + kChunk);
            try {
                for (std::size_t i = first; i < last; ++i) {
                    messages.push_back(DecodeMessage(msg, FFolder, FIds[i]));
                }
            } catch (...) {
                std::lock_guard lock(FMutex);
                FError = std::current_exception();
                FReady.notify_all();
                return;
            }
            {
                std::lock_guard lock(FMutex);
                // Chunks complete out of order, so Take searches FDone by index.
                FDone.push_back({chunk, std::move(messages)});
            }
            FReady.notify_all();
        }
    }

    const QString FFolder;
    const std::vector<int>& FIds;
    const int FChunks;
    const int FMaxAhead;
    std::mutex FMutex;
    std::condition_variable FWake;   // workers: room for another chunk, or stopping
    std::condition_variable FReady;  // owner: a chunk is done
    std::deque<Chunk> FDone;
    int FNext = 0;
    int FTaken = 0;
    bool FStopping = false;
    std::exception_ptr FError;
    std::vector<std::thread> FThreads;
};

}  // namespace

QString MessageFilePath(const QString& AFolder, int AId) {
    return store::ProgramFolder(AFolder).MessageFile(AId);
}

// IDs come in the table's row order, and duplicates are kept as they are.
std::vector<int> TableMessageIds(const store::Table& ATable) {
    const int field = ATable.FieldIndex(u"ID");
    std::vector<int> ids;
    const int rows = ATable.RecordCount();
    ids.reserve(static_cast<std::size_t>(rows));
    for (int row = 0; row < rows; ++row) ids.push_back(ATable.IntegerAt(row, field));
    return ids;
}

std::vector<int> LoadMessageTableIds(const QString& AFolder) {
    store::CdsMens table;
    table.LoadFromFile(store::ProgramFolder(AFolder).MensFile());
    return TableMessageIds(table);
}

int DefaultReindexThreads() {
    // hardware_concurrency returns 0 when unknown, and the clamp turns that into 1. More than 4
    // cores still gives 4.
    const unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cores, 1u, 4u));
}

ReindexResult Reindex(const QString& AFolder, const std::vector<int>& AIds, ReindexHost& AHost,
                      int AThreads) {
    ReindexResult result;
    // The writer is made before any progress is reported, so a folder whose index file cannot be
    // created raises at once.
    IndexWriter writer(AFolder);
    const int total = static_cast<int>(AIds.size());
    // A record with a decode error is still added and counted in Indexed, and its error is
    // collected. A repeated ID raises out of Reindex.
    const auto add = [&](const Decoded& ADecoded) {
        writer.Add(ADecoded.Record);
        if (!ADecoded.Error.isEmpty()) result.Errors.append(ADecoded.Error);
        ++result.Indexed;
    };
    AHost.Progress(0, total);
    // A thread count of zero or less decodes on this thread, checking for a stop before each
    // message.
    if (AThreads <= 0) {
        mime::TIdMessage msg;
        PrepareMessage(msg);
        for (const int id : AIds) {
            if (AHost.StopRequested()) {
                result.Stopped = true;
                return result;
            }
            add(DecodeMessage(msg, AFolder, id));
            AHost.Progress(result.Indexed, total);
        }
    } else {
        // The decoder is declared after the writer, so on any return its threads are joined before
        // the writer discards the new file.
        ParallelDecoder decoder(AFolder, AIds, AThreads);
        for (int chunk = 0; chunk < decoder.Chunks(); ++chunk) {
            if (AHost.StopRequested()) {
                result.Stopped = true;
                return result;
            }
            for (const Decoded& decoded : decoder.Take(chunk)) add(decoded);
            AHost.Progress(result.Indexed, total);
        }
    }
    // This catches a stop requested during the last message or chunk, so `Finish` is skipped and
    // the folder's old index stays.
    if (AHost.StopRequested()) {
        result.Stopped = true;
        return result;
    }
    // `Finish` runs with full compaction, its default.
    writer.Finish();
    return result;
}

}  // namespace korvane::searchindex
