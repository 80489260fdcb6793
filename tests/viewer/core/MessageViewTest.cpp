// What the viewer shows for a stored message, computed without a window.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string_view>

#include "mime/IdMessage.h"
#include "store/MessageTables.h"
#include "store/ProgramFolder.h"
#include "viewer/MessageView.h"

// Declared at global scope so that gtest finds it by argument lookup for QString and prints values
// as text in failure messages.
inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << AText.toStdString(); }

namespace korvane::viewer {

// Prints a row as key, space, value, so a failed comparison of field lists can be read.
void PrintTo(const FieldRow& ARow, std::ostream* AOut) {
    *AOut << ARow.Key.toStdString() << " " << ARow.Value.toStdString();
}

namespace {

QString Fixture(const char* AName) {
    return QStringLiteral(KORVANE_TEST_DATA "/viewer/") + QString::fromLatin1(AName);
}

// Unlike the window test's version, this records a test failure naming the file when it cannot be
// opened, then returns whatever was read.
QByteArray ReadAll(const QString& AFileName) {
    QFile file(AFileName);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << AFileName.toStdString();
    return file.readAll();
}

// A program folder in a temporary folder, with its working folders.
class ProgramFolderFixture {
public:
    // Dir is declared before Folder, so it is constructed first and its path exists when Folder is
    // built from it.
    ProgramFolderFixture() : Folder(Dir.path()) { store::CreateWorkingFolders(Folder); }

    // Stores fixture AName as message AId.
    void StoreMessage(qint32 AId, const char* AName) const {
        // The copy fails if the target exists, which records a test failure.
        EXPECT_TRUE(QFile::copy(Fixture(AName), Folder.MessageFile(AId)));
    }

    QTemporaryDir Dir;
    store::ProgramFolder Folder;
};

// The subject has a non-ASCII letter, and the size "12" shows as "12 Kb".
MessageRow SampleRow(qint32 AId) {
    return {AId,
            QStringLiteral("ana@example.com"),
            QStringLiteral("05/03/2024 10:00:00"),
            QStringLiteral(u"Fatura de março"),
            QStringLiteral("bruno@example.com"),
            QStringLiteral("12")};
}

// Skips the two byte-order-mark bytes and reads the rest as UTF-16 units in the machine's own byte
// order; for example, 10 bytes give 4 units. An odd trailing byte is dropped.
QString Utf16Text(const QByteArray& ABytes) {
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(ABytes.constData() + 2),
                              (ABytes.size() - 2) / 2);
}

TEST(FixedFieldRows, AreTheSixRowsOfTheMessageRowInOrder) {
    const std::vector<FieldRow> expected = {
        {QStringLiteral("ID:"), QStringLiteral("7")},
        {QStringLiteral("From:"), QStringLiteral("ana@example.com")},
        {QStringLiteral("Date:"), QStringLiteral("05/03/2024 10:00:00")},
        {QStringLiteral("Subject:"), QStringLiteral(u"Fatura de março")},
        {QStringLiteral("TO:"), QStringLiteral("bruno@example.com")},
        {QStringLiteral("File size:"), QStringLiteral("12 Kb")},
    };
    EXPECT_EQ(FixedFieldRows(SampleRow(7)), expected);
}

// The CC and BCC rows come after the six fixed rows, and every address, the last one included, is
// followed by "; ".
TEST(MessageView, CcAndBccRowsListTheAddressesEachFollowedBySemicolonSpace) {
    ProgramFolderFixture program;
    program.StoreMessage(3, "cc-bcc.eml");
    MessageView view(program.Folder, SampleRow(3));
    view.Load();
    const std::vector<FieldRow> rows = view.FieldRows();
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[6], (FieldRow{QStringLiteral("CC:"),
                                 QStringLiteral("carla@example.com; dan@example.com; ")}))
        << "display names are not shown";
    EXPECT_EQ(rows[7], (FieldRow{QStringLiteral("BCC:"), QStringLiteral("eva@example.com; ")}));
}

TEST(MessageView, NoCcOrBccRowWhenTheListsAreEmpty) {
    ProgramFolderFixture program;
    program.StoreMessage(3, "single-plain.eml");
    MessageView view(program.Folder, SampleRow(3));
    view.Load();
    EXPECT_EQ(view.FieldRows(), FixedFieldRows(SampleRow(3)));
}

