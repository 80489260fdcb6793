/*
 * Checks DecodePipeline, which decodes submitted MessageJobs on worker threads and hands
 * DecodedMessages back through TakeNext. Callers submit only while CanSubmit allows it, poll
 * TakeNext with a timeout, and drain until Busy turns false. Results come back in submission
 * order, and attachments are written below the folder of the TDM that the fixture starts. The last
 * test covers MessageLines, which builds message bytes and reuses spare buffers.
 */
#include "import/DecodePipeline.h"
#include "store/UDM.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <cmath>

#include "import/LocaleFormat.h"
#include "import/MessageLines.h"
#include "mime/IdDateParse.h"

namespace korvane::importer {
namespace {

// A message numbered AId whose subject names it, with ABodyBytes of body and, when asked, one
// base64 attachment.
MessageJob Job(int AId, qsizetype ABodyBytes, bool AAttachment = false) {
    // Each line gets "\r\n" appended, so a 70-byte body line takes 72 bytes; asking for 1000 bytes
    // gives 14 lines, or 1008 bytes.
    MessageLines lines;
    lines.Add("From x");
    lines.Add("Subject: message " + QByteArray::number(AId));
    if (AAttachment) {
        lines.Add("Content-Type: multipart/mixed; boundary=\"b\"");
        lines.Add("");
        lines.Add("--b");
        lines.Add("Content-Type: application/octet-stream");
        lines.Add("Content-Disposition: attachment; filename=\"f.bin\"");
        lines.Add("Content-Transfer-Encoding: base64");
        lines.Add("");
        // The attachment holds the id's digits, so the saved file can be compared with
        // QByteArray::number(id).
        lines.Add(QByteArray::number(AId).toBase64());
        lines.Add("--b--");
    } else {
        lines.Add("");
        for (qsizetype done = 0; done < ABodyBytes; done += 72) lines.Add(QByteArray(70, 'z'));
    }
    return {AId, false, lines.Bytes()};
}

class DecodePipelineTest : public testing::Test {
public:
    // folder is declared before dm, so its path exists when dm is built, and StartUp runs before
    // any pipeline is given dm.Folder().
    DecodePipelineTest() : dm(folder.path()) {
        dm.StartUp();
    }

