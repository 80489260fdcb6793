/*
 * Runs korvane-cli commands. RunCli parses the arguments, prints help or dispatches to an import,
 * list or show routine, and turns each result into an exit status. Each routine builds a data
 * module over the program folder and starts it up. Import then drives a MailboxImport engine
 * through ConsoleHost, which answers the engine's host callbacks from the options and turns its
 * progress calls into output on standard error. A SIGINT handler sets a process-wide flag that the
 * host polls during the engine's event callbacks and turns into a stop request. List and show read
 * the tables and print them as text or JSON, passing stored text through a control-character
 * filter first.
 */
#include "cli/Cli.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <csignal>
#include <map>

#include "import/LocaleFormat.h"
#include "store/UDM.h"
#include "cli/CommandLine.h"
#include "cli/Progress.h"
#include "import/ImportHost.h"
#include "import/MailboxImport.h"
#include "viewer/MessageView.h"

namespace korvane::cli {

namespace {

// Written from the signal handler, so it has the one type a handler may portably store to; within
// this file only ClearInterrupt sets it back to zero.
volatile std::sig_atomic_t gInterrupted = 0;

// Has C linkage so it can be installed as a signal handler. It only sets the flag, leaving all
// output and the stop request to ProcessPendingEvents.
extern "C" void OnInterrupt(int) { gInterrupted = 1; }

// The name the data module takes its folder from when --dir is given.

// Text from a message or a table made safe for a terminal: control characters (escape sequences
// among them) become "?", except the line breaks and tabs that AKeepBreaks keeps.
QString TerminalSafe(const QString& AText, bool AKeepBreaks = false) {
    QString result = AText;
    for (QChar& ch : result) {
        // Only the Other_Control category is touched, so printable text, non-Latin letters
        // included, passes unchanged.
        if (ch.category() != QChar::Other_Control) continue;
        if (AKeepBreaks && (ch == u'\n' || ch == u'\t')) continue;
        ch = AKeepBreaks ? QChar(u'?') : QChar(u' ');
    }
    return result;
}

// Cuts to at most AWidth characters, the last being an ellipsis. For example, a 12-character text
// with AWidth 10 becomes its first 9 characters plus the ellipsis.
QString Cut(const QString& AText, qsizetype AWidth) {
    if (AText.size() <= AWidth) return AText;
    return AText.left(AWidth - 1) + QChar(0x2026);
}

void PrintError(Console& AConsole, const QString& AText) {
    AConsole.Err << "korvane-cli: " << AText << '\n';
    // Flushed at once so the error is not held behind buffered output.
    AConsole.Err.flush();
}

// The program folder's executable file name for the data module: the running executable, or a
// file in the --dir folder.
QString ProgramFolderFor(const Options& AOptions) {
    // Empty when --dir is absent; otherwise the folder as an absolute path, so a relative --dir is
    // resolved against the current directory.
    if (AOptions.Dir.isEmpty()) return QString();
    return QDir(AOptions.Dir).absolutePath();
}

// Host for the import engine with no windows: it answers the engine's questions from the options,
// prints its messages to standard error and draws progress. SetEngine must be called before the
// engine runs so that interrupts and the bar can reach it; until then the counters read zero and
// no stop can be asked.
class ConsoleHost : public importer::ImportHost {
public:
    ConsoleHost(Console& AConsole, const Options& AOptions, QString AFolder)
        : FConsole(AConsole), FOptions(AOptions), FFolder(std::move(AFolder)) {
        // The timer starts with the host, and its elapsed time feeds both the bar and the final
        // MB/s figure.
        FTimer.start();
    }

    void SetEngine(importer::MailboxImport* AEngine) { FEngine = AEngine; }
    bool Refused() const { return FRefused; }
    bool Interrupted() const { return FStopAsked; }
    qint64 ElapsedMs() const { return FTimer.elapsed(); }

    bool Confirm(const QString& AText) override {
        if (FOptions.Yes) return false;
        // Without --yes, records the refusal and prints the engine's question together with how to
        // replace the mailbox.
        FRefused = true;
        FConsole.Err << AText << '\n'
                     << "korvane-cli: nothing was changed: " << FFolder
                     << " already holds an imported mailbox; run again with --yes to replace it.\n";
        FConsole.Err.flush();
        return true;
    }