// The view's error text here has no full stop. The failed load leaves the view unloaded, with only
// the fixed rows, no body kind and no header lines.
TEST(MessageView, MissingMessageFileRaisesTheLoaderErrorAndLeavesOnlyTheFixedRows) {
    ProgramFolderFixture program;
    MessageView view(program.Folder, SampleRow(9));
    const QString expected =
        QStringLiteral("Cannot load message from file ") + program.Folder.MessageFile(9);
    EXPECT_THAT([&] { view.Load(); }, testing::ThrowsMessage<mime::EIdMessageCannotLoad>(
                                          testing::StrEq(expected.toStdString())));
    EXPECT_FALSE(view.Loaded());
    EXPECT_EQ(view.FieldRows(), FixedFieldRows(SampleRow(9)));
    EXPECT_EQ(view.Kind(), BodyKind::None);
    EXPECT_TRUE(view.HeaderLines().isEmpty());
}

// Which body is shown and from which file.
struct BodyCase {
    const char* name;
    const char* fixture;
    BodyKind kind;
    const char* file;          // body file name, "" for none
    const char16_t* contains;  // in the body file's text
    // nullptr skips the check.
    const char16_t* notContains;
};
void PrintTo(const BodyCase& ACase, std::ostream* AOut) { *AOut << ACase.name; }

// The work file name follows the chosen kind: "mensagem_6.html" for an HTML part,
// "mensagem_7.html" for a plain part, and "mensagem_5.html" for a message without parts.
const BodyCase kBodyCases[] = {
    {"HtmlPartWinsOverThePlainPart", "html-and-plain.eml", BodyKind::Html, "mensagem_6.html",
     u"<p>Agenda for <b>Tuesday</b></p>", u"<pre>"},
    // Without the decided change, markup without the lower-case letters "html" was plain text.
    {"UpperCaseMarkupInATextHtmlPartIsHtml", "upper-case-html.eml", BodyKind::Html,
     "mensagem_6.html", u"<DIV>UPPER CASE <B>MARKUP</B></DIV>", u"&lt;"},
    // Without it, a plain part that mentions a web page was rendered as HTML.
    {"PlainPartMentioningHtmlIsPlainAndEscaped", "plain-mentions-html.eml", BodyKind::Plain,
     "mensagem_7.html", u"&lt;not a tag&gt; &amp; an ampersand", u"<not a tag>"},
    {"MessageWithoutPartsShowsItsOwnBodyAsText", "single-plain.eml", BodyKind::NoPartsPlain,
     "mensagem_5.html", u"Line one\r\nLine &lt;two&gt; &amp; three\r\n\r\n    indented line",
     u"<two>"},
    {"MessageWithoutPartsInTextHtmlIsHtml", "single-html.eml", BodyKind::NoPartsHtml,
     "mensagem_5.html", u"<p>Olá, <i>mundo</i></p>", u"<pre>"},
    {"LaterTextPartReplacesAnEarlierOneAndEmptyPartsAreSkipped", "later-parts-replace.eml",
     BodyKind::Html, "mensagem_6.html", u"<p>first html</p>", u"second plain"},
    {"MessageWithOnlyAnAttachmentShowsNothing", "only-attachment.eml", BodyKind::None, "", u"",
     nullptr},
};

class BodyChoiceTest : public testing::TestWithParam<BodyCase> {};

