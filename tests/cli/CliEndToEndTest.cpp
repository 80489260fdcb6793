// Runs the korvane-cli executable on a mailbox of real-world-shaped messages and checks what it
// leaves in the program folder against the original files encoded into the mailbox.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "tests/support/CliProcess.h"

namespace {

// Ends with a delimiter so file names can be appended directly.
const QString kData = QStringLiteral(KORVANE_TEST_DATA) + QStringLiteral("/import/realworld/");

using korvane::test_support::ProcessResult;

// Runs the built executable as a separate process and returns its exit status and output.
ProcessResult RunCli(const QStringList& AArguments) {
    return korvane::test_support::RunProgram(QStringLiteral(KORVANE_CLI_EXECUTABLE), AArguments);
}

QByteArray ReadFile(const QString& AName) { return korvane::test_support::ReadFileOrMarker(AName); }

class KorvaneCliImport : public testing::TestWithParam<const char*> {};

// The mailbox was built from the files in originals/, and manifest.json lists what each message
// and attachment should become.
TEST_P(KorvaneCliImport, ImportsEveryMessageAndEveryAttachmentByteForByte) {
    QTemporaryDir scratch;
    // This subfolder does not exist before the import.
    const QString dir = scratch.filePath(QStringLiteral("program"));
    // --yes skips the confirmation and --threads takes the test parameter.
    const ProcessResult import =
        RunCli({QStringLiteral("--dir"), dir, QStringLiteral("import"),
                kData + QStringLiteral("realworld.mbox"), QStringLiteral("--yes"),
                QStringLiteral("--threads"), QString::fromLatin1(GetParam())});
    ASSERT_EQ(import.status, 0) << import.err.constData();
    // Seven messages and nine attachments in the mailbox, with no failures.
    EXPECT_TRUE(import.out.startsWith("Imported 7 messages and 9 attachments (0 errors)"))
        << import.out.constData();

    const QJsonObject manifest =
        QJsonDocument::fromJson(ReadFile(kData + QStringLiteral("manifest.json"))).object();
    const ProcessResult list =
        RunCli({QStringLiteral("--dir"), dir, QStringLiteral("list"), QStringLiteral("--json")});
    ASSERT_EQ(list.status, 0) << list.err.constData();
    QJsonParseError error;
    const QJsonDocument rows = QJsonDocument::fromJson(list.out, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << qPrintable(error.errorString());
    const QJsonArray messages = manifest.value(QStringLiteral("messages")).toArray();
    // One JSON row per manifest message, compared in the same order by ID and subject.
    ASSERT_EQ(rows.array().size(), messages.size());
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const QJsonObject expected = messages[i].toObject();
        const QJsonObject row = rows.array()[i].toObject();
        EXPECT_EQ(row.value(QStringLiteral("ID")).toInt(),
                  expected.value(QStringLiteral("id")).toInt());
        EXPECT_EQ(row.value(QStringLiteral("assunto")).toString(),
                  expected.value(QStringLiteral("subject")).toString());
    }

    const QJsonArray attachments = manifest.value(QStringLiteral("attachments")).toArray();
    ASSERT_EQ(attachments.size(), 9);
    for (const QJsonValue& value : attachments) {
        const QJsonObject attachment = value.toObject();
        // Builds the saved path from the manifest's ID and name, in the A_ID_name form the program
        // folder uses.
        const QString saved = QStringLiteral("%1/Attachments/A_%2_%3")
                                  .arg(dir)
                                  .arg(attachment.value(QStringLiteral("id")).toInt())
                                  .arg(attachment.value(QStringLiteral("name")).toString());
        const QByteArray original =
            ReadFile(kData + QStringLiteral("originals/") +
                     attachment.value(QStringLiteral("original")).toString());
        // The saved attachment must equal the original file byte for byte.
        EXPECT_EQ(ReadFile(saved), original) << qPrintable(saved);
    }
}

// Decoded on the reading thread, and on threads of their own.
INSTANTIATE_TEST_SUITE_P(Threads, KorvaneCliImport, testing::Values("0", "4"),
                         [](const testing::TestParamInfo<const char*>& AInfo) {
                             // Gives each run its own test name, such as Threads4.
                             return std::string("Threads") + AInfo.param;
                         });

// An unknown command is a usage error: exit status 2 and this exact two-line message on standard
// error.
TEST(KorvaneCli, UsageErrorExitsWithTwo) {
    const ProcessResult result = RunCli({QStringLiteral("frobnicate")});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err,
              QByteArray("korvane-cli: unknown command 'frobnicate'\nTry 'korvane-cli --help'.\n"));
}

}  // namespace
