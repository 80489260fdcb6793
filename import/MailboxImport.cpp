#include "import/MailboxImport.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>

#include "common/NewFile.h"
#include "import/DecodePipeline.h"
#include "import/MboxLineReader.h"
#include "import/ScratchFolder.h"
#include "mime/IdAttachmentFile.h"

namespace korvane::importer {

namespace {

class SteadyClockImpl : public Clock {
public:
    qint64 NowMs() const override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

bool IsSeparator(QByteArrayView ALine) { return ALine.startsWith("From "); }

void Reopen(store::Table& ATable) {
    if (ATable.Active()) ATable.Close();
    ATable.Open();
    ATable.First();
}

// Marks the engine busy for one import, also when the import ends by an exception.
class RunningScope {
public:
    explicit RunningScope(bool& AFlag) : FFlag(AFlag), FBefore(AFlag) { FFlag = true; }
    ~RunningScope() { FFlag = FBefore; }
    RunningScope(const RunningScope&) = delete;
    RunningScope& operator=(const RunningScope&) = delete;

private:
    bool& FFlag;
    bool FBefore;
};

}  // namespace

class MailboxImport::LockScope {
public:
    explicit LockScope(MailboxImport& AImport) : FImport(AImport) {
        if (FImport.FLock) return;
        FImport.FLock = std::make_unique<ImportLock>(FImport.FFolder);
        FTook = true;
    }
    ~LockScope() {
        if (FTook) FImport.FLock.reset();
    }
    LockScope(const LockScope&) = delete;
    LockScope& operator=(const LockScope&) = delete;

private:
    MailboxImport& FImport;
    bool FTook = false;
};

OpenDialogSettings MailboxDialogSettings() {
    return {QStringLiteral(".mbox"), QStringLiteral("Open File Mbox"),
            QStringLiteral("C:\\\\Meus Documentos\\\\"), QStringLiteral("Mbox(*.Mbox)|*.mbox")};
}

const Clock& SteadyClock() {
    static const SteadyClockImpl clock;
    return clock;
}

MailboxImport::MailboxImport(store::CdsMens& AMens, store::CdsAnexos& AAnexos,
                             const store::ProgramFolder& AFolder, ImportHost& AHost,
                             const DisplayFormat& AFormat, const Clock& AClock)
    : FMens(AMens),
      FAnexos(AAnexos),
      FFolder(AFolder),
      FHost(AHost),
      FFormat(AFormat),
      FClock(AClock),
      FDecoder(std::make_unique<MessageDecoder>(FFolder)),
      FDecodeThreads(DefaultDecodeThreads()),
      FTempFolder(mime::TempFolder()),
      FReadBlockSize(kMailboxBlockSize) {}

MailboxImport::~MailboxImport() = default;

qint64 MailboxImport::FileSizeOf(const QString& AFileName) {
    if (AFileName.isEmpty()) return -1;
    const QFileInfo info(AFileName);
    if (!info.exists()) return -1;
    return info.isFile() ? info.size() : 0;
}

qint64 MailboxImport::MailboxBytesRead() const {
    return FReader != nullptr ? FReader->BytesRead() : FTotals.BytesRead;
}

MailboxImport::Outcome MailboxImport::Open1Click() {
    if (FRunning) return Outcome::Busy;
    const LockScope lock(*this);
    const RunningScope running(FRunning);
    FStopRequested = false;
    Reopen(FMens);
    if (FMens.TotalRowCount() >= 1 &&
        FHost.Confirm(QString::fromUtf16(kConfirmReplaceText))) {
        return Outcome::Declined;
    }
    // Emptied also when the message table holds no rows: attachment rows left from an earlier
    // import would otherwise be listed under the new messages of the same numbers.
    ClearTables();
    return ImportMailbox();
}

void MailboxImport::ClearTables() {
    Reopen(FMens);
    FMens.ResetToOwnFields();
    Reopen(FAnexos);
    FAnexos.ResetToOwnFields();
}

MailboxImport::Outcome MailboxImport::ImportMailbox() {
    const std::optional<QString> name = FHost.ChooseMailbox(MailboxDialogSettings());
    if (!name) return Outcome::Cancelled;
    if (name->isEmpty()) FHost.ShowMessage(QString::fromUtf16(kSelectMboxText));
    FMailboxBytes = std::max<qint64>(FileSizeOf(*name), 0);
    ReadMailboxFile(*name);
    return Outcome::Finished;
}

void MailboxImport::ReportError(const char16_t* APrefix, const std::exception& AError) {
    ReportError(APrefix, ErrorMessage(AError));
}

void MailboxImport::ReportError(const char16_t* APrefix, const QString& AMessage) {
    ++FTotals.Errors;
    FHost.ShowMessage(QString::fromUtf16(APrefix) + AMessage);
}

void MailboxImport::ProcessEventsNow() {
    FLinesSinceClockCheck = 0;
    const qint64 now = FClock.NowMs();
    if (FEventsEverProcessed && now - FLastEventsMs < kEventIntervalMs) return;
    FEventsEverProcessed = true;
    FLastEventsMs = now;
    FHost.ProcessPendingEvents();
}

void MailboxImport::ProcessEventsIfDue() {
    if (++FLinesSinceClockCheck >= FLinesPerClockCheck) ProcessEventsNow();
}

void MailboxImport::ReadMailboxFile(const QString& AFileName) {
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        throw MailboxOpenError(
            QString::fromUtf16(kCannotOpenMailbox).arg(AFileName, file.errorString()));
    }
    const LockScope lock(*this);
    const RunningScope running(FRunning);
    FTotals = Totals();
    FTotals.MailboxBytes = file.size();
    FAttachmentFilterPending = false;
    FMessageLines.Clear();

