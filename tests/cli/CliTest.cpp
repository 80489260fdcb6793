/*
 * Drives the command-line front end in-process: each call builds a command line with the fixture's
 * program folder as --dir, hands RunCli a Console over two string streams, and returns the exit
 * status with everything printed. The fixture fixes the local time zone to UTC for the test and,
 * on teardown, resets it and clears any interrupt request, so neither carries into the next test.
 * Most tests import the shared real-world mailbox first and then list or show from the folder it
 * filled. Together they pin down the exit statuses: 0 success, 1 failure or stop, 2 usage error, 3
 * an import with failed items.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>

#include "cli/Cli.h"
#include "mime/IdDateParse.h"

namespace korvane::cli {
namespace {

// The same mailbox the end-to-end test imports through the executable.
const QString kRealWorld =
    QStringLiteral(KORVANE_TEST_DATA) + QStringLiteral("/import/realworld/realworld.mbox");

// Runs one command line in-process and keeps what it printed.
struct CliRun {
    // Stays -1 unless RunCli returns.
    int status = -1;
    QString out;
    QString err;
};

class CliTest : public testing::Test {
protected:
    // UTC makes the dates printed by list and show the same on every machine.
    CliTest() { mime::SetLocalTimeZone(QTimeZone::utc()); }
    ~CliTest() override {
        mime::SetLocalTimeZone(QTimeZone());
        ClearInterrupt();
    }

    // Both prepends put --dir first and the folder second, so every command runs against the
    // fixture's folder.
    CliRun Cli(QStringList AArguments) {
        CliRun run;
        QTextStream out(&run.out);
        QTextStream err(&run.err);
        Console console{out, err};
        AArguments.prepend(dir);
        AArguments.prepend(QStringLiteral("--dir"));
        run.status = RunCli(AArguments, console);
        // QTextStream buffers its writes, so the strings are only complete after the flush.
        out.flush();
        err.flush();
        return run;
    }

    // Always the same path; Truncate makes each call replace the previous mailbox.
    QString WriteMailbox(const QByteArray& ABytes) {
        const QString path = scratch.filePath(QStringLiteral("in.mbox"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(ABytes);
        return path;
    }

    QTemporaryDir scratch;
    // Not created here: a list before any import fails because this folder is missing.
    QString dir = scratch.filePath(QStringLiteral("program"));
};

TEST_F(CliTest, ImportWithFailedMessagesExitsThree) {
    // A folder in the way of message file 2.
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/Messages/M_2.txt")));
    // Two messages: the first saves, the second cannot, as a folder holds its file name.
    const CliRun import = Cli({QStringLiteral("import"),
                               WriteMailbox("From a\nSubject: one\n\nFrom b\nSubject: two\n\n")});
    // Status 3 means the import finished with failures, as the help text checked below says.
    EXPECT_EQ(import.status, 3) << qPrintable(import.err);
    EXPECT_TRUE(import.out.startsWith(
        QStringLiteral("Imported 1 messages and 0 attachments (1 errors) from ")))
        << qPrintable(import.out);
    EXPECT_TRUE(import.err.contains(QStringLiteral("Erro3: Cannot write file \"")))
        << qPrintable(import.err);
    EXPECT_TRUE(Cli({QStringLiteral("import"), QStringLiteral("--help")})
                    .out.contains(QStringLiteral("3 it\nfinished but some messages or attachments "
                                                 "failed")));
}

TEST_F(CliTest, ImportListsEveryMessageAndSummarises) {
    const CliRun import = Cli({QStringLiteral("import"), kRealWorld});
    ASSERT_EQ(import.status, 0) << qPrintable(import.err);
    EXPECT_TRUE(import.out.startsWith(
        QStringLiteral("Imported 7 messages and 9 attachments (0 errors) from ")))
        << qPrintable(import.out);
    // Not a terminal: the panel texts, the last ones before the closing report.
    EXPECT_TRUE(import.err.contains(QStringLiteral("Messages: 8  Attachs: 5  Full size 78 Kb")))
        << qPrintable(import.err);
    // The progress text ends with the percentage line and then Finished.
    EXPECT_TRUE(import.err.endsWith(QStringLiteral("% Processed\nFinished...\n")))
        << qPrintable(import.err);

    const CliRun list = Cli({QStringLiteral("list")});
    ASSERT_EQ(list.status, 0);
    const QStringList lines = list.out.split(u'\n', Qt::SkipEmptyParts);
    // One header line and seven messages.
    ASSERT_EQ(lines.size(), 8) << qPrintable(list.out);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("ID  Date")));
    EXPECT_TRUE(lines[3].contains(QStringLiteral(u"Fatura de março")));
    // The message without a date is rendered in the locale's short date format, so three spellings
    // of that date are accepted.
    EXPECT_TRUE(lines[6].contains(QStringLiteral("30 Dec 1899")) ||
                lines[6].contains(QStringLiteral("12/30/99")) ||
                lines[6].contains(QStringLiteral("1899")))
        << "the message without a date";
}

TEST_F(CliTest, ListJsonParsesBackWithOneObjectPerRow) {
    ASSERT_EQ(Cli({QStringLiteral("import"), kRealWorld}).status, 0);
    const CliRun list = Cli({QStringLiteral("list"), QStringLiteral("--json"),
                             QStringLiteral("--filter"), QStringLiteral("anexo = 1")});
    ASSERT_EQ(list.status, 0) << qPrintable(list.err);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(list.out.toUtf8(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << qPrintable(error.errorString());
    ASSERT_TRUE(document.isArray());
    const QJsonArray rows = document.array();
    ASSERT_EQ(rows.size(), 5);
    const QJsonObject first = rows[0].toObject();
    EXPECT_EQ(first.value(QStringLiteral("ID")).toInt(), 4);
    EXPECT_EQ(first.value(QStringLiteral("assunto")).toString(),
              QStringLiteral(u"Fatura de março"));
    EXPECT_EQ(first.value(QStringLiteral("From")).toString(), QStringLiteral("ana@example.com"));
    EXPECT_EQ(first.value(QStringLiteral("anexo")).toInt(), 1);
    // The size comes through as the stored text, not as a number.
    EXPECT_EQ(first.value(QStringLiteral("tamanho")).toString(), QStringLiteral("5"));
}

TEST_F(CliTest, ShowPrintsTheFieldsTheBodyAndTheAttachments) {
    ASSERT_EQ(Cli({QStringLiteral("import"), kRealWorld}).status, 0);
    const CliRun show = Cli({QStringLiteral("show"), QStringLiteral("4")});
    ASSERT_EQ(show.status, 0) << qPrintable(show.err);
    EXPECT_TRUE(show.out.startsWith(QStringLiteral("ID:         4\nFrom:       ana@example.com\n")))
        << qPrintable(show.out);
    EXPECT_TRUE(show.out.contains(QStringLiteral(u"Subject:    Fatura de março\n")));
    EXPECT_TRUE(show.out.contains(QStringLiteral("File size:  5 Kb\n")));
    EXPECT_TRUE(show.out.contains(QStringLiteral("Attachments:\n  invoice-2024-03.pdf  (")));
    EXPECT_TRUE(show.out.contains(QStringLiteral("  report.csv  (")));
    // The plain text part is shown, and the HTML part of the same message is left out.
    EXPECT_TRUE(show.out.contains(QStringLiteral("\nSegue a fatura.\n"))) << "the plain text part";
    EXPECT_FALSE(show.out.contains(QStringLiteral("<div"))) << "not the HTML part";

    const CliRun missing = Cli({QStringLiteral("show"), QStringLiteral("99")});
    // An unknown ID is a failure with status 1, not a usage error.
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, QStringLiteral("korvane-cli: no message with ID 99\n"));
}

TEST_F(CliTest, ImportIntoAFolderWithMessagesNeedsYes) {
    ASSERT_EQ(Cli({QStringLiteral("import"), kRealWorld}).status, 0);
    const CliRun again = Cli({QStringLiteral("import"), WriteMailbox("From a\nSubject: new\n")});
    // Refused with status 1 and nothing on standard output; the seven messages already imported
    // stay.
    EXPECT_EQ(again.status, 1);
    EXPECT_TRUE(again.err.contains(QStringLiteral("run again with --yes")));
    EXPECT_TRUE(again.out.isEmpty());
    EXPECT_EQ(
        Cli({QStringLiteral("list"), QStringLiteral("--json")}).out.count(QStringLiteral("\"ID\"")),
        7);

    const CliRun replaced = Cli({QStringLiteral("import"), WriteMailbox("From a\nSubject: new\n"),
                                 QStringLiteral("--yes")});
    // With --yes the import replaces the table, leaving only the new message.
    EXPECT_EQ(replaced.status, 0) << qPrintable(replaced.err);
    EXPECT_EQ(
        Cli({QStringLiteral("list"), QStringLiteral("--json")}).out.count(QStringLiteral("\"ID\"")),
        1);
}

TEST_F(CliTest, InterruptStopsTheImportAndKeepsWhatWasRead) {
    // The interrupt is requested before the run starts; the import still reads one message, stops
    // with status 1, and saves the tables.
    RequestInterrupt();
    const CliRun import = Cli({QStringLiteral("import"), kRealWorld});
    EXPECT_EQ(import.status, 1);
    EXPECT_TRUE(import.out.startsWith(QStringLiteral("Stopped after importing 1 messages")))
        << qPrintable(import.out);
    EXPECT_TRUE(import.err.contains(QStringLiteral("Stopping:")));
    EXPECT_TRUE(import.err.contains(QStringLiteral("Finished...")));
    const CliRun list = Cli({QStringLiteral("list"), QStringLiteral("--json")});
    EXPECT_EQ(list.out.count(QStringLiteral("\"ID\"")), 1) << "the tables were saved";
}

TEST_F(CliTest, FailuresHaveTheirExitStatus) {
    const CliRun usage = Cli({QStringLiteral("import")});
    // A missing mailbox argument is a usage error, status 2.
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.err, QStringLiteral("korvane-cli: import needs exactly one MAILBOX\n"
                                        "Try 'korvane-cli --help'.\n"));
    const CliRun missing =
        Cli({QStringLiteral("import"), scratch.filePath(QStringLiteral("none.mbox"))});
    // A mailbox file that does not exist is status 1.
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.err.startsWith(QStringLiteral("korvane-cli: no mailbox file ")));
    const CliRun noFolder = Cli({QStringLiteral("list")});
    EXPECT_EQ(noFolder.status, 1) << "the folder does not exist yet";
    ASSERT_EQ(Cli({QStringLiteral("import"), kRealWorld}).status, 0);
    const CliRun badFilter =
        Cli({QStringLiteral("list"), QStringLiteral("--filter"), QStringLiteral("ID =")});
    // A filter that cannot be parsed counts as a usage error, status 2.
    EXPECT_EQ(badFilter.status, 2);
    EXPECT_TRUE(badFilter.err.startsWith(QStringLiteral("korvane-cli: ")));
    const CliRun help = Cli({QStringLiteral("show"), QStringLiteral("--help")});
    // Asking for help is a success, status 0.
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: korvane-cli [--dir DIR] show ID")));
}

TEST_F(CliTest, ControlCharactersFromMessagesNeverReachTheTerminal) {
    // The subject's Q-encoding carries an escape and a bell character, and the body holds a raw
    // escape.
    ASSERT_EQ(
        Cli({QStringLiteral("import"),
             WriteMailbox("From a\nFrom: x@example.com\nSubject: =?UTF-8?Q?evil=1B]0;title=07?=\n\n"
                          "body =\x1b[2J clear\n")})
            .status,
        0);
    const CliRun list = Cli({QStringLiteral("list")});
    EXPECT_FALSE(list.out.contains(QChar(0x1b)));
    // In the listed subject the escape comes out as a space.
    EXPECT_TRUE(list.out.contains(QStringLiteral("evil ]0;title")));
    const CliRun show = Cli({QStringLiteral("show"), QStringLiteral("2")});
    EXPECT_FALSE(show.out.contains(QChar(0x1b)));
    // In the shown body the raw escape comes out as a question mark.
    EXPECT_TRUE(show.out.contains(QStringLiteral("body =?[2J clear")));
}

}  // namespace
}  // namespace korvane::cli
