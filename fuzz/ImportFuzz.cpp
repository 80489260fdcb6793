// Imports arbitrary bytes as a whole mailbox into a scratch program folder, as "Open Mbox" does,
// and checks what the import leaves: nothing written outside the folder (its own temporary
// folder empty again), only the program's own names inside it, a message file for every number
// handed out, every row's message file and attachment files present, and table files that load
// back with the very rows the import holds. Any failure, crash, sanitizer report or exception is
// a finding.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "import/ImportHost.h"
#include "import/LocaleFormat.h"
#include "import/MailboxImport.h"
#include "mime/IdDateParse.h"
#include "store/UDM.h"

using namespace korvane;

namespace {

// Flushes before trapping because the trap ends the process without flushing stderr; the trap
// makes the fuzzer record the input as a crash.
[[noreturn]] void Finding(const QString& AWhat) {
    std::fprintf(stderr, "finding: %s\n", AWhat.toUtf8().constData());
    std::fflush(stderr);
    __builtin_trap();
}

// Answers no to every question and offers the fixed mailbox path when asked for one, so Open1Click
// opens the fuzz input without a dialog; status and event calls do nothing.
class QuietHost : public importer::ImportHost {
public:
    explicit QuietHost(QString AMailbox) : FMailbox(std::move(AMailbox)) {}
    bool Confirm(const QString&) override { return false; }
    std::optional<QString> ChooseMailbox(const importer::OpenDialogSettings&) override {
        return FMailbox;
    }
    void ShowMessage(const QString&) override {}
    void SetStatusPanel(int, const QString&) override {}
    void ProcessPendingEvents() override {}
    void ShowOpenDB() override {}

private:
    QString FMailbox;
};

// The folder every run works in: "in.mbox", the program folder "program" and the temporary
// folder "tmp"; nothing else may appear there.
const QString& Root() {
    // Made once per process with mkdtemp, which creates a fresh folder; every run reuses it.
    static const QString root = [] {
        QByteArray pattern = QDir::tempPath().toUtf8() + "/korvane-import-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) Finding(QStringLiteral("no scratch folder"));
        return QString::fromUtf8(pattern);
    }();
    return root;
}

// The entries of AFolder in code-unit order.
QStringList Entries(const QString& AFolder) {
    // Hidden and System make dot files and broken links show; sorting makes the comparisons with
    // fixed lists below independent of the order the system lists entries in.
    QStringList entries = QDir(AFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                  QDir::NoDotAndDotDot, QDir::Unsorted);
    entries.sort();
    return entries;
}

// Every row of ATable, hidden ones too, field by field.
QStringList Rows(store::Table& ATable) {
    // The filter state is restored before returning, so a caller sees the table as it left it.
    const bool filtered = ATable.Filtered();
    ATable.SetFiltered(false);
    QStringList rows;
    for (int row = 0; row < ATable.RecordCount(); ++row) {
        QStringList fields;
        for (int field = 0; field < ATable.FieldCount(); ++field) fields << ATable.StringAt(row, field);
        // Fields are joined with NUL so field boundaries stay distinct: ("a","bc") and ("ab","c")
        // give different rows.
        rows << fields.join(QChar(0));
    }
    ATable.SetFiltered(filtered);
    return rows;
}

// "<prefix><n><rest>" with n a number from 1 to AMax.
bool NumberedName(const QString& AName, const QString& APrefix, QChar AEnd, int AMax, int& ANumber) {
    if (!AName.startsWith(APrefix)) return false;
    const qsizetype end = AName.indexOf(AEnd, APrefix.size());
    if (end < 0) return false;
    bool ok = false;
    // "M_12.txt" with prefix "M_" and end '.' gives "12", so 12; an empty number fails toInt and
    // the name is rejected.
    ANumber = AName.mid(APrefix.size(), end - APrefix.size()).toInt(&ok);
    return ok && ANumber >= 1 && ANumber <= AMax;
}

void CheckFolder(const store::TDM& ADm, const QString& ATemp, int AMessages) {
    const QStringList root = Entries(Root());
    // The root must hold exactly these three entries; any file the import wrote elsewhere in it
    // shows up here.
    if (root != QStringList({QStringLiteral("in.mbox"), QStringLiteral("program"),
                             QStringLiteral("tmp")})) {
        Finding(QStringLiteral("written outside the folder: ") + root.join(u' '));
    }
    if (!Entries(ATemp).isEmpty()) {
        Finding(QStringLiteral("temporary files left: ") + Entries(ATemp).join(u' '));
    }
    // Listed in code-unit order (capitals before lower case) because Entries returns that order.
    const QStringList own = {QStringLiteral("Attachments"), QStringLiteral("Messages"),
                             QStringLiteral("WorkMessage"), QStringLiteral("cds_anexos.cds"),
                             QStringLiteral("cds_mens.cds"), QStringLiteral("import.lock")};
    if (Entries(ADm.dire()) != own) {
        Finding(QStringLiteral("unexpected program folder: ") + Entries(ADm.dire()).join(u' '));
    }
    if (!Entries(ADm.Folder().Path(QStringLiteral("WorkMessage"))).isEmpty()) {
        Finding(QStringLiteral("a file in WorkMessage"));
    }
    const QString messages = ADm.Folder().Path(QStringLiteral("Messages"));
    for (const QString& name : Entries(messages)) {
        int n = 0;
        // The second test rejects forms that toInt still reads as n, such as "M_012.txt" or
        // "M_12.eml".
        if (!NumberedName(name, QStringLiteral("M_"), u'.', AMessages, n) ||
            name != QStringLiteral("M_%1.txt").arg(n) || !QFileInfo(messages + u'/' + name).isFile()) {
            Finding(QStringLiteral("unexpected message file ") + name);
        }
    }
    const QString attachments = ADm.Folder().Path(QStringLiteral("Attachments"));
    for (const QString& name : Entries(attachments)) {
        int n = 0;
        const QFileInfo info(attachments + u'/' + name);
        // Only the "A_n_" start, a message number within range, and a plain file that is not a
        // link are checked; the rest of the name is free.
        if (!NumberedName(name, QStringLiteral("A_"), u'_', AMessages, n) || !info.isFile() ||
            info.isSymLink()) {
            Finding(QStringLiteral("unexpected attachment file ") + name);
        }
    }
    // Every number from 1 to the counter must have a file, not only the numbers with rows.
    for (int n = 1; n <= AMessages; ++n) {
        if (!QFileInfo(ADm.MessageFile(n)).isFile()) {
            Finding(QStringLiteral("message %1 has no file").arg(n));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* AArgc, char*** AArgv) {
    // Kept alive for the whole process and never deleted; UTC makes local-time conversions
    // independent of the machine running the fuzzer.
    static QCoreApplication* app = new QCoreApplication(*AArgc, *AArgv);
    (void)app;
    mime::SetLocalTimeZone(QTimeZone::utc());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    const QString root = Root();
    const QString program = root + QStringLiteral("/program");
    const QString temp = root + QStringLiteral("/tmp");
    // The program folder is emptied each run so no input sees tables from the one before; the
    // temporary folder is not emptied, so a leftover there is reported at the next check.
    QDir(program).removeRecursively();
    QDir().mkpath(program);
    QDir().mkpath(temp);
    const QString mailbox = root + QStringLiteral("/in.mbox");
    {
        QFile file(mailbox);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) Finding(QStringLiteral("mbox"));
        file.write(reinterpret_cast<const char*>(AData), static_cast<qint64>(ASize));
    }

    // A fixed locale gives the same table formats on every machine.
    const importer::LocaleFormat format(QLocale(QLocale::English, QLocale::UnitedStates));
    store::TDM dm(program, format.TableLocale());
    dm.StartUp();
    QuietHost host(mailbox);
    importer::MailboxImport engine(dm.cds_mens, dm.cds_anexos, dm.Folder(), host, format);
    engine.SetDecodeThreads(0);
    engine.SetTempFolder(temp);
    try {
        if (engine.Open1Click() != importer::MailboxImport::Outcome::Finished) {
            Finding(QStringLiteral("the import did not finish"));
        }
    } catch (const std::exception& error) {
        Finding(QStringLiteral("the import raised: ") + importer::ErrorMessage(error));
    }

    CheckFolder(dm, temp, engine.MessageCounter());
    // Every row has its files.
    const QStringList mens = Rows(dm.cds_mens);
    for (int row = 0; row < dm.cds_mens.TotalRowCount(); ++row) {
        const int id = dm.cds_mens.IntegerAt(row, dm.cds_mens.cds_mensID.Index());
        if (!QFileInfo(dm.MessageFile(id)).isFile()) Finding(QStringLiteral("row %1 has no file").arg(id));
    }
    // Left unfiltered so RecordCount covers every attachment row.
    dm.cds_anexos.SetFiltered(false);
    for (int row = 0; row < dm.cds_anexos.RecordCount(); ++row) {
        // Columns 0 and 1 are passed as the message number and the stored name that AttachmentFile
        // takes.
        const int id = dm.cds_anexos.IntegerAt(row, 0);
        const QString name = dm.cds_anexos.StringAt(row, 1);
        if (!QFileInfo(dm.AttachmentFile(id, name)).isFile()) {
            Finding(QStringLiteral("attachment row %1 %2 has no file").arg(id).arg(name));
        }
    }
    // The saved tables load back with the same rows.
    store::TDM again(program, format.TableLocale());
    try {
        again.StartUp();
    } catch (const std::exception& error) {
        Finding(QStringLiteral("the tables do not load: ") + importer::ErrorMessage(error));
    }
    if (Rows(again.cds_mens) != mens || Rows(again.cds_anexos) != Rows(dm.cds_anexos)) {
        Finding(QStringLiteral("the saved tables differ from the imported ones"));
    }
    return 0;
}