    // The old database goes: its tables are saved empty and its files removed, so no row of it
    // can be left naming a file of this import.
    ClearTables();
    store::SaveTables(FFolder, FMens, FAnexos);
    store::RemoveImportFiles(FFolder);
    ScratchFolder::RemoveAbandoned(FTempFolder);
    const ScratchFolder scratch(FTempFolder);
    FDecoder->SetTempFolder(scratch.Path());
    FCheckpoints = 0;
    FLastCheckpointMs = FClock.NowMs();
    FProcessedBytes = 0;
    FMessageStart = 0;

    MboxLineReader reader(file, FReadBlockSize);
    std::optional<DecodePipeline> pipeline;
    if (FDecodeThreads > 0) pipeline.emplace(FDecodeThreads, FFolder, scratch.Path());
    FReader = &reader;
    FPipeline = pipeline ? &*pipeline : nullptr;
    struct ReadingScope {
        MailboxImport& Import;
        ~ReadingScope() {
            Import.FReader = nullptr;
            Import.FPipeline = nullptr;
            // The decoder's attachments leave the scratch folder before it goes.
            Import.FDecoder->Message().Clear();
            Import.FDecoder->SetTempFolder(QString());
        }
    } readingScope{*this};

    while (!FStopRequested) {
        try {
            if (reader.AtEnd()) break;
        } catch (const std::exception& error) {
            // The reader is at its end after a failed read: the loop ends at the next test.
            ReportError(kErro3Prefix, error);
            SaveTables();
            continue;
        }
        ProcessEventsIfDue();
        try {
            const qint64 lineStart = reader.BytesConsumed();
            const QByteArrayView line = reader.ReadLine();
            if (IsSeparator(line)) {
                const qint64 messageStart = FMessageStart;
                FMessageStart = lineStart;
                // The separator opens the next message even when storing this one failed, so a
                // failure never merges two messages.
                try {
                    QueueMessage(FMessageLines, lineStart - messageStart);
                } catch (...) {
                    FMessageLines.Clear();
                    FMessageLines.Add(line);
                    throw;
                }
                FMessageLines.Clear();
            }
            FMessageLines.Add(line);
        } catch (const std::exception& error) {
            ReportError(kErro3Prefix, error);
            SaveTables();
        }
    }
    FTotals.BytesRead = reader.BytesRead();
    if (!FStopRequested) {
        // Handled like every other message: a failure here must not skip the saves below.
        try {
            QueueMessage(FMessageLines, reader.BytesConsumed() - FMessageStart);
        } catch (const std::exception& error) {
            ReportError(kErro3Prefix, error);
            SaveTables();
        }
    }
    // Every message read in full is registered, also after a stop.
    DrainDecoded();
    if (!FStopRequested) {
        // The whole mailbox is done, messages that failed included.
        FProcessedBytes = reader.BytesConsumed();
        ShowProgress();
    }
    file.close();
    FMessageLines.Clear();