// For each case this checks the kind chosen and then the file written: its path, URL, leading
// byte-order mark, the text expected and unexpected, that every line break is CR LF, and that only
// the owner may read or write it. With no body, no file is written at all, not even a hidden one.
TEST_P(BodyChoiceTest, WritesTheChosenBodyToItsFile) {
    const BodyCase& c = GetParam();
    ProgramFolderFixture program;
    program.StoreMessage(5, c.fixture);
    MessageView view(program.Folder, SampleRow(5));
    view.Load();
    EXPECT_EQ(view.Kind(), c.kind);
    const QString written = view.WriteBodyFile();
    if (c.kind == BodyKind::None) {
        EXPECT_TRUE(written.isEmpty());
        EXPECT_TRUE(QDir(program.Folder.Path(QStringLiteral("WorkMessage")))
                        .entryList(QDir::Files | QDir::Hidden)
                        .isEmpty());
        return;
    }
    EXPECT_EQ(written, program.Folder.WorkMessageFile(QString::fromLatin1(c.file)));
    EXPECT_EQ(view.BodyFileUrl(), QUrl::fromLocalFile(written));
    const QByteArray bytes = ReadAll(written);
    ASSERT_GE(bytes.size(), 2);
    EXPECT_EQ(bytes.left(2), QByteArray("\xFF\xFE"));
    const QString text = Utf16Text(bytes);
    EXPECT_TRUE(text.contains(QString::fromUtf16(c.contains))) << text.toStdString();
    if (c.notContains != nullptr) {
        EXPECT_FALSE(text.contains(QString::fromUtf16(c.notContains))) << text.toStdString();
    }
    // Every line break is CR LF.
    EXPECT_FALSE(QString(text).remove(QStringLiteral("\r\n")).contains(u'\n'));
    EXPECT_FALSE(QString(text).remove(QStringLiteral("\r\n")).contains(u'\r'));
    // POSIX stat; masking with 0777 keeps only the permission bits, so 0600 means owner read and
    // write only.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(written).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Each instance is named after its case's name field, so a failure names the fixture case.
INSTANTIATE_TEST_SUITE_P(Messages, BodyChoiceTest, testing::ValuesIn(kBodyCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.name); });

TEST(MessageView, PlainAndHtmlTextsStayApartForReadersThatPreferPlainText) {
    ProgramFolderFixture program;
    program.StoreMessage(2, "html-and-plain.eml");
    MessageView view(program.Folder, SampleRow(2));
    view.Load();
    EXPECT_EQ(view.PlainLines(), QStringList{QStringLiteral("Agenda for Tuesday")});
    EXPECT_EQ(
        view.HtmlLines(),
        QStringList{QStringLiteral("<html><body><p>Agenda for <b>Tuesday</b></p></body></html>")});
}

// The expected bytes are the byte-order mark, then each UTF-16 unit as its low byte followed by
// its high byte. This is the part's text with a CR LF after its one line.
TEST(MessageView, HtmlBodyFileHoldsThePartTextExactly) {
    ProgramFolderFixture program;
    program.StoreMessage(2, "html-and-plain.eml");
    MessageView view(program.Folder, SampleRow(2));
    view.Load();
    QByteArray expected("\xFF\xFE", 2);
    for (char16_t unit :
         std::u16string_view(u"<html><body><p>Agenda for <b>Tuesday</b></p></body></html>\r\n")) {
        expected.append(static_cast<char>(unit & 0xFF));
        expected.append(static_cast<char>(unit >> 8));
    }
    EXPECT_EQ(ReadAll(view.WriteBodyFile()), expected);
}

// The raw header keeps display names and quotes, unlike the CC and BCC rows, and every line, the
// last one included, ends with CR LF.
TEST(MessageView, HeaderTextIsTheRawHeaderLinesEachEndedByCrLf) {
    ProgramFolderFixture program;
    program.StoreMessage(3, "cc-bcc.eml");
    MessageView view(program.Folder, SampleRow(3));
    view.Load();
    EXPECT_EQ(view.HeaderText(),
              QStringLiteral("From: Ana Lima <ana@example.com>\r\n"
                             "To: Bruno Reis <bruno@example.com>\r\n"
                             "CC: Carla Dias <carla@example.com>, dan@example.com\r\n"
                             "Bcc: \"Eva Souza\" <eva@example.com>\r\n"
                             "Subject: Copies\r\n"
                             "Date: Tue, 05 Mar 2024 10:00:00 +0000\r\n"));
}

TEST(MessageView, ALoadAfterAnotherKeepsNothingOfTheFirstMessage) {
    ProgramFolderFixture program;
    program.StoreMessage(3, "cc-bcc.eml");
    MessageView view(program.Folder, SampleRow(3));
    view.Load();
    // Loads a second message without constructing a new view, so any CC text or plain lines left
    // over would come from the first message.
    view.LoadFromFile(Fixture("only-attachment.eml"));
    EXPECT_EQ(view.Kind(), BodyKind::None);
    EXPECT_TRUE(view.CcText().isEmpty());
    EXPECT_TRUE(view.PlainLines().isEmpty());
}

struct BytesCase {
    const char* name;
    const char16_t* text;
    QByteArray expected;
};
void PrintTo(const BytesCase& ACase, std::ostream* AOut) { *AOut << ACase.name; }

