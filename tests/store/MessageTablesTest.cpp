// The message table and the attachment table: their fields, accessors and the uses the program
// makes of them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "store/MessageTables.h"
#include "tests/store/StoreTestSupport.h"

namespace korvane::store {
namespace {

using test::TestLocale;
using test::WalkIntegers;
using testing::ElementsAre;

// Each field is listed with its name, type and size in the order the table declares it, and
// integer fields carry size 0. A new table is already active and holds no rows, so the tests below
// append without calling Open first. The 255 on assunto is the cut that the 300-character subject
// test relies on.
TEST(MessageTables, HaveTheirFieldsInOrder) {
    CdsMens mens;
    CdsAnexos anexos;
    EXPECT_EQ(mens.Name(), QStringLiteral("cds_mens"));
    EXPECT_EQ(anexos.Name(), QStringLiteral("cds_anexos"));
    EXPECT_EQ(mens.FieldDefs(), (std::vector<FieldDef>{
                                    {QStringLiteral("ID"), FieldType::Integer, 0},
                                    {QStringLiteral("From"), FieldType::WideText, 255},
                                    {QStringLiteral("dataenvio"), FieldType::AnsiText, 50},
                                    {QStringLiteral("assunto"), FieldType::WideText, 255},
                                    {QStringLiteral("para"), FieldType::WideText, 255},
                                    {QStringLiteral("tamanho"), FieldType::AnsiText, 20},
                                    {QStringLiteral("anexo"), FieldType::Integer, 0},
                                }));
    EXPECT_EQ(anexos.FieldDefs(), (std::vector<FieldDef>{
                                      {QStringLiteral("ID"), FieldType::Integer, 0},
                                      {QStringLiteral("arquivo"), FieldType::WideText, 255},
                                  }));
    EXPECT_TRUE(mens.Active());
    EXPECT_EQ(mens.TotalRowCount(), 0);
}

TEST(MessageTables, AccessorsWriteAndReadTheirOwnFields) {
    // The table is built with the test locale: ',' for thousands, '.' for decimals and dd/MM/yyyy
    // dates. The date and the "1,205" size below are stored in text fields and must read back
    // unchanged, not parsed as numbers.
    CdsMens mens(TestLocale());
    mens.Append();
    mens.cds_mensID.SetAsInteger(12);
    mens.cds_mensFrom.SetAsString(QStringLiteral("ana@example.com"));
    mens.cds_mensdataenvio.SetAsString(QStringLiteral("01/02/2020 10:00:00"));
    mens.cds_mensassunto.SetAsString(QString::fromUtf16(u"Relatório"));
    mens.cds_menspara.SetAsString(QStringLiteral("Bo <bo@x.org>, cy@x.org"));
    mens.cds_menstamanho.SetAsString(QStringLiteral("1,205"));
    mens.cds_mensanexo.SetAsInteger(1);
    mens.Post();
    mens.First();
    // A value is read either by field name or through the field member; both reach the same
    // column, so the test uses both ways.
    EXPECT_EQ(mens.AsInteger(u"ID"), 12);
    EXPECT_EQ(mens.cds_mensFrom.AsString(), QStringLiteral("ana@example.com"));
    EXPECT_EQ(mens.AsString(u"dataenvio"), QStringLiteral("01/02/2020 10:00:00"));
    EXPECT_EQ(mens.cds_mensassunto.AsString(), QString::fromUtf16(u"Relatório"));
    EXPECT_EQ(mens.AsString(u"para"), QStringLiteral("Bo <bo@x.org>, cy@x.org"));
    EXPECT_EQ(mens.AsString(u"tamanho"), QStringLiteral("1,205"));
    EXPECT_EQ(mens.cds_mensanexo.AsInteger(), 1);
    // An integer field also reads as its decimal text, so 12 reads as "12".
    EXPECT_EQ(mens.cds_mensID.AsString(), QStringLiteral("12"));

    CdsAnexos anexos;
    anexos.Append();
    anexos.cds_anexosID.SetAsInteger(12);
    anexos.cds_anexosarquivo.SetAsString(QStringLiteral("a.pdf"));
    anexos.Post();
    EXPECT_EQ(anexos.cds_anexosID.AsInteger(), 12);
    EXPECT_EQ(anexos.cds_anexosarquivo.AsString(), QStringLiteral("a.pdf"));
}

// A 300-character subject is stored in assunto, whose size is 255. Only the first 255 characters
// come back and the rest are dropped without an error.
TEST(MessageTables, SubjectOf300CharactersKeepsTheFirst255) {
    CdsMens mens;
    QString subject;
    // i % 26 cycles through a..z, so the cut is easy to check: the last kept character is index
    // 254, and 254 % 26 is 20, which gives 'u'.
    for (int i = 0; i < 300; ++i) subject += QChar(u'a' + i % 26);
    mens.Append();
    mens.cds_mensassunto.SetAsString(subject);
    mens.Post();
    EXPECT_EQ(mens.cds_mensassunto.AsString(), subject.left(255));
}

TEST(MessageTables, AttachmentNameOutsideTheAnsiCodePageIsKept) {
    CdsAnexos anexos;
    // Cyrillic, CJK and a character outside the Basic Multilingual Plane, which is a surrogate
    // pair in UTF-16. All of them must survive in a WideText field.
    const QString name = QString::fromUtf16(u"Отчёт 報告 \U0001F4CE.pdf");
    anexos.Append();
    anexos.cds_anexosarquivo.SetAsString(name);
    anexos.Post();
    EXPECT_EQ(anexos.cds_anexosarquivo.AsString(), name);
}

TEST(MessageTables, FilterByIdCountsThatMessagesAttachments) {
    CdsAnexos anexos;
    // Six rows, three of them with ID 7 and placed apart, so the filter has to skip rows both
    // between and around the matches.
    for (int id : {5, 7, 7, 8, 7, 17}) {
        anexos.Append();
        anexos.cds_anexosID.SetAsInteger(id);
        anexos.cds_anexosarquivo.SetAsString(QStringLiteral("f%1").arg(id));
        anexos.Post();
    }
    anexos.SetFilter(QStringLiteral("ID = 7"));
    anexos.SetFiltered(true);
    anexos.First();
    // RecordCount counts only the rows the filter lets through: 3 of the 6.
    EXPECT_EQ(anexos.RecordCount(), 3);
    EXPECT_THAT(WalkIntegers(anexos, QStringLiteral("ID")), ElementsAre(7, 7, 7));
}

// The attachment step of an import: per attachment, reopen, append, post, filter by the message.
TEST(MessageTables, ReopeningBetweenAttachmentsKeepsEveryRow) {
    // Close and Open must keep the rows posted earlier, and each Append goes in while the previous
    // message's filter is still on.
    CdsAnexos anexos;
    for (int message : {3, 3, 4}) {
        anexos.Close();
        anexos.Open();
        anexos.First();
        anexos.Append();
        anexos.cds_anexosID.SetAsInteger(message);
        anexos.cds_anexosarquivo.SetAsString(QStringLiteral("x"));
        anexos.Post();
        anexos.SetFilter(QStringLiteral("ID = %1").arg(message));
        anexos.SetFiltered(true);
        anexos.First();
    }
    // TotalRowCount ignores the filter and sees all 3 rows. RecordCount applies the last filter,
    // "ID = 4", and sees 1 row, which First left as the current row.
    EXPECT_EQ(anexos.TotalRowCount(), 3);
    EXPECT_EQ(anexos.RecordCount(), 1);
    EXPECT_EQ(anexos.cds_anexosID.AsInteger(), 4);
}

TEST(MessageTables, BothTablesRoundTripThroughTheirFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CdsMens mens;
    mens.Append();
    mens.cds_mensID.SetAsInteger(2);
    mens.cds_mensassunto.SetAsString(QString::fromUtf16(u"Ação"));
    mens.cds_mensdataenvio.SetAsString(QString::fromUtf16(u"30/12/1899"));
    mens.Post();
    CdsAnexos anexos;
    anexos.Append();
    anexos.cds_anexosID.SetAsInteger(2);
    anexos.cds_anexosarquivo.SetAsString(QString::fromUtf16(u"Отчёт.pdf"));
    anexos.Post();
    // The tables are saved under the named file constants and loaded back under the literal names,
    // so those constants must stay "cds_mens.cds" and "cds_anexos.cds".
    mens.SaveToFile(dir.filePath(QString::fromLatin1(kCdsMensFileName)));
    anexos.SaveToFile(dir.filePath(QString::fromLatin1(kCdsAnexosFileName)));

    CdsMens mens2;
    CdsAnexos anexos2;
    mens2.LoadFromFile(dir.filePath(QStringLiteral("cds_mens.cds")));
    anexos2.LoadFromFile(dir.filePath(QStringLiteral("cds_anexos.cds")));
    // No First call is needed here: after LoadFromFile the cursor is already on the first row.
    EXPECT_EQ(mens2.cds_mensassunto.AsString(), QString::fromUtf16(u"Ação"));
    EXPECT_EQ(mens2.cds_mensdataenvio.AsString(), QStringLiteral("30/12/1899"));
    EXPECT_EQ(anexos2.cds_anexosarquivo.AsString(), QString::fromUtf16(u"Отчёт.pdf"));
}

}  // namespace
}  // namespace korvane::store
