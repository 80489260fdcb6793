// korvane-cli as a function: runs one command line against a program folder and returns the exit
// status. main.cpp only connects it to the process (standard streams, Ctrl+C).
#pragma once

#include <QJsonArray>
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

// The visible rows of the message table as JSON objects keyed by field name.
QJsonArray MessageRowsToJson(const store::CdsMens& ATable);
// The visible rows as a text table with a heading, columns aligned, long texts cut.
QString MessageRowsToText(const store::CdsMens& ATable);

}  // namespace korvane::cli
