#include "import/MailboxImport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

#include "import/AttachmentNames.h"
#include "import/MboxLineReader.h"
#include "mime/IdAttachment.h"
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

QString SystemErrorText(int AErrno) { return QString::fromLocal8Bit(std::strerror(AErrno)); }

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

// The mode a newly created file gets: everything the umask lets through of read and write for all.
mode_t NewFileMode() {
    static const mode_t mode = [] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

// Saves an attachment to AFileName. The decoder keeps a decoded attachment in a temporary file of
// its own; when that file is on the same file system it is moved into place instead of copied (the
// part is freed at the next load anyway), given the mode a copy would have had. Otherwise, and
// whenever the move fails, the attachment copies itself.
void SaveAttachment(mime::TIdAttachment& AAttachment, const QString& AFileName) {
    auto* file = dynamic_cast<mime::TIdAttachmentFile*>(&AAttachment);
    if (file != nullptr && file->FileIsTempFile() && !file->AttachmentBlocked() &&
        !file->StoredPathName().isEmpty()) {
        const QByteArray from = QFile::encodeName(file->StoredPathName());
        const QByteArray to = QFile::encodeName(AFileName);
        if (::rename(from.constData(), to.constData()) == 0) {
            // The file now belongs to the attachment's name: the part must not delete it.
            file->SetFileIsTempFile(false);
            ::chmod(to.constData(), NewFileMode());
            return;
        }
    }
    AAttachment.SaveToFile(AFileName);
}

}  // namespace

OpenDialogSettings MailboxDialogSettings() {
    return {QStringLiteral(".mbox"), QStringLiteral("Open File Mbox"),
            QStringLiteral("C:\\\\Meus Documentos\\\\"), QStringLiteral("Mbox(*.Mbox)|*.mbox")};
}

const Clock& SteadyClock() {
    static const SteadyClockImpl clock;
    return clock;
}

QString ErrorMessage(const std::exception& AError) {
    if (const auto* own = dynamic_cast<const korvane::Exception*>(&AError)) return own->Message();
    return QString::fromUtf8(AError.what());
}

MailboxImport::MailboxImport(app::TDM& ADM, ImportHost& AHost, const app::DisplayFormat& AFormat,
                             const Clock& AClock)
    : FDM(ADM),
      FHost(AHost),
      FFormat(AFormat),
      FClock(AClock),
      FIdMessage1(std::make_unique<mime::TIdMessage>()),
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
    const RunningScope running(FRunning);
    FStopRequested = false;
    Reopen(FDM.cds_mens);
    if (FDM.cds_mens.TotalRowCount() >= 1 &&
        FHost.Confirm(QString::fromUtf16(kConfirmReplaceText))) {
        return Outcome::Declined;
    }
    // Emptied also when the message table holds no rows: attachment rows left from an earlier
    // import would otherwise be listed under the new messages of the same numbers.
    ClearTables();
    return ImportMailbox();
}

void MailboxImport::ClearTables() {
    Reopen(FDM.cds_mens);
    FDM.cds_mens.EmptyDataSet();
    Reopen(FDM.cds_anexos);
    FDM.cds_anexos.EmptyDataSet();
}

MailboxImport::Outcome MailboxImport::ImportMailbox() {
    const std::optional<QString> name = FHost.ChooseMailbox(MailboxDialogSettings());
    if (!name) return Outcome::Cancelled;
    if (name->isEmpty()) FHost.ShowMessage(QString::fromUtf16(kSelectMboxText));
    FMailboxSizeKb = FileSizeOf(*name) / 1024;
    ReadMailboxFile(*name);
    return Outcome::Finished;
}

