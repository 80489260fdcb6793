// The data module: owner of the two tables for the whole run, and of the program folder `dire`
// with its working folders ("WorkMessage", "Attachments", "Messages") and table files.
//
// Every path is `dire` plus a relative part by plain concatenation; `dire` ends with "/". It is
// empty until `ExtrairDiretorio` has run and does not change afterwards.
#pragma once

#include <QString>

#include "store/MessageTables.h"

namespace korvane::app {

class TDM {
public:
    // AExecutableFile: the full file name whose folder becomes `dire` (the running executable by
    // default; a command-line tool may name a file inside another folder). ALocale: how the
    // message table's filters read numbers and dates (the owner's locale).
    explicit TDM(QString AExecutableFile = {}, store::FilterLocale ALocale = {});

    store::CdsMens cds_mens;
    store::CdsAnexos cds_anexos;
    QString dire;

    // Sets `dire` to the folder part of the executable's file name. Always true.
    bool ExtrairDiretorio();
    // Creates the folder `dire` + S unless a folder of that name exists; a failure is ignored.
    void CriarDiretorio(const QString& S);
    // Creates one folder that every user may read, write and create inside (app/Folders.h).
    bool CreateDirectoryFullAccess(const QString& NewDirectory);

    // The start-up sequence: fixes `dire`, creates the working folders, loads each table file that
    // exists, reopens the message table on its first row, and answers whether "Open DB" is to be
    // shown (the message table holds a row). A table file that cannot be loaded raises with a
    // message naming the file, and the remaining steps are skipped.
    bool StartUp();

    // Paths of the program's files.
    QString MessageFile(int AMessage) const;
    QString AttachmentFile(int AMessage, const QString& AStoredName) const;
    QString MensFile() const { return dire + QString::fromLatin1(store::kCdsMensFileName); }
    QString AnexosFile() const { return dire + QString::fromLatin1(store::kCdsAnexosFileName); }

    // Saves both tables to their files (the message table first).
    void SaveTables();

private:
    QString FExecutableFile;
};

}  // namespace korvane::app
