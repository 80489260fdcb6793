// korvane-cli: the mailbox import and the message list without windows (see cli/Cli.h).
#include <sys/ioctl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>
#include <cstdio>

#include "cli/Cli.h"

int main(int argc, char** argv) {
    // Names the per-user data folder used when the executable's own folder is not writable.
    QCoreApplication::setApplicationName(QStringLiteral("korvane"));
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    QTextStream out(stdout);
    QTextStream err(stderr);
    korvane::cli::Console console{out, err};
    console.ErrIsTerminal = isatty(STDERR_FILENO) != 0;
    winsize size{};
    if (console.ErrIsTerminal && ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        console.Width = size.ws_col;
    }
    return korvane::cli::RunCli(arguments, console);
}
