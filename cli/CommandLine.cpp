/*
 * Parses korvane-cli's arguments into an Options value and supplies the help texts. ParseArguments
 * makes one pass over the arguments: the first non-option word becomes the command and later words
 * are collected as positionals. It then checks that each option belongs to the chosen command and
 * that the positionals fit it. Mistakes are reported by throwing UsageError with a message naming
 * the argument.
 */
#include "cli/CommandLine.h"

namespace korvane::cli {

namespace {

// Only these three exact lowercase words are commands; anything else, "Import" included, throws.
Command CommandNamed(const QString& AName) {
    if (AName == u"import") return Command::Import;
    if (AName == u"list") return Command::List;
    if (AName == u"show") return Command::Show;
    throw UsageError(QStringLiteral("unknown command '%1'").arg(AName));
}

// Returns an empty text for None; it is used only to name the command an option belongs to.
const char* CommandName(Command ACommand) {
    switch (ACommand) {
        case Command::Import:
            return "import";
        case Command::List:
            return "list";
        case Command::Show:
            return "show";
        case Command::None:
            break;
    }
    return "";
}

}  // namespace

// Options and positionals may be interleaved, and a repeated option keeps its last value. Help
// returns early, skipping the command and positional checks, so "import --help" needs no MAILBOX.
Options ParseArguments(const QStringList& AArguments) {
    Options options;
    QStringList positional;
    bool onlyPositional = false;
    for (qsizetype i = 0; i < AArguments.size(); ++i) {
        QString argument = AArguments[i];
        // A lone "-" and anything after "--" count as words, not options. The first word still
        // becomes the command, so "-- list" runs list.
        if (onlyPositional || !argument.startsWith(u'-') || argument == u"-") {
            if (options.Kind == Command::None) {
                options.Kind = CommandNamed(argument);
            } else {
                positional.append(argument);
            }
            continue;
        }
        if (argument == u"--") {
            onlyPositional = true;
            continue;
        }
        QString value;
        bool hasValue = false;
        const qsizetype equals = argument.indexOf(u'=');
        // Only long options are split at "=": "--dir=/data" gives "--dir" with the value "/data",
        // and "--dir=" gives an empty value that --dir then rejects. "-y=1" stays whole and is an
        // unknown option.
        if (argument.startsWith(u"--") && equals > 0) {
            value = argument.mid(equals + 1);
            argument.truncate(equals);
            hasValue = true;
        }
        // Without an inline value the next argument is consumed even when it starts with "-", so
        // "--filter -x" filters on "-x".
        auto takeValue = [&]() {
            if (hasValue) return value;
            if (i + 1 >= AArguments.size()) {
                throw UsageError(QStringLiteral("option %1 needs a value").arg(argument));
            }
            return AArguments[++i];
        };
        // Flag options reject an inline value, as in "--yes=1".
        auto noValue = [&]() {
            if (hasValue) {
                throw UsageError(QStringLiteral("option %1 takes no value").arg(argument));
            }
        };
        if (argument == u"--help" || argument == u"-h") {
            noValue();
            options.Help = true;
        } else if (argument == u"--dir") {
            options.Dir = takeValue();
            if (options.Dir.isEmpty()) throw UsageError(QStringLiteral("--dir needs a folder"));
        } else if (argument == u"--yes" || argument == u"-y") {
            noValue();
            options.Yes = true;
        } else if (argument == u"--threads") {
            const QString count = takeValue();
            bool ok = false;
            // toInt fails on text that is not a number and on overflow; the range check then
            // limits the count to 0 through kMaxThreads.
            options.Threads = count.toInt(&ok);
            if (!ok || options.Threads < 0 || options.Threads > kMaxThreads) {
                throw UsageError(QStringLiteral("--threads needs a number from 0 to %1, not '%2'")
                                     .arg(kMaxThreads)
                                     .arg(count));
            }
        } else if (argument == u"--filter") {
            options.Filter = takeValue();
            options.HasFilter = true;
        } else if (argument == u"--json") {
            noValue();
            options.Json = true;
        } else {
            throw UsageError(QStringLiteral("unknown option '%1'").arg(argument));
        }
    }
    // Help skips every check below, so Kind may still be None here.
    if (options.Help) return options;

    // Rejects an option used with a command other than its own, such as "list --yes". Threads uses
    // its -1 default to tell whether --threads was given.
    const auto onlyFor = [&](bool AUsed, const char* AOption, Command ACommand) {
        if (AUsed && options.Kind != ACommand) {
            throw UsageError(
                QStringLiteral("option %1 belongs to the command '%2'")
                    .arg(QString::fromLatin1(AOption), QString::fromLatin1(CommandName(ACommand))));
        }
    };
    onlyFor(options.Yes, "--yes", Command::Import);
    onlyFor(options.Threads >= 0, "--threads", Command::Import);
    onlyFor(options.HasFilter, "--filter", Command::List);
    onlyFor(options.Json, "--json", Command::List);

    switch (options.Kind) {
        case Command::None:
            throw UsageError(QStringLiteral("no command given"));
        case Command::Import:
            if (positional.size() != 1) {
                throw UsageError(QStringLiteral("import needs exactly one MAILBOX"));
            }
            options.Mailbox = positional[0];
            // An empty MAILBOX gets here only as an explicit empty argument.
            if (options.Mailbox.isEmpty()) throw UsageError(QStringLiteral("the MAILBOX is empty"));
            break;
        case Command::List:
            if (!positional.isEmpty()) {
                throw UsageError(QStringLiteral("unexpected argument '%1'").arg(positional[0]));
            }
            break;
        case Command::Show: {
            // "0" fails the range check below. "-3" never reaches this point, because its leading
            // "-" makes it an option unless it follows "--".
            if (positional.size() != 1)
                throw UsageError(QStringLiteral("show needs exactly one ID"));
            bool ok = false;
            options.Id = positional[0].toInt(&ok);
            if (!ok || options.Id < 1) {
                throw UsageError(QStringLiteral("'%1' is not a message ID").arg(positional[0]));
            }
            break;
        }
    }
    return options;
}

// Command::None falls through to the program's general text.
QString HelpText(Command ACommand) {
    switch (ACommand) {
        case Command::Import:
            return QStringLiteral(
                "Usage: korvane-cli [--dir DIR] import MAILBOX [--yes] [--threads N]\n"
                "\n"
                "Imports the mailbox file MAILBOX (mbox, as a Gmail backup writes it) into the\n"
                "program folder: every message goes to Messages/M_<n>.txt, every attachment to\n"
                "Attachments/A_<n>_<name>, and both tables to cds_mens.cds and cds_anexos.cds.\n"
                "\n"
                "When the folder already holds an imported mailbox, the import replaces it only\n"
                "with --yes; without it nothing is changed.\n"
                "\n"
                "Progress goes to standard error: a progress bar on a terminal, else a line of\n"
                "counters now and then. Ctrl+C stops the import as the program's \"Stop\" does: "
                "the\n"
                "messages read so far are kept and the tables saved. A second Ctrl+C ends the\n"
                "program at once.\n"
                "\n"
                "Options:\n"
                "  --yes         replace the messages already imported into the folder\n"
                "  --threads N   threads that decode messages while the mailbox is read (0: none,\n"
                "                decode on the reading thread; default: one per processor, at\n"
                "                most 4, none on a single processor)\n"
                "  --dir DIR     the program folder (default: the folder of korvane-cli)\n"
                "\n"
                "Exit status: 0 the import finished, 1 it could not run (another import is\n"
                "writing into the folder, say) or was stopped, 2 the command line is wrong, 3 it\n"
                "finished but some messages or attachments failed (each is reported as it\n"
                "happens and counted in the summary).\n");
        case Command::List:
            return QStringLiteral(
                "Usage: korvane-cli [--dir DIR] list [--filter TEXT] [--json]\n"
                "\n"
                "Lists the imported messages: ID, sender, date, subject, recipients, size in\n"
                "kilobytes and whether attachments were saved.\n"
                "\n"
                "Options:\n"
                "  --filter TEXT  only the rows for which TEXT holds, in the table's filter\n"
                "                 language, for example \"anexo = 1\" or\n"
                "                 \"assunto LIKE '%invoice%' AND ID > 100\"; the fields are\n"
                "                 ID, From, dataenvio, assunto, para, tamanho, anexo\n"
                "  --json         one JSON array of objects, one per row, keyed by field name\n"
                "  --dir DIR      the program folder (default: the folder of korvane-cli)\n"
                "\n"
                "Exit status: 0 listed, 1 the tables could not be read, 2 the command line or\n"
                "the filter is wrong.\n");
        case Command::Show:
            return QStringLiteral(
                "Usage: korvane-cli [--dir DIR] show ID\n"
                "\n"
                "Shows message ID as the viewer does: its fields, its body as text (the plain\n"
                "text part when there is one, else the HTML part's source) and the files of its\n"
                "attachments.\n"
                "\n"
                "Options:\n"
                "  --dir DIR   the program folder (default: the folder of korvane-cli)\n"
                "\n"
                "Exit status: 0 shown, 1 no such message or its file cannot be read, 2 the\n"
                "command line is wrong.\n");
        case Command::None:
            break;
    }
    return QStringLiteral(
        "Usage: korvane-cli [--dir DIR] COMMAND [ARGUMENTS]\n"
        "\n"
        "Korvane without windows: imports an mbox mailbox and lists and shows its messages.\n"
        "\n"
        "Commands:\n"
        "  import MAILBOX [--yes] [--threads N]\n"
        "                                import a mailbox into the program folder\n"
        "  list [--filter TEXT] [--json] list the imported messages\n"
        "  show ID                       show one message\n"
        "\n"
        "Options:\n"
        "  --dir DIR   the program folder holding the tables and the Messages, Attachments and\n"
        "              WorkMessage folders (default: the folder of korvane-cli, as the program)\n"
        "  --help      this text; COMMAND --help shows a command's own\n"
        "\n"
        "Exit status: 0 done, 1 the command could not run, 2 the command line is wrong,\n"
        "3 an import finished but some messages or attachments failed.\n");
}

}  // namespace korvane::cli
