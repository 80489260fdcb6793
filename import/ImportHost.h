// What the mailbox import asks of the window that runs it. The main window implements
// `ImportHost`, the command-line tool has its own, and tests fake it; the engine
// (import/MailboxImport.h) never touches a window.
#pragma once

#include <QString>
#include <optional>

namespace korvane::importer {

// The question asked before an import replaces a message table that holds rows. Yes ends the
// import.
inline constexpr char16_t kConfirmReplaceText[] =
    u"ATTENTION: This process will generate a new e-mail database and delete the old one if any.  "
    u"Exit now?";
inline constexpr char16_t kSelectMboxText[] = u"Please select Mbox file";
inline constexpr char16_t kFinishedText[] = u"Finished...";
// Prefixes of the three error reports, each followed by the error's message.
inline constexpr char16_t kErro1Prefix[] = u"Erro1: ";  // posting a message row
inline constexpr char16_t kErro2Prefix[] = u"Erro2: ";  // extracting attachments
inline constexpr char16_t kErro3Prefix[] = u"Erro3: ";  // reading a line or registering a message

// Settings of the file-open dialog that chooses the mailbox.
struct OpenDialogSettings {
    // Appended to a typed name that has none.
    QString DefaultExt;
    QString Title;
    // Kept as the text the dialog was designed with; a window whose file system has no such folder
    // starts wherever it normally would.
    QString InitialDir;
    // "description|pattern" pairs, separated by "|".
    QString Filter;
};
// The dialog the import shows: ".mbox", "Open File Mbox", "C:\\Meus Documentos\\",
// "Mbox(*.Mbox)|*.mbox".
OpenDialogSettings MailboxDialogSettings();

// Status-bar panels the import writes (numbered from 0).
enum StatusPanel : int {
    kPanelSubject = 0,
    kPanelMessages = 6,
    kPanelAttachs = 7,
    kPanelFullSize = 8,
    kPanelProcessedSize = 9,
    kPanelRemainingSize = 10,
    kPanelPercent = 11,
};

class ImportHost {
public:
    virtual ~ImportHost() = default;

    // Shows AText as a question with the buttons Yes and No; true when the answer is Yes.
    virtual bool Confirm(const QString& AText) = 0;
    // Lets the user choose the mailbox with a file-open dialog set up as ASettings says; nothing
    // when the user cancels. The chosen name may be empty.
    virtual std::optional<QString> ChooseMailbox(const OpenDialogSettings& ASettings) = 0;
    // Shows AText in a message box and returns once the user has read it.
    virtual void ShowMessage(const QString& AText) = 0;
    // Sets the text of status-bar panel APanel.
    virtual void SetStatusPanel(int APanel, const QString& AText) = 0;
    // Lets pending window events run: repaints, and menu clicks such as "Stop", which calls
    // MailboxImport::RequestStop. Called while an import runs, at most about 50 ms apart between
    // mailbox lines.
    virtual void ProcessPendingEvents() = 0;
    // Shows the tool button "Open DB".
    virtual void ShowOpenDB() = 0;
};

// A monotonic clock in milliseconds; only differences between two readings count.
class Clock {
public:
    virtual ~Clock() = default;
    virtual qint64 NowMs() const = 0;
};

// The process's steady clock.
const Clock& SteadyClock();

}  // namespace korvane::importer
