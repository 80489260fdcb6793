// korvane-cli as a function: runs one command line against a program folder and returns the exit
// status. main.cpp only connects it to the process (standard streams, Ctrl+C).
#pragma once

#include <QStringList>
#include <QTextStream>

#include "store/MessageTables.h"

namespace korvane::cli {

struct Console {
    QTextStream& Out;
    QTextStream& Err;
    // Standard error is a terminal: progress is drawn as a bar that rewrites itself.
    bool ErrIsTerminal = false;
    int Width = 80;
};

// Runs the command line AArguments (without the program name). Never raises.
int RunCli(const QStringList& AArguments, Console& AConsole);

// Ctrl+C. While an import runs, the first interrupt asks the import to stop (checked whenever the
// import lets pending events run); the handler then steps aside, so a second Ctrl+C ends the
// process at once.
void InstallInterruptHandler();
void RemoveInterruptHandler();
bool InterruptRequested();
// Sets or clears the request as the handler would (tests).
void RequestInterrupt();
void ClearInterrupt();

// Writes the visible rows of the message table as a JSON array of objects keyed by field name,
// formatted as QJsonDocument's indented form, one row at a time.
void WriteMessageRowsJson(const store::CdsMens& ATable, QTextStream& AOut);
// Writes the visible rows as a text table with a heading, columns aligned, long texts cut, one
// line at a time.
void WriteMessageRowsText(const store::CdsMens& ATable, QTextStream& AOut);

}  // namespace korvane::cli
