// The command line of `korvane` and the program's start.
//
//   korvane [--dir DIR] [MAILBOX]     the main window; MAILBOX is imported once it shows
//   korvane [--dir DIR] --show ID     the viewer on message ID alone
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QApplication;

namespace korvane::app {

struct LaunchOptions {
    QString Dir;      // the program folder; empty for the default one
    QString Mailbox;  // imported at start-up
    std::optional<int> ShowId;
    bool Help = false;
    QString Error;    // the command line is wrong: what is wrong with it
};

LaunchOptions ParseLaunch(const QStringList& AArguments);
QString LaunchHelpText();

// Runs the program on an application object made by the caller; returns the exit status.
int RunKorvane(QApplication& AApplication, const LaunchOptions& AOptions);

}  // namespace korvane::app
