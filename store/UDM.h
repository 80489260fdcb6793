// The data module: owner of the two tables for the whole run, and of the program folder with its
// working folders ("WorkMessage", "Attachments", "Messages") and table files. The import and the
// windows take the tables and the folder from it, never the module itself.
//
// The program folder is empty until `ExtrairDiretorio` has run and does not change afterwards.
#pragma once

#include <QString>

#include "store/MessageTables.h"
#include "store/ProgramFolder.h"

namespace korvane::store {

class TDM {
public:
    // AFolder: the program folder (DefaultProgramFolder() when empty). ALocale: how the
    // message table's filters read numbers and dates (the owner's locale).
    explicit TDM(QString AFolder = {}, FilterLocale ALocale = {});

    CdsMens cds_mens;
    CdsAnexos cds_anexos;

    const QString& dire() const { return FFolder.dire(); }
    const ProgramFolder& Folder() const { return FFolder; }
    QString MessageFile(int AMessage) const { return FFolder.MessageFile(AMessage); }
    QString AttachmentFile(int AMessage, const QString& AStoredName) const {
        return FFolder.AttachmentFile(AMessage, AStoredName);
    }
    QString MensFile() const { return FFolder.MensFile(); }
    QString AnexosFile() const { return FFolder.AnexosFile(); }

    // Fixes the program folder. Always true.
    bool ExtrairDiretorio();
    // Creates the folder `dire` + S unless a folder of that name exists; a failure is ignored.
    void CriarDiretorio(const QString& S);

    // The start-up sequence: fixes the folder, creates the working folders, loads each table file
    // that exists, reopens the message table on its first row, and answers whether "Open DB" is to
    // be shown. A table file that cannot be loaded raises with a message naming the file, and the
    // remaining steps are skipped.
    bool StartUp();

    // Saves both tables to their files (the message table first).
    void SaveTables() { store::SaveTables(FFolder, cds_mens, cds_anexos); }

private:
    QString FRequestedFolder;
    ProgramFolder FFolder;
};

}  // namespace korvane::store
