/*
 * Parses the command line into LaunchOptions and starts the program from them. ParseLaunch
 * collects the options, at most one mailbox name and the first error it meets. RunKorvane then
 * either prints the usage text for help or an error, opens only the viewer for --show, or builds
 * the data module and the main window and enters the event loop.
 */
#include "app/Launch.h"

#include <QApplication>
#include <QTextStream>

#include "app/UFmain.h"
#include "import/LocaleFormat.h"
#include "store/UDM.h"
#include "viewer/ShowMessage.h"
#include "widgets/Dialogs.h"

namespace korvane::app {

QString LaunchHelpText() {
    return QStringLiteral(
        "Usage: korvane [--dir DIR] [MAILBOX]\n"
        "       korvane [--dir DIR] --show ID\n"
        "\n"
        "Opens the Korvane window on the program folder: the executable's folder when it is\n"
        "writable, otherwise the user's data folder, or DIR. A MAILBOX (.mbox file) is imported\n"
        "once the window shows, after the usual confirmation. --show ID opens the viewer on\n"
        "message ID alone.\n");
}

LaunchOptions ParseLaunch(const QStringList& AArguments) {
    LaunchOptions options;
    // Accepts both "--dir=X" and "--dir X"; the second form consumes the next argument whatever it
    // looks like, so "--dir --show" sets the folder to "--show".
    auto value = [&](qsizetype& AIndex, const QString& AName) -> std::optional<QString> {
        const QString& argument = AArguments[AIndex];
        if (argument.startsWith(AName + u'=')) return argument.mid(AName.size() + 1);
        if (AIndex + 1 < AArguments.size()) return AArguments[++AIndex];
        options.Error = AName + QStringLiteral(" needs a value");
        return std::nullopt;
    };
    bool onlyNames = false;
    // Parsing stops at the first error, so Error describes the earliest problem on the line.
    for (qsizetype i = 0; i < AArguments.size() && options.Error.isEmpty(); ++i) {
        const QString& argument = AArguments[i];
        // After "--" every argument is a mailbox name, so a file called "-x" can be given as "--
        // -x".
        if (!onlyNames && argument == QStringLiteral("--")) {
            onlyNames = true;
        } else if (!onlyNames && (argument == QStringLiteral("--help") || argument == QStringLiteral("-h"))) {
            options.Help = true;
        } else if (!onlyNames && (argument == QStringLiteral("--dir") || argument.startsWith(QStringLiteral("--dir=")))) {
            if (const auto dir = value(i, QStringLiteral("--dir"))) options.Dir = *dir;
        } else if (!onlyNames && (argument == QStringLiteral("--show") || argument.startsWith(QStringLiteral("--show=")))) {
            if (const auto id = value(i, QStringLiteral("--show"))) {
                bool ok = false;
                const int number = id->toInt(&ok);
                if (ok) {
                    options.ShowId = number;
                } else {
                    options.Error = QStringLiteral("--show needs a message number, not \"%1\"").arg(*id);
                }
            }
        } else if (!onlyNames && argument.startsWith(u'-') && argument.size() > 1) {
            options.Error = QStringLiteral("unknown option %1").arg(argument);
        } else if (options.Mailbox.isEmpty()) {
            options.Mailbox = argument;
        } else {
            options.Error = QStringLiteral("only one mailbox can be imported");
        }
    }
    // Checked after the loop so that the order of --show and the mailbox name does not matter.
    if (options.Error.isEmpty() && options.ShowId && !options.Mailbox.isEmpty()) {
        options.Error = QStringLiteral("--show and a mailbox cannot go together");
    }
    return options;
}

int RunKorvane(QApplication& AApplication, const LaunchOptions& AOptions) {
    // Help wins over an error: "--help --bogus" prints the error and the usage to standard output
    // and exits 0; an error alone goes to standard error with status 2.
    if (AOptions.Help || !AOptions.Error.isEmpty()) {
        QTextStream out(AOptions.Help ? stdout : stderr);
        if (!AOptions.Error.isEmpty()) out << "korvane: " << AOptions.Error << "\n\n";
        out << LaunchHelpText();
        return AOptions.Help ? 0 : 2;
    }
    // format and dm are declared before the window, so the window is destroyed first when this
    // function returns.
    const importer::LocaleFormat format;
    store::TDM dm(AOptions.Dir, format.TableLocale());
    if (AOptions.ShowId) {
        bool loaded = false;
        // loaded becomes true only when StartUp returns; otherwise the program exits with 1
        // without opening the viewer.
        widgets::RunShowingErrors(nullptr, [&] {
            dm.StartUp();
            loaded = true;
        });
        if (!loaded) return 1;
        return viewer::ShowMessageWindow(dm.Folder(), dm.cds_mens, dm.cds_anexos, *AOptions.ShowId);
    }
    TFmain window(dm, format, SystemClock(), MakeDisplayKeyStates());
    if (!AOptions.Mailbox.isEmpty()) window.SetStartupMailbox(AOptions.Mailbox);
    window.showMaximized();
    return AApplication.exec();
}

}  // namespace korvane::app
