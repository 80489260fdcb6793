// Runs the korvane-cli executable on a mailbox holding one message of each shape of real mail that
// the decoder once got wrong, and checks the rows it lists, their attachment flags and the bytes of
// every attachment file against the original files encoded into the messages.
#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/CliProcess.h"

namespace {

const QString kData = QStringLiteral(KORVANE_TEST_DATA) + QStringLiteral("/cli/realmail/");

using korvane::test_support::ProcessResult;

ProcessResult RunCli(const QStringList& AArguments) {
    return korvane::test_support::RunProgram(QStringLiteral(KORVANE_CLI_EXECUTABLE), AArguments);
}

QByteArray ReadFile(const QString& AName) { return korvane::test_support::ReadFileOrMarker(AName); }

std::string S(const QString& AText) { return AText.toStdString(); }

// One listed row, in mailbox order. Texts are UTF-8.
struct Row {
    const char* subject;
    const char* from;  // the sender's address
    const char* to;    // every To recipient in text form
    int anexo;
    // Stored name of each attachment (after "A_<ID>_") and the original file it must equal.
    std::vector<std::pair<const char*, const char*>> attachments;
};

const Row kRows[] = {
    // Raw UTF-8 addresses read as UTF-8, and a local part beyond ASCII is not quoted.
    {"Gr\xC3\xBC\xC3\x9F"
     "e aus K\xC3\xB6ln",
     "jd\xC3\xB6"
     "e@m\xC3\xA4"
     "chine.example",
     "\"Zo\xC3\xAB N\xC3\xBA\xC3\xB1"
     "ez\" <zo\xC3\xAB@ex\xC3\xA4mple.org>, plain@example.org",
     0,
     {}},
    // An x-uuencode part is decoded and named by its begin line.
    {"Mapa do escritorio",
     "karina@example.com",
     "Leo Batista <leo@example.org>",
     1,
     {{"mapa.png", "dot.png"}}},
    // A base64 body right after the part's header fields, without an empty line.
    {"Foto do recibo",
     "edu@example.com",
     "Fernanda Costa <fernanda@example.org>",
     1,
     {{"recibo.png", "dot.png"}}},
    // A base64 body cut one character into its last group: no byte of garbage at the end.
    {"Scan 0042",
     "clara@example.com",
     "scanner-archive@example.org",
     1,
     {{"scan.png", "scan.png"}}},
    // A subject in an encoded word whose padding was left short.
    {"Fatura de mar\xC3\xA7o", "joana@example.com", "contas@example.org", 0, {}},
    // An unknown transfer encoding on a text message: its body, not an attachment.
    {"Horario de sexta", "igor@example.com", "Julia Rocha <julia@example.org>", 0, {}},
    // Parts without a Content-Type are text; only the one that names a file is an attachment.
    {"Notas da reuniao",
     "gustavo@example.com",
     "Helena Dias <helena@example.org>",
     1,
     {{"notas.txt", "notas.txt"}}},
    // An unquoted boundary holding "=" splits the multipart, so its picture is saved.
    {"Novidades da semana",
     "news@shop.example.com",
     "cliente@example.org",
     1,
     {{"logo.png", "logo.png"}}},
    // Two bare addresses in one field are two addresses; a word after one is its name.
    {"Minutes of the meeting", "ana@example.com", "bob@example.org, carla@example.net", 0, {}},
};

class RealMailImport : public testing::TestWithParam<const char*> {};

TEST_P(RealMailImport, ListsTheRowsAndSavesTheAttachmentsAsSent) {
    QTemporaryDir scratch;
    const QString dir = scratch.filePath(QStringLiteral("program"));
    const ProcessResult import =
        RunCli({QStringLiteral("--dir"), dir, QStringLiteral("import"),
                kData + QStringLiteral("realmail.mbox"), QStringLiteral("--yes"),
                QStringLiteral("--threads"), QString::fromLatin1(GetParam())});
    ASSERT_EQ(import.status, 0) << import.err.constData();
    EXPECT_TRUE(import.out.startsWith("Imported 9 messages and 5 attachments (0 errors)"))
        << import.out.constData();

    const ProcessResult list =
        RunCli({QStringLiteral("--dir"), dir, QStringLiteral("list"), QStringLiteral("--json")});
    ASSERT_EQ(list.status, 0) << list.err.constData();
    QJsonParseError error;
    const QJsonArray rows = QJsonDocument::fromJson(list.out, &error).array();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << S(error.errorString());
    ASSERT_EQ(rows.size(), static_cast<qsizetype>(std::size(kRows)));

    QStringList expectedFiles;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row& expected = kRows[i];
        const QJsonObject row = rows[i].toObject();
        SCOPED_TRACE(expected.subject);
        EXPECT_EQ(S(row.value(QStringLiteral("assunto")).toString()), expected.subject);
        EXPECT_EQ(S(row.value(QStringLiteral("From")).toString()), expected.from);
        EXPECT_EQ(S(row.value(QStringLiteral("para")).toString()), expected.to);
        EXPECT_EQ(row.value(QStringLiteral("anexo")).toInt(), expected.anexo);
        const int id = row.value(QStringLiteral("ID")).toInt();
        for (const auto& [stored, original] : expected.attachments) {
            const QString name = QStringLiteral("A_%1_%2").arg(id).arg(QString::fromUtf8(stored));
            expectedFiles.append(name);
            EXPECT_EQ(ReadFile(dir + QStringLiteral("/Attachments/") + name),
                      ReadFile(kData + QStringLiteral("originals/") + QString::fromUtf8(original)))
                << S(name);
        }
    }
    // No other file: a text body saved as a nameless attachment would show up here.
    QStringList files = QDir(dir + QStringLiteral("/Attachments")).entryList(QDir::Files);
    files.sort();
    expectedFiles.sort();
    EXPECT_EQ(files, expectedFiles);
}

// Decoded on the reading thread, and on threads of their own.
INSTANTIATE_TEST_SUITE_P(Threads, RealMailImport, testing::Values("0", "4"),
                         [](const testing::TestParamInfo<const char*>& AInfo) {
                             return std::string("Threads") + AInfo.param;
                         });

}  // namespace
