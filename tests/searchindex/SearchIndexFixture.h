// The fixture mailbox of the search index tests: twelve message files in
// tests/data/searchindex/Messages, as the import writes them (M_<ID>.txt, CR LF lines), with Gmail
// labels (quoted, encoded, folded), conversations (Gmail's and by reply links), HTML bodies and
// attachments. Helpers load them as records, build indexes and program folders from them.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>
#include <ostream>
#include <string>
#include <vector>

#include "mime/IdMessage.h"
#include "searchindex/IndexRecord.h"
#include "searchindex/IndexWriter.h"
#include "searchindex/SearchQuery.h"
#include "store/MessageTables.h"

namespace korvane::searchindex::test {

inline QString FixtureMessageFile(int AId) {
    return QStringLiteral(KORVANE_TEST_DATA "/searchindex/Messages/M_%1.txt").arg(AId);
}

inline std::vector<int> FixtureIds() {
    std::vector<int> ids;
    for (int id = 1; id <= 12; ++id) ids.push_back(id);
    return ids;
}

// The record of fixture message AId, as the import makes it: the message loaded from its file.
inline IndexRecord FixtureRecord(int AId) {
    mime::TIdMessage msg;
    msg.LoadFromFile(FixtureMessageFile(AId), false);
    return ExtractRecord(msg, AId, QFileInfo(FixtureMessageFile(AId)).size());
}

// Writes an index of the fixture messages AIds into AFolder.
inline void BuildFixtureIndex(const QString& AFolder, const std::vector<int>& AIds) {
    IndexWriter writer(AFolder);
    for (const int id : AIds) writer.Add(FixtureRecord(id));
    writer.Finish();
}

// Makes AFolder a program folder holding fixture messages AIds: their files under Messages/ and
// a message table file with one row each.
inline void MakeProgramFolder(const QString& AFolder, const std::vector<int>& AIds) {
    ASSERT_TRUE(QDir(AFolder).mkpath(QStringLiteral("Messages")));
    store::CdsMens table;
    for (const int id : AIds) {
        ASSERT_TRUE(QFile::copy(FixtureMessageFile(id),
                                QDir(AFolder).filePath(QStringLiteral("Messages/M_%1.txt").arg(id))));
        table.Append();
        table.cds_mensID.SetAsInteger(id);
        table.Post();
    }
    table.SaveToFile(QDir(AFolder).filePath(QString::fromLatin1(store::kCdsMensFileName)));
}

// "Now" for relative dates: 2021-06-01 12:00 UTC; day boundaries in UTC.
inline QueryContext FixedContext(const QTimeZone& AZone = QTimeZone::utc()) {
    return {QDateTime(QDate(2021, 6, 1), QTime(12, 0), QTimeZone::utc()), AZone};
}

// A query and the fixture messages it matches, by ascending ID, with "now" and zone of
// FixedContext(). The fixture's messages, briefly:
//   1 João -> Ana "Reunião de segunda", alternative plain/HTML, Inbox Important "Work, Projects"
//   2 Ana -> João reply to 1 (same Gmail thread), Sent, body "Combinado, até segunda."
//   3 HTML newsletter "Promoção de verão" (script, style, title, comment), Promotions Unread Inbox
//   4 Ana -> João, Cc Bruno, Bcc Carla, "Contrato 2019", PDF and DOCX, Relatórios (encoded) Starred
//   5 Carla, undated, labels folded and encoded: Archived "Family, Friends" Árvore
//   6 spam 2018, Category Social; 7 trash 2019
//   8, 9 a list message and a reply without Gmail thread ids; no labels
//   10 "the quick brown fox jumps", 11 "A brown dog and a quick fox"
//   12 "École d'été" <ecole@example.fr>, "INSCRIÇÕES ABERTAS", 2021-05-28
struct QueryCase {
    const char* name;
    std::string query;  // UTF-8
    std::vector<int> ids;
};

inline void PrintTo(const QueryCase& c, std::ostream* os) { *os << c.name << ": " << c.query; }

inline const std::vector<QueryCase>& FixtureQueries() {
    static const std::vector<QueryCase> cases = {
        {"EmptyQueryMatchesEverything", "", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"InAnywhereMatchesEverything", "in:anywhere", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"WordInSubjectAndBody", "reunião", {1, 2}},
        {"CaseIsFolded", "REUNIÃO", {1, 2}},
        {"AccentsAreFoldedInTheQuery", "reuniao", {1, 2}},
        {"AccentsAreFoldedInTheText", "acao", {1}},
        {"AccentedQueryFindsAccentedText", "ação", {1}},
        {"CapitalAccentedTextIsFolded", "ecole", {12}},
        {"UpperCaseSubjectIsFolded", "inscricoes", {12}},
        {"PhraseNeedsWordsInOrder", "\"quick brown fox\"", {10}},
        {"WordsInAnyOrder", "quick brown fox", {10, 11}},
        {"PhraseFoldsAccents", "\"ate segunda\"", {2}},
        {"NoPrefixSearch", "cont*", {}},
        {"WordOfAnAddress", "members@list.example", {8, 9}},
        {"NumberBeforePercent", "50%", {3}},
        {"HtmlEntityDecoded", "chapeus", {3}},
        {"HtmlTableCells", "cell1 cell2", {3}},
        {"ScriptIsNotText", "secretscript", {}},
        {"StyleIsNotText", "hiddenstylecolor", {}},
        {"HtmlTitleIsNotText", "newsletter", {}},
        {"HtmlCommentIsNotText", "commentedword", {}},
        {"HtmlAlternativeOfPlainTextIsNotIndexed", "htmlonlyword", {}},
        {"FromName", "from:ana", {2, 4, 9}},
        {"FromAddress", "from:ana@example.com", {2, 4, 9}},
        {"FromFullName", "from:\"Ana Souza\"", {2, 4, 9}},
        {"FromEncodedName", "from:joão", {1}},
        {"To", "to:joao", {2, 4}},
        {"ToAddressWithoutName", "to:ana", {1, 3, 5, 6, 7, 10, 11, 12}},
        {"Cc", "cc:bruno", {4}},
        {"Bcc", "bcc:carla", {4}},
        {"FreeWordFindsEveryAddressField", "carla", {4, 5}},
        {"Subject", "subject:contrato", {4}},
        {"FreeWordFindsBodySubjectAndFileName", "contrato", {1, 4}},
        {"FilenameExtension", "filename:pdf", {4}},
        {"FilenameOtherExtension", "filename:docx", {4}},
        {"FilenamePhrase", "filename:\"contrato assinado\"", {4}},
        {"FilenameWithExtension", "filename:assinado.pdf", {4}},
        {"FilenameIsNotSubject", "filename:contrato -subject:contrato", {}},
        {"LabelWithHyphens", "label:work-projects", {1}},
        {"LabelQuotedAsWritten", "label:\"Work, Projects\"", {1}},
        {"EncodedLabelWithoutAccent", "label:relatorios", {4}},
        {"FoldedEncodedLabel", "label:árvore", {5}},
        {"QuotedLabelFromFoldedHeader", "label:family-friends", {5}},
        {"UnknownLabel", "label:nonexistent", {}},
        {"InInbox", "in:inbox", {1, 3, 10, 11, 12}},
        {"InSent", "in:sent", {2}},
        {"InSpam", "in:spam", {6}},
        {"InTrash", "in:trash", {7}},
        {"IsStarred", "is:starred", {4}},
        {"IsImportant", "is:important", {1}},
        {"IsUnread", "is:unread", {3}},
        {"IsRead", "is:read", {1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"Category", "category:promotions", {3}},
        {"OtherCategory", "category:social", {6}},
        {"HasAttachment", "has:attachment", {4}},
        {"NotHasAttachment", "-has:attachment", {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"Before", "before:2019/03/05", {1, 2, 6}},
        {"After", "after:2021/01/01", {8, 9, 12}},
        {"OneDay", "after:2019/03/04 before:2019/03/05", {1, 2}},
        {"NotBeforeIncludesUndated", "-before:2021/01/01", {5, 8, 9, 12}},
        {"OlderThanAYear", "older_than:1y", {1, 2, 4, 6, 7, 10, 11}},
        {"NewerThanAWeek", "newer_than:7d", {12}},
        {"NewerThanAMonth", "newer_than:1m", {8, 9, 12}},
        {"Larger", "larger:10K", {4}},
        {"Smaller", "smaller:400", {5, 6, 7, 8, 9, 10, 11}},
        {"WordsOr", "promocao OR prize", {3, 6}},
        {"NotInInbox", "-in:inbox", {2, 4, 5, 6, 7, 8, 9}},
        {"OrGroupAndWord", "(from:ana OR from:joao) contrato", {1, 4}},
        {"OperatorGroup", "from:(ana OR carla)", {2, 4, 5, 9}},
        {"BracesOfLabels", "{in:spam in:trash}", {6, 7}},
        {"WordWithoutAttachment", "contrato -has:attachment", {1}},
        {"LabelsOr", "is:unread OR is:starred", {3, 4}},
        {"WordMinusField", "ana -to:ana", {2, 4, 9}},
        {"MixedOrOfLabelAndWord", "in:spam OR encontro", {6, 8, 9}},
        {"LabelAndDateAndSize", "in:inbox after:2020/01/01 smaller:360", {10, 11}},
        {"NegatedOrOfRowTests", "-(larger:10K OR before:2019/01/01)", {1, 2, 3, 5, 7, 8, 9, 10, 11, 12}},
        {"NegatedGroupWithLabel", "-(in:inbox OR from:ana)", {5, 6, 7, 8}},
    };
    return cases;
}

}  // namespace korvane::searchindex::test