void MailboxImport::ReportError(const char16_t* APrefix, const std::exception& AError) {
    ++FTotals.Errors;
    FHost.ShowMessage(QString::fromUtf16(APrefix) + ErrorMessage(AError));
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
    const RunningScope running(FRunning);
    FTotals = Totals();
    FTotals.MailboxBytes = file.size();
    FAttachmentFilterPending = false;
    FMessageLines.Clear();
    MboxLineReader reader(file, FReadBlockSize);
    FReader = &reader;
    struct ReaderScope {
        const MboxLineReader*& Reader;
        ~ReaderScope() { Reader = nullptr; }
    } readerScope{FReader};

    while (!FStopRequested) {
        try {
            if (reader.AtEnd()) break;
        } catch (const std::exception& error) {
            // The reader is at its end after a failed read: the loop ends at the next test.
            ReportError(kErro3Prefix, error);
            FDM.SaveTables();
            continue;
        }
        ProcessEventsIfDue();
        try {
            const QByteArrayView line = reader.ReadLine();
            if (IsSeparator(line)) {
                // The separator opens the next message even when storing this one failed, so a
                // failure never merges two messages.
                try {
                    StoreMessage(FMessageLines);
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
            FDM.SaveTables();
        }
    }
    FTotals.BytesRead = reader.BytesRead();
    if (!FStopRequested) {
        // Handled like every other message: a failure here must not skip the saves below.
        try {
            StoreMessage(FMessageLines);
        } catch (const std::exception& error) {
            ReportError(kErro3Prefix, error);
            FDM.SaveTables();
        }
    }
    file.close();
    FMessageLines.Clear();

    FHost.ShowOpenDB();
    ApplyAttachmentFilter();
    FDM.SaveTables();
    FDM.cds_mens.Close();
    FDM.cds_anexos.Close();
    FDM.cds_mens.LoadFromFile(FDM.MensFile());
    FDM.cds_anexos.LoadFromFile(FDM.AnexosFile());
    FDM.cds_mens.Open();
    FDM.cds_anexos.Open();
    FDM.cds_mens.First();
    FHost.ShowMessage(QString::fromUtf16(kFinishedText));
}

void MailboxImport::WriteMessageFile(const QString& AFileName, const QByteArray& ABytes) {
    const QByteArray path = QFile::encodeName(AFileName);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        throw MessageFileError(
            QString::fromUtf16(kCannotWriteMessageFile).arg(AFileName, SystemErrorText(errno)));
    }
    const char* data = ABytes.constData();
    qsizetype left = ABytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            const int error = written < 0 ? errno : ENOSPC;
            ::close(fd);
            throw MessageFileError(
                QString::fromUtf16(kCannotWriteMessageFile).arg(AFileName, SystemErrorText(error)));
        }
        data += written;
        left -= written;
    }
    if (::close(fd) != 0 && errno != EINTR) {
        throw MessageFileError(
            QString::fromUtf16(kCannotWriteMessageFile).arg(AFileName, SystemErrorText(errno)));
    }
}

void MailboxImport::StoreMessage(const MessageLines& AMessageLines) {
    const int n = ++FMessageCounter;
    FHost.SetStatusPanel(kPanelMessages, QStringLiteral("Messages: ") + QString::number(n));
    const QByteArray& bytes = AMessageLines.Bytes();
    WriteMessageFile(FDM.MessageFile(n), bytes);

    // The message is loaded from the bytes just written: the same bytes as the file holds.
    mime::TIdMessage& msg = *FIdMessage1;
    {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        msg.LoadFromStream(buffer, false);
    }
    if (AMessageLines.IsEmpty()) return;

    // The row is appended only once the attachments are saved: a save after a failed attachment
    // ("Erro2") would otherwise post the half-filled row and leave the rest of it nowhere to go.
    const QString from = msg.From().Address();
    const QString subject = msg.Subject();
    const QString recipients = msg.Recipients().EMailAddresses();
    const QString date = FFormat.FormatDateTime(msg.Date());
    FHost.SetStatusPanel(kPanelSubject, subject);
    const qint64 kb = bytes.size() / 1024;
    FHasAttachment = 0;
    ExtractAttachments(msg);
    if (FHasAttachment == 1) {
        ++FAttachmentMessageCounter;
        FHost.SetStatusPanel(kPanelAttachs, QStringLiteral("Attachs: ") +
                                                FormatThousands(FAttachmentMessageCounter));
    }
    ProcessEventsNow();
    FProcessedKb += kb;
    ShowProgress();

    store::CdsMens& mens = FDM.cds_mens;
    if (!mens.Active()) mens.Open();
    mens.Append();
    mens.cds_mensID.SetAsInteger(n);
    mens.cds_mensFrom.SetAsString(from);
    mens.cds_mensassunto.SetAsString(subject);
    mens.cds_menspara.SetAsString(recipients);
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
        FDM.SaveTables();
    }
}

