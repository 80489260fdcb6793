// The mailbox import: reads a mailbox, cuts it into messages at its "From " lines, registers each
// message (a message file, a decoded message, a row of the message table), saves its attachments
// (files and rows of the attachment table), shows progress and ends by saving both tables.
//
// The engine belongs to the window that runs imports and lives as long as it does: its counters
// (`MessageCounter`, `AttachmentMessageCounter`) start at 0 and are never reset, so a second import
// in the same run goes on numbering after the first. The progress counts the mailbox's bytes read
// and registered, per import, so a finished import shows 100% and nothing remaining. Everything shown to the user
// goes through the `ImportHost`; numbers and dates are written with the `DisplayFormat`. The tables,
// host, format and clock must outlive the engine.
//
// The engine and its host are used from one thread, the one that runs the import: the host's
// ProcessPendingEvents runs window events inside the import; a "Stop" among them calls
// RequestStop, a new "Open Mbox" among them is refused. While a mailbox is read, messages are
// decoded and their attachments saved on threads of the engine's own (SetDecodeThreads); rows,
// panels and reports still come on the import's thread, message after message in number order.
#pragma once

#include <QString>
#include <memory>

#include "import/LocaleFormat.h"
#include "common/Exception.h"
#include "import/ImportHost.h"
#include "import/ImportLock.h"
#include "import/MessageDecoder.h"
#include "import/MessageLines.h"
#include "mime/IdMessage.h"
#include "store/MessageTables.h"
#include "store/ProgramFolder.h"

namespace korvane::importer {

class DecodePipeline;
class MboxLineReader;

// A message file could not be written; the text is FileWriteFailure's (common/NewFile.h):
// "Cannot write file "<name>". <reason>".
class MessageFileError : public korvane::Exception {
public:
    using korvane::Exception::Exception;
};

// The mailbox cannot be opened; "%1" is its name, "%2" the reason the system gave.
class MailboxOpenError : public korvane::Exception {
public:
    using korvane::Exception::Exception;
};
inline constexpr char16_t kCannotOpenMailbox[] = u"Cannot open file \"%1\". %2";

// A message could not be loaded; the message is the load's own.
class MessageLoadError : public korvane::Exception {
public:
    using korvane::Exception::Exception;
};

// Pending events run at least this often while mailbox lines are read.
inline constexpr qint64 kEventIntervalMs = 40;
// The rows registered since the last checkpoint reach the table files at least this often.
inline constexpr qint64 kCheckpointIntervalMs = 3000;

class MailboxImport {
public:
    enum class Outcome {
        Finished,   // the mailbox was read (to its end or to a stop) and the tables saved
        Declined,   // Yes to the confirmation: nothing changed
        Cancelled,  // the file dialog was cancelled: the tables are empty in memory only
        Busy,       // an import is already running: refused, nothing changed
    };

    // The import fills AMens and AAnexos and writes its files into AFolder, which is read at each
    // import (it may be fixed after the engine is made) and must outlive the engine.
    MailboxImport(store::CdsMens& AMens, store::CdsAnexos& AAnexos,
                  const store::ProgramFolder& AFolder,
                  ImportHost& AHost, const DisplayFormat& AFormat,
                  const Clock& AClock = SteadyClock());
    ~MailboxImport();
    MailboxImport(const MailboxImport&) = delete;
    MailboxImport& operator=(const MailboxImport&) = delete;

    // "Open Mbox": confirms when the message table holds rows, empties both tables, lets the user
    // choose the mailbox and reads it. Raises MailboxOpenError when the mailbox cannot be opened
    // (before any line is read; nothing saved, no "Finished...") and ImportLockError, before
    // asking anything, when another import (another process) is writing into the folder.
    Outcome Open1Click();
    // "Stop": the reading ends before its next line; the message being collected is not stored.
    void RequestStop() { FStopRequested = true; }
    bool Running() const { return FRunning; }

    // Empties both tables (hidden rows too) and gives them back their own fields should a load
    // have replaced them; filters and files are left alone.
    void ClearTables();
    // Asks for the mailbox and reads it. Cancelled when the dialog is cancelled.
    Outcome ImportMailbox();
    // Reads and splits the mailbox AFileName, registers every message, then saves both tables,
    // reloads them and reports "Finished...".
    //
    // The import replaces the folder's database: once the mailbox is open, the tables are emptied
    // and saved empty, and the files of the earlier import (RemoveImportFiles) and the temporary
    // files of imports that died go. While reading, the rows registered reach the table files at
    // checkpoints (every kCheckpointIntervalMs, and on each error report) by appending only the
    // new rows. A message file and its attachment files are complete before the message's rows
    // exist, so whenever the process dies, every row in the table files has its files; at most
    // the messages since the last checkpoint are missing. Raises ImportLockError as Open1Click.
    void ReadMailboxFile(const QString& AFileName);
    // Registers one collected message (may be empty: then it only uses up a number and writes an
    // empty file). Raises MessageFileError or MessageLoadError when the message file cannot be
    // written or loaded.
    void StoreMessage(const MessageLines& AMessageLines);
    // Saves the attachment parts of AMsg (loaded for message MessageCounter) and lists them.
    void ExtractAttachments(mime::TIdMessage& AMsg);
    // Lists one saved attachment of message MessageCounter.
    void AddAttachmentRow(const QString& AStoredName);

    // A file's size in bytes, -1 when there is no such file.
    static qint64 FileSizeOf(const QString& AFileName);
    QString FormatThousands(qint64 AValue) const { return FFormat.FormatThousands(AValue); }

