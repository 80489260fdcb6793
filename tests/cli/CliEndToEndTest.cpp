// Runs the korvane-cli executable on a mailbox of real-world-shaped messages and checks what it
// leaves in the program folder against the original files encoded into the mailbox.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {

const QString kData = QStringLiteral(KORVANE_TEST_DATA) + QStringLiteral("/import/realworld/");

struct Result {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

Result RunCli(const QStringList& AArguments) {
    QProcess process;
    process.setProgram(QStringLiteral(KORVANE_CLI_EXECUTABLE));
    process.setArguments(AArguments);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    process.setProcessEnvironment(environment);
    process.start();
    Result result;
    if (!process.waitForFinished(60000)) return result;
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

QByteArray ReadFile(const QString& AName) {
    QFile file(AName);
    if (!file.open(QIODevice::ReadOnly)) return "<missing " + AName.toUtf8() + ">";
    return file.readAll();
}

class KorvaneCliImport : public testing::TestWithParam<const char*> {};

TEST_P(KorvaneCliImport, ImportsEveryMessageAndEveryAttachmentByteForByte) {
    QTemporaryDir scratch;
    const QString dir = scratch.filePath(QStringLiteral("program"));
    const Result import = RunCli({QStringLiteral("--dir"), dir, QStringLiteral("import"),
                                  kData + QStringLiteral("realworld.mbox"), QStringLiteral("--yes"),
                                  QStringLiteral("--threads"), QString::fromLatin1(GetParam())});
    ASSERT_EQ(import.status, 0) << import.err.constData();
    EXPECT_TRUE(import.out.startsWith("Imported 7 messages and 9 attachments (0 errors)"))
        << import.out.constData();

    const QJsonObject manifest =
        QJsonDocument::fromJson(ReadFile(kData + QStringLiteral("manifest.json"))).object();
    const Result list =
        RunCli({QStringLiteral("--dir"), dir, QStringLiteral("list"), QStringLiteral("--json")});
    ASSERT_EQ(list.status, 0) << list.err.constData();
    QJsonParseError error;
    const QJsonDocument rows = QJsonDocument::fromJson(list.out, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << qPrintable(error.errorString());
    const QJsonArray messages = manifest.value(QStringLiteral("messages")).toArray();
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
        const QString saved = QStringLiteral("%1/Attachments/A_%2_%3")
                                  .arg(dir)
                                  .arg(attachment.value(QStringLiteral("id")).toInt())
                                  .arg(attachment.value(QStringLiteral("name")).toString());
        const QByteArray original =
            ReadFile(kData + QStringLiteral("originals/") +
                     attachment.value(QStringLiteral("original")).toString());
        EXPECT_EQ(ReadFile(saved), original) << qPrintable(saved);
    }
}

// Decoded on the reading thread, and on threads of their own.
INSTANTIATE_TEST_SUITE_P(Threads, KorvaneCliImport, testing::Values("0", "4"),
                         [](const testing::TestParamInfo<const char*>& AInfo) {
                             return std::string("Threads") + AInfo.param;
                         });

TEST(KorvaneCli, UsageErrorExitsWithTwo) {
    const Result result = RunCli({QStringLiteral("frobnicate")});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err,
              QByteArray("korvane-cli: unknown command 'frobnicate'\nTry 'korvane-cli --help'.\n"));
}

}  // namespace
