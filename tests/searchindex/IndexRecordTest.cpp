/*
 * Checks ExtractRecord, which turns a parsed message into an IndexRecord for the search index, and
 * PackRecord, which flattens that record into text fields. Most tests read records from the shared
 * fixture messages. RecordOf builds a message from bytes in memory when a case needs a header or
 * body the fixtures lack. The tests fix the thread rules, how people, labels, dates and
 * attachments come out, which parts make up the body, and the cap on its length. They also check
 * that extraction gives the same records when two threads run it at once.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <thread>

#include "mime/IdMessage.h"
#include "searchindex/IndexRecord.h"
#include "tests/searchindex/SearchIndexFixture.h"

namespace korvane::searchindex {
namespace {

using test::FixtureRecord;
using testing::ElementsAre;

// These overloads turn QString values into std::string so gmock matchers and failure output show
// them as text.
std::string S(const QString& AText) { return AText.toStdString(); }

std::vector<std::string> S(const QStringList& AList) {
    std::vector<std::string> result;
    for (const QString& item : AList) result.push_back(item.toStdString());
    return result;
}

// Seconds since the epoch for a UTC time, for comparison with IndexRecord dates.
qint64 Utc(int AYear, int AMonth, int ADay, int AHour, int AMinute, int ASecond) {
    return QDateTime(QDate(AYear, AMonth, ADay), QTime(AHour, AMinute, ASecond), QTimeZone::utc())
        .toSecsSinceEpoch();
}

// Loads the bytes through an in-memory buffer and passes their length as the size, so the record's
// size is that of the given text.
IndexRecord RecordOf(const QByteArray& AMessage, int AId = 1) {
    mime::TIdMessage msg;
    QBuffer buffer;
    buffer.setData(AMessage);
    buffer.open(QIODevice::ReadOnly);
    msg.LoadFromStream(buffer, false);
    return ExtractRecord(msg, AId, AMessage.size());
}

TEST(ExtractRecord, GmailMessageGivesLabelsThreadAddressesAndUtcDate) {
    const IndexRecord r = FixtureRecord(1);
    EXPECT_EQ(r.Id, 1);
    EXPECT_THAT(S(r.Labels), ElementsAre("Inbox", "Important", "Work, Projects", "Opened"));
    EXPECT_EQ(S(r.Thread), "1627000000000001001");
    EXPECT_EQ(S(r.MessageId), "<m1@example.com>");
    // "Mon, 4 Mar 2019 11:15:10 +0100"
    EXPECT_EQ(r.Date, Utc(2019, 3, 4, 10, 15, 10));
    ASSERT_EQ(r.From.size(), 1u);
    EXPECT_EQ(S(r.From[0].Name), "Jo\xC3\xA3o Silva");
    EXPECT_EQ(S(r.From[0].Address), "joao@example.com");
    ASSERT_EQ(r.To.size(), 1u);
    EXPECT_EQ(S(r.To[0].Address), "ana@example.com");
    EXPECT_EQ(S(r.Subject), "Reuni\xC3\xA3o de segunda");
    // The recorded size is the fixture file's size on disk.
    EXPECT_EQ(r.SizeBytes, QFileInfo(test::FixtureMessageFile(1)).size());
    EXPECT_TRUE(r.Attachments.empty());
}

TEST(ExtractRecord, AlternativeBodyKeepsThePlainTextOnly) {
    const IndexRecord r = FixtureRecord(1);
    EXPECT_EQ(S(r.Body),
              "Ol\xC3\xA1 Ana,\n\nA reuni\xC3\xA3o sobre a a\xC3\xA7\xC3\xA3o do contrato fica "
              "para segunda \xC3\xA0s 10h. Traga o cronograma.\n\nAbra\xC3\xA7os,\nJo\xC3\xA3o");
}

TEST(ExtractRecord, HtmlBodyBecomesTextWithoutScriptStyleOrHead) {
    const IndexRecord r = FixtureRecord(3);
    EXPECT_EQ(S(r.Body),
              "Promo\xC3\xA7\xC3\xA3o de ver\xC3\xA3o\nAt\xC3\xA9 50% de desconto em sand\xC3\xA1lias "
              "& chap\xC3\xA9us\ns\xC3\xB3 esta semana\ncell1\ncell2");
    EXPECT_EQ(S(r.Subject), "Promo\xC3\xA7\xC3\xA3o de ver\xC3\xA3o");
    EXPECT_EQ(r.Date, Utc(2020, 7, 15, 12, 0, 0));
}

TEST(ExtractRecord, AttachmentsGiveNamesAndTypesAndRecipientsEveryList) {
    const IndexRecord r = FixtureRecord(4);
    ASSERT_EQ(r.Attachments.size(), 2u);
    EXPECT_EQ(S(r.Attachments[0].Name), "Contrato assinado.pdf");
    EXPECT_EQ(S(r.Attachments[0].ContentType), "application/pdf");
    EXPECT_EQ(S(r.Attachments[1].Name), "notes.docx");
    EXPECT_EQ(S(r.Attachments[1].ContentType),
              "application/vnd.openxmlformats-officedocument.wordprocessingml.document");
    EXPECT_EQ(S(r.Body), "Segue o documento assinado.");
    ASSERT_EQ(r.Cc.size(), 1u);
    EXPECT_EQ(S(r.Cc[0].Name), "Bruno Costa");
    ASSERT_EQ(r.Bcc.size(), 1u);
    EXPECT_EQ(S(r.Bcc[0].Address), "carla@example.net");
    EXPECT_THAT(S(r.Labels), ElementsAre("Relat\xC3\xB3rios", "Starred", "Opened"));
}

TEST(ExtractRecord, UndatedMessageHasNoDate) {
    const IndexRecord r = FixtureRecord(5);
    EXPECT_FALSE(r.Date.has_value());
    EXPECT_THAT(S(r.Labels), ElementsAre("Archived", "Family, Friends", "\xC3\x81rvore", "Opened"));
}

TEST(ExtractRecord, WithoutGmailThreadTheConversationIsTheFirstReference) {
    // Both fixtures give the same thread, so the reply lands in the thread of the message it
    // answers.
    EXPECT_EQ(S(FixtureRecord(8).Thread), "<root8@list.example>");
    const IndexRecord reply = FixtureRecord(9);
    EXPECT_EQ(S(reply.Thread), "<root8@list.example>");
    EXPECT_EQ(S(reply.InReplyTo), "<root8@list.example>");
    EXPECT_THAT(S(reply.References), ElementsAre("<root8@list.example>"));
    EXPECT_TRUE(reply.Labels.isEmpty());
}

TEST(ExtractRecord, ThreadFallsBackToInReplyToThenToTheOwnMessageId) {
    // A comment after the In-Reply-To ID is dropped from the thread value.
    EXPECT_EQ(S(RecordOf("Message-ID: <own@x>\r\nIn-Reply-To: <parent@x> (comment)\r\n\r\nb\r\n")
                    .Thread),
              "<parent@x>");
    EXPECT_EQ(S(RecordOf("Message-ID: <own@x>\r\n\r\nb\r\n").Thread), "<own@x>");
    // With no IDs at all, the thread is empty.
    EXPECT_EQ(S(RecordOf("Subject: none\r\n\r\nb\r\n").Thread), "");
}

TEST(ExtractRecord, ReferencesWithoutSpacesAreSplit) {
    // IDs written back to back and across a folded line still come out one per entry.
    EXPECT_THAT(S(RecordOf("References: <a@x><b@x>\r\n\t<c@x>\r\n\r\nb\r\n").References),
                ElementsAre("<a@x>", "<b@x>", "<c@x>"));
}

TEST(ExtractRecord, MultipartPreambleIsNotBody) {
    const IndexRecord r = RecordOf(
        "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
        "This is a multi-part message in MIME format.\r\n--b\r\nContent-Type: text/plain\r\n\r\n"
        "real text\r\n--b\r\nContent-Type: text/html\r\n\r\n<p>and <i>html</i></p>\r\n--b--\r\n"
        "epilogue\r\n");
    // Outside an alternative, a plain and an HTML part both count.
    EXPECT_EQ(S(r.Body), "real text\n\nand html");
}

TEST(ExtractRecord, SinglePartPlainTextMessageIsBody) {
    EXPECT_EQ(S(RecordOf("Subject: s\r\n\r\nline one\r\nline two\r\n").Body), "line one\nline two");
}

TEST(ExtractRecord, HugeBodyIsCut) {
    QByteArray message = "Subject: big\r\n\r\n";
    const QByteArray line = QByteArray(99, 'x') + "\r\n";
    while (message.size() < kMaxBodyChars + 200000) message += line;
    EXPECT_EQ(RecordOf(message).Body.size(), kMaxBodyChars);
}

TEST(ExtractRecord, ThreadsExtractTheSameRecordsAsOneThread) {
    std::vector<IndexRecord> expected;
    for (const int id : test::FixtureIds()) expected.push_back(FixtureRecord(id));
    std::vector<IndexRecord> results[2];
    // Each thread reuses one message object for every fixture, over three rounds, and keeps only
    // the last round. Loading into a used message must still give the records FixtureRecord gives.
    const auto work = [&](std::vector<IndexRecord>& AOut) {
        mime::TIdMessage msg;
        for (int round = 0; round < 3; ++round) {
            AOut.clear();
            for (const int id : test::FixtureIds()) {
                msg.LoadFromFile(test::FixtureMessageFile(id), false);
                AOut.push_back(ExtractRecord(msg, id, QFileInfo(test::FixtureMessageFile(id)).size()));
            }
        }
    };
    std::thread a(work, std::ref(results[0]));
    std::thread b(work, std::ref(results[1]));
    a.join();
    b.join();
    EXPECT_TRUE(results[0] == expected);
    EXPECT_TRUE(results[1] == expected);
}

TEST(PackRecord, StoresPeopleAsLines) {
    // Fixture 4 has a named sender and a Bcc with only an address. A named person packs as "name
    // <address>" and a bare address as itself; attachment names are joined by line breaks.
    const PackedRecord packed = PackRecord(FixtureRecord(4));
    EXPECT_EQ(packed.From.toStdString(), "Ana Souza <ana@example.com>");
    EXPECT_EQ(packed.Bcc.toStdString(), "carla@example.net");
    EXPECT_EQ(packed.AttachmentNames.toStdString(), "Contrato assinado.pdf\nnotes.docx");
    EXPECT_TRUE(packed.HasAttachment);
    EXPECT_EQ(packed.Body.toStdString(), "Segue o documento assinado.");
}

}  // namespace
}  // namespace korvane::searchindex
