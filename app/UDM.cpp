/*
 * Sets up the program folder and the paths built on it, and loads the two tables at start-up.
 * StartUp runs first: until ExtrairDiretorio has set `dire`, every path method returns only its
 * relative part.
 */
#include "app/UDM.h"

#include <QFileInfo>

#include "app/Folders.h"

namespace korvane::app {

TDM::TDM(QString AExecutableFile, store::FilterLocale ALocale)
    : cds_mens(ALocale), cds_anexos(ALocale), FExecutableFile(std::move(AExecutableFile)) {}

bool TDM::ExtrairDiretorio() {
    // An empty name falls back to the running executable.
    dire = FolderOfFile(FExecutableFile.isEmpty() ? RunningExecutable() : FExecutableFile);
    return true;
}

void TDM::CriarDiretorio(const QString& S) {
    // The check asks for a folder, so a plain file with that name does not count and creation is
    // still attempted.
    if (!QFileInfo(dire + S).isDir()) CreateDirectoryFullAccess(dire + S);
}

bool TDM::CreateDirectoryFullAccess(const QString& NewDirectory) {
    // The `app::` qualifier calls the free function; without it the call would resolve to this
    // member and recurse.
    return app::CreateDirectoryFullAccess(NewDirectory);
}

bool TDM::StartUp() {
    if (ExtrairDiretorio()) {
        CriarDiretorio(QStringLiteral("WorkMessage"));
        CriarDiretorio(QStringLiteral("Attachments"));
        CriarDiretorio(QStringLiteral("Messages"));
    }
    if (QFileInfo::exists(MensFile())) cds_mens.LoadFromFile(MensFile());
    if (QFileInfo::exists(AnexosFile())) cds_anexos.LoadFromFile(AnexosFile());
    // Closing first makes Open start a fresh session on the loaded rows, even if loading left the
    // table active.
    if (cds_mens.Active()) cds_mens.Close();
    cds_mens.Open();
    cds_mens.First();
    return cds_mens.RecordCount() >= 1;
}

QString TDM::MessageFile(int AMessage) const {
    // For example, message 42 gives `dire` + "Messages/M_42.txt".
    return dire + QStringLiteral("Messages/M_") + QString::number(AMessage) + QStringLiteral(".txt");
}

QString TDM::AttachmentFile(int AMessage, const QString& AStoredName) const {
    // For example, message 7 and stored name "a.pdf" give `dire` + "Attachments/A_7_a.pdf".
    return dire + QStringLiteral("Attachments/A_") + QString::number(AMessage) + u'_' + AStoredName;
}

void TDM::SaveTables() {
    cds_mens.SaveToFile(MensFile());
    cds_anexos.SaveToFile(AnexosFile());
}

}  // namespace korvane::app