// Each expected array is two bytes of byte-order mark plus two bytes per UTF-16 unit; for example,
// "a\r\nb" is 4 units, giving 10 bytes. The lengths are given explicitly because the arrays
// contain zero bytes, which would otherwise end the literal early.
const BytesCase kBytesCases[] = {
    {"EmptyTextIsTheByteOrderMarkAlone", u"", QByteArray("\xFF\xFE", 2)},
    {"CrLfStays", u"a\r\nb",
     QByteArray("\xFF\xFE"
                "a\0\r\0\n\0b\0",
                10)},
    {"LoneLfBecomesCrLf", u"a\nb",
     QByteArray("\xFF\xFE"
                "a\0\r\0\n\0b\0",
                10)},
    {"LoneCrBecomesCrLf", u"a\rb",
     QByteArray("\xFF\xFE"
                "a\0\r\0\n\0b\0",
                10)},
    {"CrCrLfIsTwoBreaks", u"a\r\r\n",
     QByteArray("\xFF\xFE"
                "a\0\r\0\n\0\r\0\n\0",
                12)},
    {"NoBreakIsAddedAtTheEnd", u"x",
     QByteArray("\xFF\xFE"
                "x\0",
                4)},
    {"LettersAreLittleEndianUnits", u"é€", QByteArray("\xFF\xFE\xE9\x00\xAC\x20", 6)},
    {"SurrogatePairsStay", u"😀", QByteArray("\xFF\xFE\x3D\xD8\x00\xDE", 6)},
};

class BodyFileBytesTest : public testing::TestWithParam<BytesCase> {};

TEST_P(BodyFileBytesTest, AreUtf16LittleEndianWithCrLfBreaks) {
    EXPECT_EQ(BodyFileBytes(QString::fromUtf16(GetParam().text)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, BodyFileBytesTest, testing::ValuesIn(kBytesCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.name); });

// The characters <, >, & and " are escaped, while CR LF and leading spaces are kept inside a pre
// block whose pre-wrap style lets long lines wrap.
TEST(PlainTextAsHtml, EscapesMarkupAndKeepsLinesInAWrappingBlock) {
    const QString page = PlainTextAsHtml(QStringLiteral("<script>x</script> & \"q\"\r\n  two"));
    EXPECT_TRUE(page.contains(
        QStringLiteral("<pre>&lt;script&gt;x&lt;/script&gt; &amp; &quot;q&quot;\r\n  two</pre>")))
        << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("white-space:pre-wrap")));
}

// A content ID matches with or without angle brackets and in any letter case. An unknown or empty
// ID finds nothing.
TEST(MessageView, InlinePartIsFoundByContentIdWithOrWithoutBrackets) {
    ProgramFolderFixture program;
    program.StoreMessage(4, "inline-picture.eml");
    MessageView view(program.Folder, SampleRow(4));
    view.Load();
    const QByteArray logo = ReadAll(Fixture("logo.png"));
    for (const QString& id :
         {QStringLiteral("logo@korvane.test"), QStringLiteral("<logo@korvane.test>"),
          QStringLiteral("LOGO@korvane.test")}) {
        const std::optional<InlinePart> part = view.FindInlinePart(id);
        ASSERT_TRUE(part.has_value()) << id.toStdString();
        EXPECT_EQ(part->MimeType, QByteArray("image/png"));
        EXPECT_EQ(part->Content, logo);
    }
    EXPECT_FALSE(view.FindInlinePart(QStringLiteral("other@korvane.test")).has_value());
    EXPECT_FALSE(view.FindInlinePart(QString()).has_value());
}

// For example, "cid:%3Cpart1.x@y%3E" decodes to "<part1.x@y>", and stripping the brackets leaves
// "part1.x@y".
TEST(ContentIdOfUrl, IsThePercentDecodedPathWithoutBrackets) {
    EXPECT_EQ(ContentIdOfUrl(QUrl(QStringLiteral("cid:logo%40korvane.test"))),
              QStringLiteral("logo@korvane.test"));
    EXPECT_EQ(ContentIdOfUrl(QUrl(QStringLiteral("cid:%3Cpart1.x@y%3E"))),
              QStringLiteral("part1.x@y"));
}

