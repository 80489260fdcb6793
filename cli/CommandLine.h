// The command line of korvane-cli: commands, options and their help texts.
//
//   korvane-cli [--dir DIR] import MAILBOX [--yes] [--threads N]
//   korvane-cli [--dir DIR] list [--filter TEXT] [--json]
//   korvane-cli [--dir DIR] show ID
//   korvane-cli [COMMAND] --help
#pragma once

#include <QString>
#include <QStringList>

#include "common/Exception.h"

namespace korvane::cli {

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // the command could not run (or did not finish)
inline constexpr int kExitUsage = 2;   // the command line is wrong
// The import finished, but some messages or attachments failed (reported as "Erro1", "Erro2",
// "Erro3").
inline constexpr int kExitSomeFailed = 3;

// Most decoding threads --threads takes.
inline constexpr int kMaxThreads = 64;

// The command line is wrong; the message says how.
class UsageError : public korvane::Exception {
public:
    using korvane::Exception::Exception;
};

enum class Command { None, Import, List, Show };

struct Options {
    Command Kind = Command::None;
    bool Help = false;
    // The program folder; empty for the executable's folder.
    QString Dir;
    // import
    QString Mailbox;
    bool Yes = false;
    // Decoding threads; -1 for the machine's default.
    int Threads = -1;
    // list
    QString Filter;
    bool HasFilter = false;
    bool Json = false;
    // show
    int Id = 0;
};

// Reads the arguments that follow the program name. Options may stand before or after the
// command; "--name=value" and "--name value" are both accepted. Raises UsageError.
Options ParseArguments(const QStringList& AArguments);

// The help text of a command (Command::None: the program's overview).
QString HelpText(Command ACommand);

}  // namespace korvane::cli