    FHost.ShowOpenDB();
    ApplyAttachmentFilter();
    // Whole, at the end: rows deleted meanwhile leave the files too.
    store::SaveTables(FFolder, FMens, FAnexos);
    FMens.Close();
    FAnexos.Close();
    FMens.LoadFromFile(FFolder.MensFile());
    FAnexos.LoadFromFile(FFolder.AnexosFile());
    FMens.Open();
    FAnexos.Open();
    FMens.First();
    FHost.ShowMessage(QString::fromUtf16(kFinishedText));
}

void MailboxImport::WriteMessageFile(const QString& AFileName, const QByteArray& ABytes) {
    try {
        WriteNewFile(AFileName, ABytes);
    } catch (const FileWriteFailure& error) {
        throw MessageFileError(error.Message());
    }
}

MessageJob MailboxImport::NumberAndWrite(const MessageLines& AMessageLines,
                                         qint64 AMailboxBytes) {
    MessageJob job;
    job.MailboxBytes = AMailboxBytes;
    job.Number = ++FMessageCounter;
    FHost.SetStatusPanel(kPanelMessages, QStringLiteral("Messages: ") + QString::number(job.Number));
    WriteMessageFile(FFolder.MessageFile(job.Number), AMessageLines.Bytes());
    // The message is loaded from the bytes just written: the same bytes as the file holds.
    job.Bytes = AMessageLines.Bytes();
    job.Empty = AMessageLines.IsEmpty();
    return job;
}

void MailboxImport::StoreMessage(const MessageLines& AMessageLines) {
    const DecodedMessage decoded = FDecoder->Decode(NumberAndWrite(AMessageLines));
    if (decoded.LoadError) throw MessageLoadError(*decoded.LoadError);
    ApplyDecoded(decoded);
}

void MailboxImport::QueueMessage(const MessageLines& AMessageLines, qint64 AMailboxBytes) {
    MessageJob job = NumberAndWrite(AMessageLines, AMailboxBytes);
    if (FPipeline == nullptr) {
        ApplyDecoded(FDecoder->Decode(job));
        return;
    }
    // Waiting for room keeps the window alive: results are applied, events run.
    while (!FPipeline->CanSubmit()) {
        if (!ApplyNextDecoded(kEventIntervalMs)) ProcessEventsNow();
    }
    FPipeline->Submit(std::move(job));
    while (ApplyNextDecoded(0)) {
    }
}

bool MailboxImport::ApplyNextDecoded(qint64 AWaitMs) {
    DecodedMessage* decoded = FPipeline->TakeNext(std::chrono::milliseconds(AWaitMs));
    if (decoded == nullptr) return false;
    FMessageLines.Recycle(std::move(decoded->Bytes));
    try {
        ApplyDecoded(*decoded);
    } catch (const std::exception& error) {
        ReportError(kErro3Prefix, error);
        SaveTables();
    }
    return true;
}

void MailboxImport::DrainDecoded() {
    while (FPipeline != nullptr && FPipeline->Busy()) {
        if (!ApplyNextDecoded(kEventIntervalMs)) ProcessEventsNow();
    }
}

void MailboxImport::ApplyDecoded(const DecodedMessage& ADecoded) {
    FProcessedBytes += ADecoded.MailboxBytes;
    if (ADecoded.LoadError) {
        ReportError(kErro3Prefix, *ADecoded.LoadError);
        SaveTables();
        return;
    }
    if (ADecoded.Empty) return;

    // The row is appended only once the attachments are listed: a save after a failed attachment
    // ("Erro2") would otherwise post the half-filled row and leave the rest of it nowhere to go.
    const int n = ADecoded.Number;
    const QString date = FFormat.FormatDateTime(ADecoded.Date);
    // A copy of the decoder's text: the window may keep it, and the decoding thread frees its own.
    FHost.SetStatusPanel(kPanelSubject,
                         QString(ADecoded.Subject.constData(), ADecoded.Subject.size()));
    const qint64 kb = ADecoded.SizeBytes / 1024;
    FHasAttachment = 0;
    ApplyAttachments(n, ADecoded.Attachments);
    if (FHasAttachment == 1) {
        ++FAttachmentMessageCounter;
        FHost.SetStatusPanel(kPanelAttachs, QStringLiteral("Attachs: ") +
                                                FormatThousands(FAttachmentMessageCounter));
    }
    ProcessEventsNow();
    ShowProgress();

    store::CdsMens& mens = FMens;
    if (!mens.Active()) mens.Open();
    mens.Append();
    mens.cds_mensID.SetAsInteger(n);
    mens.cds_mensFrom.SetAsString(ADecoded.From);
    mens.cds_mensassunto.SetAsString(ADecoded.Subject);
    mens.cds_menspara.SetAsString(ADecoded.Recipients);
    mens.cds_mensdataenvio.SetAsString(date);
    mens.cds_menstamanho.SetAsString(FormatThousands(kb));
    mens.cds_mensanexo.SetAsInteger(FHasAttachment);
    try {
        mens.Post();
        ++FTotals.Messages;
    } catch (const std::exception& error) {
        ReportError(kErro1Prefix, error);
        // A row that failed to post once is dropped rather than posted again by the save.
        if (mens.Appending()) mens.Delete();
        SaveTables();
        return;
    }
    CheckpointIfDue();
}

void MailboxImport::SaveTables() {
    if (FReader != nullptr) {
        Checkpoint();
    } else {
        store::SaveTables(FFolder, FMens, FAnexos);
    }
}

void MailboxImport::Checkpoint() {
    FLastCheckpointMs = FClock.NowMs();
    FAnexos.AppendNewRows(FFolder.AnexosFile());
    FMens.AppendNewRows(FFolder.MensFile());
    ++FCheckpoints;
}

void MailboxImport::CheckpointIfDue() {
    if (FReader != nullptr && FClock.NowMs() - FLastCheckpointMs >= kCheckpointIntervalMs) {
        Checkpoint();
    }
}

void MailboxImport::ShowProgress() {
    // An empty mailbox has nothing left to do: it counts as done.
    const qint64 done = std::min(FProcessedBytes, FMailboxBytes);
    const qint64 percent = FMailboxBytes > 0 ? done * 100 / FMailboxBytes : 100;
    FHost.SetStatusPanel(kPanelPercent, QString::number(percent) + QStringLiteral("% Processed"));
    FHost.SetStatusPanel(kPanelProcessedSize, QStringLiteral("Processed size ") +
                                                  FormatThousands(done / 1024) + QStringLiteral(" Kb"));
    FHost.SetStatusPanel(kPanelFullSize, QStringLiteral("Full size ") +
                                             FormatThousands(FMailboxBytes / 1024) +
                                             QStringLiteral(" Kb"));
    // Rounded up, so only a finished import shows nothing remaining.
    FHost.SetStatusPanel(kPanelRemainingSize, QStringLiteral("Remaining size ") +
                                                  FormatThousands((FMailboxBytes - done + 1023) / 1024) +
                                                  QStringLiteral(" Kb"));
}

void MailboxImport::ExtractAttachments(mime::TIdMessage& AMsg) {
    ApplyAttachments(FMessageCounter, SaveAttachments(AMsg, FMessageCounter, FFolder));
}

void MailboxImport::ApplyAttachments(int AMessage, const SavedAttachments& ASaved) {
    const QStringList& names = ASaved.StoredNames;
    for (qsizetype i = 0; i < names.size(); ++i) {
        FHasAttachment = 1;
        ++FTotals.Attachments;
        try {
            AddAttachmentRowFor(AMessage, names[i]);
        } catch (const std::exception& error) {
            // The walk ends at a failed row: the attachments after it are not kept either.
            for (qsizetype j = i + 1; j < names.size(); ++j) {
                QFile::remove(FFolder.AttachmentFile(AMessage, names[j]));
                --FTotals.Attachments;
            }
            ReportError(kErro2Prefix, error);
            SaveTables();
            return;
        }
    }
    if (ASaved.Error) {
        ReportError(kErro2Prefix, *ASaved.Error);
        SaveTables();
    }
}

void MailboxImport::AddAttachmentRow(const QString& AStoredName) {
    AddAttachmentRowFor(FMessageCounter, AStoredName);
}

void MailboxImport::AddAttachmentRowFor(int AMessage, const QString& AStoredName) {
    store::CdsAnexos& anexos = FAnexos;
    Reopen(anexos);
    anexos.Append();
    anexos.cds_anexosID.SetAsInteger(AMessage);
    anexos.cds_anexosarquivo.SetAsString(AStoredName);
    anexos.Post();
    FLastAttachmentMessage = AMessage;
    FAttachmentFilterPending = true;
    // The filter "ID = n" leaves the table showing the attachments of the last message that had
    // one. Changing the filter text makes the table test every row again, so during an import it
    // is set once, after the last message, to the value it would have had by then.
    if (!FRunning) ApplyAttachmentFilter();
}

void MailboxImport::ApplyAttachmentFilter() {
    if (!FAttachmentFilterPending) return;
    FAttachmentFilterPending = false;
    store::CdsAnexos& anexos = FAnexos;
    anexos.SetFilter(QStringLiteral("ID = ") + QString::number(FLastAttachmentMessage));
    anexos.SetFiltered(true);
    anexos.First();
}

}  // namespace korvane::importer