// A message table with rows for IDs 10, 20, 30 and an attachment table with rows for 10 and 20.
class TablesTest : public testing::Test {
protected:
    // Sizes are id / 10, so ID 30 gets "3". Attachment rows for 10 and 20 are interleaved so that
    // filtering has rows to skip, and ID 30 has none.
    TablesTest() {
        for (qint32 id : {10, 20, 30}) {
            mens.Append();
            mens.cds_mensID.SetAsInteger(id);
            mens.cds_mensFrom.SetAsString(QStringLiteral("from%1@example.com").arg(id));
            mens.cds_mensdataenvio.SetAsString(QStringLiteral("01/01/2024"));
            mens.cds_mensassunto.SetAsString(QStringLiteral("subject %1").arg(id));
            mens.cds_menspara.SetAsString(QStringLiteral("to@example.com"));
            mens.cds_menstamanho.SetAsString(QString::number(id / 10));
            mens.Post();
        }
        for (const auto& [id, name] : {std::pair{10, "a.txt"}, std::pair{20, "b c#1.pdf"},
                                       std::pair{20, "é.png"}, std::pair{10, "d.zip"}}) {
            anexos.Append();
            anexos.cds_anexosID.SetAsInteger(id);
            anexos.cds_anexosarquivo.SetAsString(QString::fromUtf8(name));
            anexos.Post();
        }
    }

    store::CdsMens mens;
    store::CdsAnexos anexos;
    // Used here only to build paths; the tests never create this folder.
    store::ProgramFolder folder{QStringLiteral("/data/korvane")};
};

// Rows come back in table order with their full paths, built as "Attachments/A_<id>_<name>". The
// filter stays set on the table, on its first record. A message with no attachments gives an empty
// list but still updates the filter.
TEST_F(TablesTest, FilterAttachmentsLeavesTheFilterSetOnTheMessageRows) {
    const std::vector<AttachmentRow> rows = FilterAttachments(anexos, folder, 20);
    const std::vector<AttachmentRow> expected = {
        {20, QStringLiteral("b c#1.pdf"),
         QStringLiteral("/data/korvane/Attachments/A_20_b c#1.pdf")},
        {20, QStringLiteral(u"é.png"), QStringLiteral(u"/data/korvane/Attachments/A_20_é.png")},
    };
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(anexos.Filter(), QStringLiteral("ID = 20"));
    EXPECT_TRUE(anexos.Filtered());
    EXPECT_EQ(anexos.RecNo(), 0);
    EXPECT_EQ(anexos.RecordCount(), 2);

    EXPECT_TRUE(FilterAttachments(anexos, folder, 30).empty());
    EXPECT_EQ(anexos.Filter(), QStringLiteral("ID = 30"));
}

// The result is an index among the visible rows, or -1. After filtering to IDs above 10, ID 20
// moves to index 0 and ID 10 is not found.
TEST_F(TablesTest, FindMessageRowLooksAtVisibleRowsOnly) {
    EXPECT_EQ(FindMessageRow(mens, 20), 1);
    EXPECT_EQ(FindMessageRow(mens, 99), -1);
    mens.SetFilter(QStringLiteral("ID > 10"));
    mens.SetFiltered(true);
    EXPECT_EQ(FindMessageRow(mens, 20), 0);
    EXPECT_EQ(FindMessageRow(mens, 10), -1);
    const MessageRow row = MessageRowAt(mens, 1);
    EXPECT_EQ(row.ID, 30);
    EXPECT_EQ(row.From, QStringLiteral("from30@example.com"));
    EXPECT_EQ(row.tamanho, QStringLiteral("3"));
}

// The navigator starts at index 1 (ID 20). Stepping past either end returns nothing and leaves the
// index where it was, so Step(-2) from index 2 reaches ID 10.
TEST_F(TablesTest, TableRowNavigatorStepsThroughTheRowsAndStopsAtTheEnds) {
    TableRowNavigator navigator(mens, 1);
    EXPECT_TRUE(navigator.CanStep(-1));
    EXPECT_TRUE(navigator.CanStep(1));
    std::optional<MessageRow> next = navigator.Step(1);
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->ID, 30);
    EXPECT_EQ(mens.cds_mensID.AsInteger(), 30) << "the table's current row follows";
    EXPECT_FALSE(navigator.CanStep(1));
    EXPECT_FALSE(navigator.Step(1).has_value());
    EXPECT_EQ(navigator.CurrentRow(), 2);
    EXPECT_EQ(navigator.Step(-2)->ID, 10);
    EXPECT_FALSE(navigator.Step(-1).has_value());
}

}  // namespace
}  // namespace korvane::viewer