    std::optional<QString> ChooseMailbox(const importer::OpenDialogSettings&) override {
        // The dialog settings are ignored: the mailbox is always the one named on the command
        // line.
        return FOptions.Mailbox;
    }

    void ShowMessage(const QString& AText) override {
        // The last progress goes before the closing report.
        if (AText == QString::fromUtf16(importer::kFinishedText)) Draw(true);
        // Clears the bar so the message begins on a clean line instead of after the bar's text.
        ClearBar();
        FConsole.Err << TerminalSafe(AText) << '\n';
        FConsole.Err.flush();
    }

    // Panel texts are only stored here; Draw prints them when standard error is not a terminal.
    void SetStatusPanel(int APanel, const QString& AText) override { FPanels[APanel] = AText; }

    void ProcessPendingEvents() override {
        // Polled from the engine's event callback. FStopAsked makes the stop request and its
        // notice happen once, even though the flag stays set.
        if (InterruptRequested() && !FStopAsked && FEngine != nullptr) {
            FStopAsked = true;
            FEngine->RequestStop();
            ClearBar();
            FConsole.Err << "Stopping: the messages read so far are kept and the tables saved.\n";
            FConsole.Err.flush();
        }
        // Draw throttles itself, so calling it on every event is cheap.
        Draw(false);
    }

    void ShowOpenDB() override {}

    // "\r" returns to the line start and ESC[K erases to the end of the line, removing the bar;
    // FBarShown skips this when no bar is on screen.
    void ClearBar() {
        if (!FBarShown) return;
        FConsole.Err << "\r\x1b[K";
        FBarShown = false;
    }

private:
    // Throttles to one draw per 100 ms on a terminal and one per second otherwise; the first draw
    // and forced draws always run. For example, a call 60 ms after the last terminal draw returns
    // at once.
    void Draw(bool AForce) {
        const qint64 now = FTimer.elapsed();
        const qint64 interval = FConsole.ErrIsTerminal ? 100 : 1000;
        if (!AForce && FDrawn && now - FLastDraw < interval) return;
        FDrawn = true;
        FLastDraw = now;
        if (FConsole.ErrIsTerminal) {
            ProgressSnapshot progress;
            progress.Messages = FEngine != nullptr ? FEngine->MessageCounter() : 0;
            progress.BytesDone = FEngine != nullptr ? FEngine->MailboxBytesRead() : 0;
            // Without an engine the counters are zero, and a zero total makes ProgressBarLine show
            // 100%.
            progress.BytesTotal = FEngine != nullptr ? FEngine->LastTotals().MailboxBytes : 0;
            progress.ElapsedMs = now;
            // Rewrites the same line: a carriage return, the new text, then an erase of whatever a
            // longer previous text left behind.
            FConsole.Err << '\r' << ProgressBarLine(progress, FConsole.Width) << "\x1b[K";
            FBarShown = true;
        } else {
            QStringList texts;
            // Panels are printed in panel-number order from messages to percent, skipping empty
            // ones and joining the rest with two spaces.
            for (int panel = importer::kPanelMessages; panel <= importer::kPanelPercent; ++panel) {
                const auto found = FPanels.find(panel);
                if (found != FPanels.end() && !found->second.isEmpty()) texts << found->second;
            }
            // When no panel has text nothing is written, though the throttle time has already been
            // advanced.
            if (texts.isEmpty()) return;
            FConsole.Err << texts.join(QStringLiteral("  ")) << '\n';
        }
        FConsole.Err.flush();
    }

