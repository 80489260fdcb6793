#include "import/DecodePipeline.h"

#include <algorithm>

namespace korvane::importer {

int DefaultDecodeThreads() {
    const unsigned processors = std::thread::hardware_concurrency();
    if (processors <= 1) return 0;
    return static_cast<int>(std::min(processors, 4u));
}

DecodePipeline::DecodePipeline(int AThreads, const store::ProgramFolder& AFolder,
                               const QString& ATempFolder)
    : FRetired(static_cast<size_t>(std::max(AThreads, 1))), FThreadCount(std::max(AThreads, 1)) {
    FThreads.reserve(static_cast<size_t>(FThreadCount));
    for (int i = 0; i < FThreadCount; ++i) {
        FThreads.emplace_back([this, i, AFolder, ATempFolder] { Work(i, AFolder, ATempFolder); });
    }
}

DecodePipeline::~DecodePipeline() {
    {
        const std::lock_guard lock(FMutex);
        FStopping = true;
    }
    FJobReady.notify_all();
    for (std::thread& thread : FThreads) thread.join();
}

bool DecodePipeline::CanSubmit() const {
    const quint64 inFlight = FSubmitted - FTaken;
    if (inFlight == 0) return true;
    return inFlight < static_cast<quint64>(FThreadCount * kMaxJobsInFlightPerThread) &&
           FBytesInFlight < FThreadCount * kMaxBytesInFlightPerThread;
}

void DecodePipeline::Submit(MessageJob AJob) {
    if (!FFilling) FFilling = std::make_unique<Batch>();
    FFilling->Bytes += AJob.Bytes.size();
    FBytesInFlight += AJob.Bytes.size();
    FFilling->Jobs.push_back(std::move(AJob));
    ++FSubmitted;
    // A full batch goes; so does a smaller one when a worker waits for work (it would otherwise
    // idle while the batch fills).
    if (FFilling->Jobs.size() >= kJobsPerBatch || FFilling->Bytes >= kBytesPerBatch ||
        (FFilling->Bytes >= kBytesPerEarlyBatch && FIdleWorkers.load(std::memory_order_relaxed) > 0)) {
        Flush();
    }
}

void DecodePipeline::Flush() {
    if (!FFilling) return;
    {
        const std::lock_guard lock(FMutex);
        FBatches.push_back(std::move(FFilling));
    }
    FJobReady.notify_one();
}

DecodedMessage* DecodePipeline::TakeNext(std::chrono::milliseconds AWait) {
    if (FSubmitted == FTaken && !FFrontTaken) return nullptr;
    // Results that are waited for must be on their way.
    if (AWait.count() > 0) Flush();
    std::unique_lock lock(FMutex);
    if (FFrontTaken) {
        // The results handed out last are done with: their worker frees them.
        std::unique_ptr<Batch> done = std::move(FBatches.front());
        FBatches.pop_front();
        --FNextToStart;
        FRetired[static_cast<size_t>(done->Worker)].push_back(std::move(done));
        FFrontTaken = false;
    }
    if (FSubmitted == FTaken) return nullptr;
    if (FBatches.empty()) return nullptr;  // every job left is in the batch being filled
    Batch& front = *FBatches.front();
    // A wait of zero must not reach the condition variable: even an expired wait is a system call.
    if (!front.Done &&
        (AWait.count() <= 0 || !FBatchDone.wait_for(lock, AWait, [&front] { return front.Done; }))) {
        return nullptr;
    }
    DecodedMessage* result = &front.Results[static_cast<size_t>(FNextInBatch++)];
    if (FNextInBatch == static_cast<qsizetype>(front.Results.size())) {
        FFrontTaken = true;
        FNextInBatch = 0;
    }
    lock.unlock();
    ++FTaken;
    FBytesInFlight -= result->SizeBytes;
    return result;
}

void DecodePipeline::Work(int AWorker, store::ProgramFolder AFolder, QString ATempFolder) {
    MessageDecoder decoder(AFolder, ATempFolder);
    std::vector<std::unique_ptr<Batch>>& retired = FRetired[static_cast<size_t>(AWorker)];
    std::vector<std::unique_ptr<Batch>> freeing;
    std::unique_lock lock(FMutex);
    for (;;) {
        if (!FStopping && FNextToStart >= static_cast<qsizetype>(FBatches.size())) {
            FIdleWorkers.fetch_add(1, std::memory_order_relaxed);
            FJobReady.wait(lock, [this] {
                return FStopping || FNextToStart < static_cast<qsizetype>(FBatches.size());
            });
            FIdleWorkers.fetch_sub(1, std::memory_order_relaxed);
        }
        if (FStopping) return;
        Batch& batch = *FBatches[static_cast<size_t>(FNextToStart++)];
        batch.Worker = AWorker;
        // Another batch waiting goes to another worker.
        if (FNextToStart < static_cast<qsizetype>(FBatches.size())) FJobReady.notify_one();
        freeing.swap(retired);
        lock.unlock();
        freeing.clear();
        batch.Results.reserve(batch.Jobs.size());
        for (MessageJob& job : batch.Jobs) {
            DecodedMessage result;
            try {
                result = decoder.Decode(job);
            } catch (const std::exception& error) {
                // Decode reports its own failures; this is only a last guard (memory exhausted).
                result.Number = job.Number;
                result.Empty = job.Empty;
                result.SizeBytes = job.Bytes.size();
                result.MailboxBytes = job.MailboxBytes;
                result.LoadError = ErrorMessage(error);
            }
            result.Bytes = std::move(job.Bytes);
            batch.Results.push_back(std::move(result));
        }
        batch.Jobs.clear();
        lock.lock();
        batch.Done = true;
        if (&batch == FBatches.front().get()) FBatchDone.notify_all();
    }
}

}  // namespace korvane::importer