void MailboxImport::ShowProgress() {
    // A mailbox below 1 KB has no whole kilobyte to relate to: it counts as done.
    const qint64 percent =
        FMailboxSizeKb > 0
            ? static_cast<qint64>(std::trunc(static_cast<double>(FProcessedKb) /
                                             static_cast<double>(FMailboxSizeKb) * 100.0))
            : 100;
    FHost.SetStatusPanel(kPanelPercent, QString::number(percent) + QStringLiteral("% Processed"));
    FHost.SetStatusPanel(
        kPanelProcessedSize,
        QStringLiteral("Processed size ") + FormatThousands(FProcessedKb) + QStringLiteral(" Kb"));
    FHost.SetStatusPanel(
        kPanelFullSize,
        QStringLiteral("Full size ") + FormatThousands(FMailboxSizeKb) + QStringLiteral(" Kb"));
    FHost.SetStatusPanel(kPanelRemainingSize, QStringLiteral("Remaining size ") +
                                                  FormatThousands(FMailboxSizeKb - FProcessedKb) +
                                                  QStringLiteral(" Kb"));
}

void MailboxImport::ExtractAttachments(mime::TIdMessage& AMsg) {
    FUsedNames.clear();
    mime::TIdMessageParts& parts = AMsg.MessageParts();
    try {
        for (int i = 0; i < parts.Count(); ++i) {
            auto* attachment = dynamic_cast<mime::TIdAttachment*>(&parts.Items(i));
            if (attachment == nullptr) continue;
            const QString stored =
                StoredAttachmentName(attachment->FileName(), FMessageCounter, FUsedNames);
            FUsedNames.insert(stored);
            SaveAttachment(*attachment, FDM.AttachmentFile(FMessageCounter, stored));
            FHasAttachment = 1;
            ++FTotals.Attachments;
            AddAttachmentRow(stored);
        }
    } catch (const std::exception& error) {
        ReportError(kErro2Prefix, error);
        FDM.SaveTables();
    }
}

void MailboxImport::AddAttachmentRow(const QString& AStoredName) {
    store::CdsAnexos& anexos = FDM.cds_anexos;
    Reopen(anexos);
    anexos.Append();
    anexos.cds_anexosID.SetAsInteger(FMessageCounter);
    anexos.cds_anexosarquivo.SetAsString(AStoredName);
    anexos.Post();
    FLastAttachmentMessage = FMessageCounter;
    FAttachmentFilterPending = true;
    // The filter "ID = n" leaves the table showing the attachments of the last message that had
    // one. Changing the filter text makes the table test every row again, so during an import it
    // is set once, after the last message, to the value it would have had by then.
    if (!FRunning) ApplyAttachmentFilter();
}

void MailboxImport::ApplyAttachmentFilter() {
    if (!FAttachmentFilterPending) return;
    FAttachmentFilterPending = false;
    store::CdsAnexos& anexos = FDM.cds_anexos;
    anexos.SetFilter(QStringLiteral("ID = ") + QString::number(FLastAttachmentMessage));
    anexos.SetFiltered(true);
    anexos.First();
}

}  // namespace korvane::importer