    Console& FConsole;
    const Options& FOptions;
    QString FFolder;
    // Not owned; set by SetEngine and null until then.
    importer::MailboxImport* FEngine = nullptr;
    std::map<int, QString> FPanels;
    QElapsedTimer FTimer;
    qint64 FLastDraw = 0;
    bool FDrawn = false;
    bool FBarShown = false;
    bool FRefused = false;
    bool FStopAsked = false;
};

// Checks the mailbox and folder, starts the data module, runs the engine with Ctrl+C handling,
// then prints a summary. Returns 1 when the mailbox or folder is missing, when the engine raises,
// when it does not finish, or when a stop was asked; 3 when it finished with errors; otherwise 0.
int RunImport(const Options& AOptions, Console& AConsole) {
    const QFileInfo mailbox(AOptions.Mailbox);
    if (!mailbox.isFile()) {
        PrintError(AConsole, QStringLiteral("no mailbox file %1").arg(AOptions.Mailbox));
        return kExitFailed;
    }
    // Only import creates the --dir folder, together with any missing parents; the read commands
    // need it to exist already.
    if (!AOptions.Dir.isEmpty() && !QDir().mkpath(AOptions.Dir)) {
        PrintError(AConsole, QStringLiteral("cannot create the folder %1").arg(AOptions.Dir));
        return kExitFailed;
    }
    const importer::LocaleFormat format;
    store::TDM dm(ProgramFolderFor(AOptions), format.TableLocale());
    try {
        dm.StartUp();
    } catch (const std::exception& error) {
        // The import replaces the tables anyway; what could not be read is not lost by it.
        PrintError(AConsole, importer::ErrorMessage(error));
    }
    // The host reports the folder with native separators, as it appears in the refusal text.
    ConsoleHost host(AConsole, AOptions, QDir::toNativeSeparators(dm.dire()));
    importer::MailboxImport engine(dm.cds_mens, dm.cds_anexos, dm.Folder(), host, format);
    // Threads stays -1 unless --threads was given, which leaves the engine's default.
    if (AOptions.Threads >= 0) engine.SetDecodeThreads(AOptions.Threads);
    host.SetEngine(&engine);

    // The handler is installed only around Open1Click and removed on both the normal path and the
    // exception path, so Ctrl+C outside the import keeps the default action.
    InstallInterruptHandler();
    importer::MailboxImport::Outcome outcome;
    try {
        outcome = engine.Open1Click();
    } catch (const std::exception& error) {
        RemoveInterruptHandler();
        host.ClearBar();
        PrintError(AConsole, importer::ErrorMessage(error));
        return kExitFailed;
    }
    RemoveInterruptHandler();
    // Any other outcome returns 1 with no summary line.
    if (outcome != importer::MailboxImport::Outcome::Finished) return kExitFailed;

    host.ClearBar();
    const auto& totals = engine.LastTotals();
    const double seconds = static_cast<double>(host.ElapsedMs()) / 1000.0;
    // MB/s is totals.BytesRead in mebibytes over the host timer. For example, 300 MiB in 12.0 s
    // prints 25.0, and a zero time prints 0.0 instead of dividing by zero.
    const double mb = static_cast<double>(totals.BytesRead) / (1024.0 * 1024.0);
    AConsole.Out << QStringLiteral(
                        "%1 %2 messages and %3 attachments (%4 errors) from %5 into %6 "
                        "in %7 s (%8 MB/s)\n")
                        .arg(engine.StopRequested() ? QStringLiteral("Stopped after importing")
                                                    : QStringLiteral("Imported"))
                        .arg(totals.Messages)
                        .arg(totals.Attachments)
                        .arg(totals.Errors)
                        .arg(AOptions.Mailbox, dm.dire())
                        .arg(seconds, 0, 'f', 1)
                        .arg(seconds > 0 ? mb / seconds : 0.0, 0, 'f', 1);
    AConsole.Out.flush();
    // A stopped import still prints its summary but exits with 1, even when there were no errors.
    if (engine.StopRequested()) return kExitFailed;
    return totals.Errors > 0 ? kExitSomeFailed : kExitOk;
}

// Start-up for the commands that only read the folder.
bool OpenFolder(const Options& AOptions, Console& AConsole, store::TDM& ADM) {
    // The read commands need an existing --dir, and unlike import, a StartUp failure here is
    // fatal.
    if (!AOptions.Dir.isEmpty() && !QFileInfo(AOptions.Dir).isDir()) {
        PrintError(AConsole, QStringLiteral("no folder %1").arg(AOptions.Dir));
        return false;
    }
    try {
        ADM.StartUp();
    } catch (const std::exception& error) {
        PrintError(AConsole, importer::ErrorMessage(error));
        return false;
    }
    return true;
}

// Returns 2 for a filter the table rejects, as the help text states, and 1 when the folder cannot
// be opened.
int RunList(const Options& AOptions, Console& AConsole) {
    const importer::LocaleFormat format;
    store::TDM dm(ProgramFolderFor(AOptions), format.TableLocale());
    if (!OpenFolder(AOptions, AConsole, dm)) return kExitFailed;
    if (AOptions.HasFilter) {
        try {
            dm.cds_mens.SetFilter(AOptions.Filter);
            dm.cds_mens.SetFiltered(true);
            // Positions the table at its first row once filtering is on.
            dm.cds_mens.First();
        } catch (const std::exception& error) {
            PrintError(AConsole, importer::ErrorMessage(error));
            return kExitUsage;
        }
    }
    if (AOptions.Json) {
        AConsole.Out << QString::fromUtf8(
            QJsonDocument(MessageRowsToJson(dm.cds_mens)).toJson(QJsonDocument::Indented));
    } else {
        AConsole.Out << MessageRowsToText(dm.cds_mens);
    }
    AConsole.Out.flush();
    return kExitOk;
}

QString TextOfList(const QStringList& ALines) {
    // An empty list gives an empty text; otherwise every line, the last one included, ends in a
    // newline.
    return ALines.isEmpty() ? QString() : ALines.join(u'\n') + u'\n';
}

int RunShow(const Options& AOptions, Console& AConsole) {
    const importer::LocaleFormat format;
    store::TDM dm(ProgramFolderFor(AOptions), format.TableLocale());
    if (!OpenFolder(AOptions, AConsole, dm)) return kExitFailed;
    const int row = viewer::FindMessageRow(dm.cds_mens, AOptions.Id);
    if (row < 0) {
        PrintError(AConsole, QStringLiteral("no message with ID %1").arg(AOptions.Id));
        return kExitFailed;
    }
    // The table's cursor is moved to the row before the view is built from it.
    dm.cds_mens.MoveTo(row);
    viewer::MessageView view(dm.Folder(), viewer::MessageRowAt(dm.cds_mens, row));
    QTextStream& out = AConsole.Out;
    auto print = [&](const viewer::FieldRow& AField) {
        // Keys are left-aligned in 11 characters (negative width). Values have their control
        // characters, line breaks included, turned into spaces.
        out << QStringLiteral("%1 ").arg(AField.Key, -11) << TerminalSafe(AField.Value) << '\n';
    };
    // The fixed fields are printed before Load, so if loading fails they are flushed ahead of the
    // error.
    for (const viewer::FieldRow& field : viewer::FixedFieldRows(view.Row())) print(field);
    try {
        view.Load();
    } catch (const std::exception& error) {
        out.flush();
        PrintError(AConsole, importer::ErrorMessage(error));
        return kExitFailed;
    }
    for (const viewer::FieldRow& field : view.AddressRows()) print(field);

    QStringList attachments;
    for (const viewer::AttachmentRow& attachment :
         viewer::FilterAttachments(dm.cds_anexos, dm.Folder(), AOptions.Id)) {
        attachments << QStringLiteral("  %1  (%2)")
                           .arg(TerminalSafe(attachment.arquivo), TerminalSafe(attachment.FileName));
    }
    if (!attachments.isEmpty()) out << "Attachments:\n" << attachments.join(u'\n') << '\n';

    // The body as text: the message's own body when it has no parts, else the last plain-text
    // part, else the last HTML part (its source).
    const bool ownBody = view.Kind() == viewer::BodyKind::NoPartsHtml ||
                         view.Kind() == viewer::BodyKind::NoPartsPlain;
    const QString body = TextOfList(ownBody                         ? view.OwnBodyLines()
                                    : !view.PlainLines().isEmpty() ? view.PlainLines()
                                                                   : view.HtmlLines());
    // The body keeps its line breaks and tabs, and a blank line separates it from the fields
    // above.
    if (!body.isEmpty()) out << "\n" << TerminalSafe(body, true);
    out.flush();
    return kExitOk;
}

}  // namespace

// Installs OnInterrupt for SIGINT with an empty mask. The flag is left as it is, so an earlier
// request still counts.
void InstallInterruptHandler() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // The handler acts once: a second Ctrl+C takes the default way out.
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
}

