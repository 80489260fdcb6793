// Decodes collected messages on threads of their own while the import goes on reading the mailbox
// and writing message files, and hands the results back in message order.
//
// The thread that owns the pipeline submits jobs and takes results; each worker has a
// MessageDecoder of its own, so no message object is shared. What a worker allocates for its
// results is also freed by that worker, once the owner is done with them: memory freed by another
// thread than the one that got it contends for the allocator's lock of that thread. Jobs travel
// in batches, so that threads wait for and wake each other about once per batch rather than once
// per message (a wake-up costs tens of microseconds on a virtual machine). Jobs in flight are bounded in number
// and in bytes (one job of any size is always let in), which bounds the memory held ahead.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "import/MessageDecoder.h"

namespace korvane::importer {

class DecodePipeline {
public:
    // Starts AThreads (at least 1) workers, each saving attachments into AFolder; decoded
    // attachments wait in ATempFolder (the system's temporary folder when empty).
    DecodePipeline(int AThreads, const store::ProgramFolder& AFolder,
                   const QString& ATempFolder = QString());
    // Jobs not started yet are dropped; the ones being decoded are finished first.
    ~DecodePipeline();
    DecodePipeline(const DecodePipeline&) = delete;
    DecodePipeline& operator=(const DecodePipeline&) = delete;

    // Whether one more job may be submitted now.
    bool CanSubmit() const;
    // Queues AJob; its result comes after those of every job submitted before it.
    void Submit(MessageJob AJob);
    // The next result in submission order, waiting for it at most AWait; null when it is not
    // ready by then or when no job is in flight. The result stays valid until the next call; its
    // Bytes may be moved out (they were the submitter's).
    DecodedMessage* TakeNext(std::chrono::milliseconds AWait);
    // Whether a job is queued, being decoded, or decoded and not yet taken.
    bool Busy() const { return FSubmitted != FTaken; }

private:
    struct Batch {
        std::vector<MessageJob> Jobs;
        std::vector<DecodedMessage> Results;
        qint64 Bytes = 0;
        bool Done = false;
        int Worker = -1;  // the worker that decoded it
    };

    void Work(int AWorker, store::ProgramFolder AFolder, QString ATempFolder);
    // Hands the batch being filled to the workers.
    void Flush();

    // Owner's side, never touched by the workers.
    std::unique_ptr<Batch> FFilling;
    quint64 FSubmitted = 0;  // jobs submitted
    quint64 FTaken = 0;      // results taken
    qint64 FBytesInFlight = 0;
    qsizetype FNextInBatch = 0;  // the next result to take in FBatches.front()
    bool FFrontTaken = false;    // every result of FBatches.front() has been taken

    // Shared, under FMutex.
    std::mutex FMutex;
    std::condition_variable FJobReady;
    std::condition_variable FBatchDone;
    std::deque<std::unique_ptr<Batch>> FBatches;  // in submission order, done or not
    qsizetype FNextToStart = 0;                   // the first batch no worker has taken
    // Batches whose results were all taken, for the worker that decoded each to free.
    std::vector<std::vector<std::unique_ptr<Batch>>> FRetired;
    bool FStopping = false;
    // Workers waiting for a batch; read without the lock by the owner to hand a batch on early.
    std::atomic<int> FIdleWorkers{0};
    int FThreadCount;
    std::vector<std::thread> FThreads;
};

// A batch is handed on once it holds this many jobs or bytes.
inline constexpr int kJobsPerBatch = 32;
inline constexpr qint64 kBytesPerBatch = 512 << 10;
// A batch of this many bytes goes at once when a worker is waiting for work.
inline constexpr qint64 kBytesPerEarlyBatch = 128 << 10;
// Jobs and bytes let in flight at once, per decoding thread: enough to keep every thread busy
// while the reader runs ahead, little enough to keep memory low.
inline constexpr int kMaxJobsInFlightPerThread = 3 * kJobsPerBatch;
inline constexpr qint64 kMaxBytesInFlightPerThread = 3 * kBytesPerBatch;

// Decoding threads an import uses by default: none (decoding inline) on a single processor,
// otherwise one per processor, at most four.
int DefaultDecodeThreads();

}  // namespace korvane::importer