    // Import state.
    int MessageCounter() const { return FMessageCounter; }
    bool StopRequested() const { return FStopRequested; }
    qint64 MailboxSizeKb() const { return FMailboxBytes / 1024; }
    // Mailbox bytes of the messages registered so far by the import that runs (all of them once
    // it has read the mailbox to its end), or by the last one.
    qint64 ProcessedBytes() const { return FProcessedBytes; }
    qint64 ProcessedKb() const { return FProcessedBytes / 1024; }
    int AttachmentMessageCounter() const { return FAttachmentMessageCounter; }
    int HasAttachment() const { return FHasAttachment; }
    const MessageLines& GetMessageLines() const { return FMessageLines; }
    // The message object of registrations made on this thread (StoreMessage, and the import when
    // it decodes without threads of its own).
    mime::TIdMessage& IdMessage1() { return FDecoder->Message(); }

    // Totals of the last import, for a summary.
    struct Totals {
        int Messages = 0;         // rows added to the message table
        int Attachments = 0;      // attachment files saved
        int Errors = 0;           // "Erro1", "Erro2" and "Erro3" reports
        qint64 BytesRead = 0;     // mailbox bytes read
        qint64 MailboxBytes = 0;  // the mailbox's size
    };
    const Totals& LastTotals() const { return FTotals; }
    // Mailbox bytes read so far by the import that runs (read ahead by up to one block), else by
    // the last one.
    qint64 MailboxBytesRead() const;

    // Checkpoints made by the import that runs or the last one (see ReadMailboxFile).
    int Checkpoints() const { return FCheckpoints; }
    // The folder in which the import makes its own folder for decoded attachments: the system's
    // temporary folder unless set (tests).
    void SetTempFolder(const QString& AFolder) { FTempFolder = AFolder; }

    // Tuning, for tests: bytes read from the mailbox per block, and how many lines pass between
    // two looks at the clock.
    void SetReadBlockSize(qsizetype AValue) { FReadBlockSize = AValue; }
    void SetLinesPerClockCheck(int AValue) { FLinesPerClockCheck = AValue < 1 ? 1 : AValue; }
    // Threads that decode messages while the mailbox is read; 0 decodes each message on the
    // import's thread as it is collected. The default suits the machine (DefaultDecodeThreads).
    void SetDecodeThreads(int AValue) { FDecodeThreads = AValue < 0 ? 0 : AValue; }
    int DecodeThreads() const { return FDecodeThreads; }

private:
    void ProcessEventsIfDue();
    void ProcessEventsNow();
    void ReportError(const char16_t* APrefix, const std::exception& AError);
    void ReportError(const char16_t* APrefix, const QString& AMessage);
    void WriteMessageFile(const QString& AFileName, const QByteArray& ABytes);
    // Steps of a registration up to the written message file: numbers it, shows the number,
    // writes the file. The job hands the file's bytes on to the decoder.
    MessageJob NumberAndWrite(const MessageLines& AMessageLines, qint64 AMailboxBytes = 0);
    // Registers a collected message as the reader does: decoded at once, or handed to the
    // decoding threads with earlier results applied meanwhile. Raises only when the message file
    // cannot be written (or a report or save fails).
    void QueueMessage(const MessageLines& AMessageLines, qint64 AMailboxBytes);
    // Applies the next result of the decoding threads if it comes within AWaitMs; failures are
    // reported as the reader reports them. False when none came.
    bool ApplyNextDecoded(qint64 AWaitMs);
    // Applies every result still to come from the decoding threads.
    void DrainDecoded();
    // The rest of a registration, once its message is decoded: attachment rows, panels, the row.
    // A load error is reported ("Erro3") and both tables saved.
    void ApplyDecoded(const DecodedMessage& ADecoded);
    void ApplyAttachments(int AMessage, const SavedAttachments& ASaved);
    void AddAttachmentRowFor(int AMessage, const QString& AStoredName);
    void ShowProgress();
    void ApplyAttachmentFilter();
    // Saves both tables: while a mailbox is read, by a checkpoint; otherwise whole.
    void SaveTables();
    // Appends the rows registered since the last checkpoint to the table files, the attachment
    // table first (a message's attachment rows come before its row).
    void Checkpoint();
    void CheckpointIfDue();
    // Takes the folder's import lock unless this engine holds it; the scope gives back what it
    // took.
    class LockScope;

    store::CdsMens& FMens;
    store::CdsAnexos& FAnexos;
    const store::ProgramFolder& FFolder;
    ImportHost& FHost;
    const DisplayFormat& FFormat;
    const Clock& FClock;
    std::unique_ptr<MessageDecoder> FDecoder;  // decodes on the import's thread
    DecodePipeline* FPipeline = nullptr;        // while a mailbox is read with decoding threads
    int FDecodeThreads;

    int FMessageCounter = 0;
    bool FStopRequested = false;
    qint64 FMailboxBytes = 0;
    qint64 FProcessedBytes = 0;
    qint64 FMessageStart = 0;  // where the message being collected starts in the mailbox
    int FAttachmentMessageCounter = 0;
    int FHasAttachment = 0;
    MessageLines FMessageLines;
    bool FRunning = false;
    Totals FTotals;
    const MboxLineReader* FReader = nullptr;  // while a mailbox is read
    std::unique_ptr<ImportLock> FLock;         // while an import runs
    QString FTempFolder;
    qint64 FLastCheckpointMs = 0;
    int FCheckpoints = 0;

    // The attachment table's filter "ID = n" is set once per import, after reading (see
    // AddAttachmentRow): the message it names, and whether a row was added since it was last set.
    int FLastAttachmentMessage = 0;
    bool FAttachmentFilterPending = false;
    qsizetype FReadBlockSize;
    int FLinesPerClockCheck = 32;
    int FLinesSinceClockCheck = 0;
    qint64 FLastEventsMs = 0;
    bool FEventsEverProcessed = false;
};

}  // namespace korvane::importer