// Puts SIGINT back to its default action, whether or not the one-shot handler has already fired.
void RemoveInterruptHandler() { std::signal(SIGINT, SIG_DFL); }
bool InterruptRequested() { return gInterrupted != 0; }
void RequestInterrupt() { gInterrupted = 1; }
void ClearInterrupt() { gInterrupted = 0; }

// Builds one JSON object per table row from 0 to RecordCount, keyed by field name; integer fields
// become JSON numbers and all other fields strings.
QJsonArray MessageRowsToJson(const store::CdsMens& ATable) {
    QJsonArray rows;
    const auto& fields = ATable.FieldDefs();
    for (int row = 0; row < ATable.RecordCount(); ++row) {
        QJsonObject object;
        for (int f = 0; f < static_cast<int>(fields.size()); ++f) {
            if (fields[f].Type == store::FieldType::Integer) {
                object.insert(fields[f].Name, ATable.IntegerAt(row, f));
            } else {
                object.insert(fields[f].Name, ATable.StringAt(row, f));
            }
        }
        rows.append(object);
    }
    return rows;
}

// Each column's width starts at its title's length and grows to its widest cell, after each cell
// is cut to MaxWidth. For example, a Subject column whose longest subject has 80 characters gets
// width 50.
QString MessageRowsToText(const store::CdsMens& ATable) {
    struct Column {
        const char* Title;
        int Field;
        qsizetype MaxWidth;
        bool Right;
    };
    const store::CdsMens& t = ATable;
    const Column columns[] = {
        {"ID", t.cds_mensID.Index(), 10, true},
        {"Date", t.cds_mensdataenvio.Index(), 24, false},
        {"From", t.cds_mensFrom.Index(), 32, false},
        {"Subject", t.cds_mensassunto.Index(), 50, false},
        {"To", t.cds_menspara.Index(), 32, false},
        {"Kb", t.cds_menstamanho.Index(), 12, true},
        {"Att", t.cds_mensanexo.Index(), 3, true},
    };
    const int rows = ATable.RecordCount();
    std::vector<std::vector<QString>> cells(static_cast<size_t>(rows));
    std::vector<qsizetype> widths;
    for (const Column& column : columns) widths.push_back(qstrlen(column.Title));
    for (int row = 0; row < rows; ++row) {
        for (size_t c = 0; c < std::size(columns); ++c) {
            // Control characters become spaces first, then simplified collapses runs of whitespace
            // into single spaces, so a multi-line value stays on one line.
            QString text = Cut(TerminalSafe(ATable.StringAt(row, columns[c].Field)).simplified(),
                               columns[c].MaxWidth);
            widths[c] = std::max(widths[c], text.size());
            cells[static_cast<size_t>(row)].push_back(std::move(text));
        }
    }
    auto line = [&](const std::vector<QString>& ACells) {
        QString text;
        for (size_t c = 0; c < ACells.size(); ++c) {
            if (c > 0) text += QStringLiteral("  ");
            // The field width of arg pads on the left when positive and on the right when
            // negative, which gives right-aligned and left-aligned columns.
            const int width = static_cast<int>(columns[c].Right ? widths[c] : -widths[c]);
            // A left-aligned last column is not padded; trailing spaces are trimmed afterwards
            // anyway, so short lines end with no blanks.
            text += c + 1 == ACells.size() && !columns[c].Right
                        ? ACells[c]
                        : QStringLiteral("%1").arg(ACells[c], width);
        }
        while (text.endsWith(u' ')) text.chop(1);
        return text + u'\n';
    };
    std::vector<QString> heading;
    for (const Column& column : columns) heading.push_back(QString::fromLatin1(column.Title));
    QString result = line(heading);
    for (const auto& rowCells : cells) result += line(rowCells);
    return result;
}

// Returns 2 for a wrong command line, printed with a hint, and 0 after help; otherwise it returns
// the command's own status. An exception escaping a command prints its message and gives 1.
int RunCli(const QStringList& AArguments, Console& AConsole) {
    Options options;
    try {
        options = ParseArguments(AArguments);
    } catch (const UsageError& error) {
        PrintError(AConsole, error.Message());
        AConsole.Err << "Try 'korvane-cli --help'.\n";
        AConsole.Err.flush();
        return kExitUsage;
    }
    // Help is checked before anything runs and shows the named command's text, or the general text
    // when no command was given.
    if (options.Help) {
        AConsole.Out << HelpText(options.Kind);
        AConsole.Out.flush();
        return kExitOk;
    }
    try {
        switch (options.Kind) {
            case Command::Import:
                return RunImport(options, AConsole);
            case Command::List:
                return RunList(options, AConsole);
            case Command::Show:
                return RunShow(options, AConsole);
            // ParseArguments throws when no command is given unless help was asked, so None does
            // not arrive here; it falls through to 1.
            case Command::None:
                break;
        }
    } catch (const std::exception& error) {
        PrintError(AConsole, importer::ErrorMessage(error));
    }
    return kExitFailed;
}

}  // namespace korvane::cli
