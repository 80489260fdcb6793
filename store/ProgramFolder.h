// The program folder and its layout: where every file the program writes or reads lives.
//
// `dire` ends with "/" and every path is `dire` plus a relative part by plain concatenation:
// "Messages/M_<n>.txt", "Attachments/A_<n>_<name>", "WorkMessage/<file>", and the two table files.
// A value type: copy it freely; it owns nothing on disk.
#pragma once

#include <QString>

#include "store/MessageTables.h"

namespace korvane::store {

inline constexpr char kWorkMessageFolder[] = "WorkMessage";
inline constexpr char kAttachmentsFolder[] = "Attachments";
inline constexpr char kMessagesFolder[] = "Messages";

class ProgramFolder {
public:
    ProgramFolder() = default;
    // ADire: the folder, with or without its trailing "/" (added when missing; empty stays empty).
    explicit ProgramFolder(const QString& ADire);

    const QString& dire() const { return FDire; }
    bool IsEmpty() const { return FDire.isEmpty(); }

    QString MessageFile(int AMessage) const;
    QString AttachmentFile(int AMessage, const QString& AStoredName) const;
    QString WorkMessageFile(const QString& AName) const;
    QString MensFile() const { return FDire + QString::fromLatin1(kCdsMensFileName); }
    QString AnexosFile() const { return FDire + QString::fromLatin1(kCdsAnexosFileName); }
    QString Path(const QString& ARelative) const { return FDire + ARelative; }

private:
    QString FDire;
};

// The folder part of a full file name: everything up to and including the last "/". A name
// without "/" gives the empty text.
QString FolderOfFile(const QString& AFileName);

// The full file name of the running executable (from /proc/self/exe); empty when it cannot be read.
QString RunningExecutable();

// The program folder to use when none is named: the running executable's folder when the user may
// write there, otherwise the per-user data folder of the application (created when missing).
QString DefaultProgramFolder();

// Creates one working folder, private to the user (mode 0700 whatever the umask). Returns whether
// the folder was created; an existing path is left as it is.
bool CreateDirectoryFullAccess(const QString& NewDirectory);

// Creates the three working folders that are missing ("WorkMessage", "Attachments", "Messages",
// in this order); a folder that cannot be created is not reported.
void CreateWorkingFolders(const ProgramFolder& AFolder);

// The start-up of a program folder: creates the working folders, loads each table file that
// exists, reopens the message table on its first row and answers whether it holds a row (the
// "Open DB" button is then shown). A table file that cannot be loaded raises StoreError naming the
// file, and the remaining steps are skipped.
bool OpenProgramFolder(const ProgramFolder& AFolder, CdsMens& AMens, CdsAnexos& AAnexos);

// Removes the files an earlier import left: the message files ("Messages/M_*.txt"), the
// attachments ("Attachments/A_*"), the viewer's body files ("WorkMessage/mensagem_5.html", 6, 7),
// and the new files of a writer that died (common/NewFile.h) in the program folder and the three
// working folders. Only these names of the program's own go; anything else stays.
void RemoveImportFiles(const ProgramFolder& AFolder);

// Saves both tables to their files, the message table first.
void SaveTables(const ProgramFolder& AFolder, CdsMens& AMens, CdsAnexos& AAnexos);

}  // namespace korvane::store