    QTemporaryDir folder;
    store::TDM dm;
};

// The local zone may be set (a test, a start-up) while decoding threads convert dates with it:
// each date is converted with one zone or the other, never with a half-made one. Under the
// ThreadSanitizer run an unguarded setting is reported as a race.
TEST_F(DecodePipelineTest, ZoneSetWhileThreadsDecodeIsReadWhole) {
    DecodePipeline pipeline(3, dm.Folder());
    std::vector<double> dates;
    int submitted = 0;
    const auto job = [](int AId) {
        MessageLines lines;
        lines.Add("From x");
        lines.Add("Date: Tue, 5 Mar 2024 12:00:00 +0000");
        lines.Add("Subject: " + QByteArray::number(AId));
        lines.Add("");
        return MessageJob{AId, false, lines.Bytes()};
    };
    for (int round = 0; round < 200; ++round) {
        // Even rounds use UTC+1 and odd rounds UTC-2, switched while earlier jobs may still be
        // decoding.
        mime::SetLocalTimeZone(round % 2 == 0 ? QTimeZone(3600) : QTimeZone(-7200));
        while (pipeline.CanSubmit() && submitted < (round + 1) * 10) pipeline.Submit(job(++submitted));
        // A zero timeout only collects results that are already done.
        while (DecodedMessage* result = pipeline.TakeNext(std::chrono::milliseconds(0))) {
            dates.push_back(result->Date);
        }
    }
    while (pipeline.Busy()) {
        if (DecodedMessage* result = pipeline.TakeNext(std::chrono::milliseconds(50))) {
            dates.push_back(result->Date);
        }
    }
    mime::SetLocalTimeZone(QTimeZone());
    // Dates are in days, so 1/24 is one hour: 12:00 +0000 reads as 13:00 under UTC+1 and as 10:00
    // under UTC-2. Any other value would mean a half-set zone.
    const double noon = JoinDateTime(QDate(2024, 3, 5), QTime(12, 0));
    ASSERT_EQ(dates.size(), static_cast<size_t>(submitted));
    for (const double date : dates) {
        EXPECT_TRUE(std::abs(date - (noon + 1.0 / 24)) < 1e-9 ||
                    std::abs(date - (noon - 2.0 / 24)) < 1e-9)
            << date;
    }
}

TEST_F(DecodePipelineTest, ResultsComeInSubmissionOrderWhateverTheirSizes) {
    DecodePipeline pipeline(3, dm.Folder());
    std::vector<DecodedMessage> results;
    const int count = 400;
    for (int id = 1; id <= count; ++id) {
        // Mostly small, now and then one larger than a whole batch, some with an attachment.
        const qsizetype body = id % 97 == 0 ? 2 * kBytesPerBatch : (id * 37) % 3000;
        // Taking results here is what lets CanSubmit turn true again; submitting without taking
        // any would never free room.
        while (!pipeline.CanSubmit()) {
            if (DecodedMessage* result = pipeline.TakeNext(std::chrono::milliseconds(50))) {
                results.push_back(*result);
            }
        }
        pipeline.Submit(Job(id, body, id % 7 == 0));
        while (DecodedMessage* result = pipeline.TakeNext(std::chrono::milliseconds(0))) {
            results.push_back(*result);
        }
    }
    while (pipeline.Busy()) {
        if (DecodedMessage* result = pipeline.TakeNext(std::chrono::milliseconds(50))) {
            results.push_back(*result);
        }
    }
    ASSERT_EQ(results.size(), static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const DecodedMessage& result = results[static_cast<size_t>(i)];
        // Number matches position, so results are not reordered by size, even with three threads.
        ASSERT_EQ(result.Number, i + 1);
        EXPECT_EQ(result.Subject, QStringLiteral("message %1").arg(i + 1));
        EXPECT_FALSE(result.LoadError.has_value());
        EXPECT_EQ(result.SizeBytes, result.Bytes.size()) << "the bytes come back for reuse";
        if ((i + 1) % 7 == 0) {
            EXPECT_EQ(result.Attachments.StoredNames, QStringList{QStringLiteral("f.bin")});
            // The stored name locates the file under dm, and its content must be the decoded id.
            QFile saved(dm.AttachmentFile(i + 1, QStringLiteral("f.bin")));
            ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
            EXPECT_EQ(saved.readAll(), QByteArray::number(i + 1));
        }
    }
}

TEST_F(DecodePipelineTest, JobsInFlightAreBoundedButOneIsAlwaysLetIn) {
    DecodePipeline pipeline(1, dm.Folder());
    EXPECT_FALSE(pipeline.Busy());
    EXPECT_EQ(pipeline.TakeNext(std::chrono::milliseconds(1000)), nullptr)
        << "nothing in flight: no wait";

    // A single job far over the per-thread byte bound is still accepted, so no message is too
    // large to enter.
    pipeline.Submit(Job(1, 4 * kMaxBytesInFlightPerThread));
    EXPECT_FALSE(pipeline.CanSubmit()) << "one job over the byte bound fills the pipeline";
    const DecodedMessage* first = pipeline.TakeNext(std::chrono::seconds(60));
    ASSERT_NE(first, nullptr) << "a lone job is handed on even in a batch not yet full";
    EXPECT_EQ(first->Number, 1);
    EXPECT_TRUE(pipeline.CanSubmit());

    int submitted = 0;
    while (pipeline.CanSubmit()) pipeline.Submit(Job(++submitted, 10));
    EXPECT_EQ(submitted, kMaxJobsInFlightPerThread);
    int taken = 0;
    while (pipeline.Busy()) {
        if (pipeline.TakeNext(std::chrono::milliseconds(50)) != nullptr) ++taken;
    }
    EXPECT_EQ(taken, submitted);
}

TEST_F(DecodePipelineTest, DestroyingWithJobsInFlightFinishesPromptly) {
    // Fails by hanging or by touching freed memory (the sanitizer build) when the workers are
    // not stopped and joined properly.
    {
        DecodePipeline pipeline(2, dm.Folder());
        // Submits 200 jobs with attachments, then takes only the first before the pipeline goes
        // out of scope.
        for (int id = 1; id <= 200; ++id) pipeline.Submit(Job(id, 1000, true));
        const DecodedMessage* first = pipeline.TakeNext(std::chrono::seconds(60));
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->Number, 1);
    }
    // The attachment of the result that was taken is on disk once the pipeline is gone.
    EXPECT_TRUE(QFile::exists(dm.AttachmentFile(1, QStringLiteral("f.bin"))));
}

TEST(MessageLines, BytesHandedOnStayIntactWhileTheLinesGoOn) {
    MessageLines lines;
    lines.Add("first message");
    // Bytes hands out a QByteArray that the later Clear and Add leave unchanged.
    const QByteArray handed = lines.Bytes();
    lines.Clear();
    lines.Add("second");
    EXPECT_EQ(handed, QByteArray("first message\r\n"));
    EXPECT_EQ(lines.Bytes(), QByteArray("second\r\n"));

    // A buffer somebody still holds is refused as a spare: reusing it would overwrite their bytes.
    QByteArray stillHeld = handed;
    // This copy shares its data with stillHeld and handed, so Recycle must not take its storage.
    lines.Recycle(QByteArray(stillHeld));
    const QByteArray secondHanded = lines.Bytes();
    lines.Clear();
    lines.Add("third line, longer than the first message");
    EXPECT_EQ(stillHeld, QByteArray("first message\r\n"));
    EXPECT_EQ(secondHanded, QByteArray("second\r\n"));

    // A buffer nobody else holds is taken back and reused.
    QByteArray spare;
    // The second reserve ensures the capacity is there after "x" is assigned, so the pointer
    // recorded next is the storage that Recycle should reuse.
    spare.reserve(4096);
    spare = "x";
    spare.reserve(4096);
    const char* spareData = spare.constData();
    lines.Recycle(std::move(spare));
    const QByteArray thirdHanded = lines.Bytes();
    lines.Clear();
    lines.Add("fourth");
    // The same data pointer shows the new content was written into the recycled buffer.
    EXPECT_EQ(lines.Bytes().constData(), spareData);
    EXPECT_EQ(lines.Bytes(), QByteArray("fourth\r\n"));
    EXPECT_EQ(thirdHanded, QByteArray("third line, longer than the first message\r\n"));
}

}  // namespace
}  // namespace korvane::importer
