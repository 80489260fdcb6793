/*
 * Builds every path of the program folder by appending a fixed relative part to the folder, which
 * is kept with a trailing "/". It picks a default folder, creates the three working folders with
 * owner-only access, and deletes the leftover files of an earlier import by exact name patterns.
 * OpenProgramFolder loads whichever table files exist and leaves the message table open on its
 * first row. SaveTables writes both tables back to the same file names.
 */
#include "store/ProgramFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "common/NewFile.h"

namespace korvane::store {

ProgramFolder::ProgramFolder(const QString& ADire) : FDire(ADire) {
    // The slash is added once here so every path builder can concatenate without checking. For
    // example "/data" becomes "/data/", while an empty folder stays empty and every path built
    // from it is relative.
    if (!FDire.isEmpty() && !FDire.endsWith(u'/')) FDire += u'/';
}

QString ProgramFolder::MessageFile(int AMessage) const {
    return FDire + QStringLiteral("Messages/M_") + QString::number(AMessage) +
           QStringLiteral(".txt");
}

QString ProgramFolder::AttachmentFile(int AMessage, const QString& AStoredName) const {
    return FDire + QStringLiteral("Attachments/A_") + QString::number(AMessage) + u'_' +
           AStoredName;
}

QString ProgramFolder::WorkMessageFile(const QString& AName) const {
    return FDire + QStringLiteral("WorkMessage/") + AName;
}

QString FolderOfFile(const QString& AFileName) {
    const qsizetype slash = AFileName.lastIndexOf(u'/');
    // Keeping the slash means "/opt/app/run" gives "/opt/app/", which the path builders can append
    // to directly.
    return slash < 0 ? QString() : AFileName.left(slash + 1);
}

QString RunningExecutable() {
    std::error_code error;
    // On Linux /proc/self/exe is a link to the running binary. This overload reports a read
    // failure through the error code instead of throwing.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return QString::fromStdString(exe.string());
}

QString DefaultProgramFolder() {
    const QString exeFolder = FolderOfFile(RunningExecutable());
    // access with W_OK tests write permission for the real user. An unknown executable gives an
    // empty folder, which skips straight to the data folder.
    if (!exeFolder.isEmpty() && ::access(QFile::encodeName(exeFolder).constData(), W_OK) == 0) {
        return exeFolder;
    }
    QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // With no writable data location, the executable's folder is returned even though it is not
    // writable, or it is empty.
    if (data.isEmpty()) return exeFolder;
    QDir().mkpath(data);
    ::chmod(QFile::encodeName(data).constData(), 0700);
    return data.endsWith(u'/') ? data : data + u'/';
}

bool CreateDirectoryFullAccess(const QString& NewDirectory) {
    const QByteArray path = QFile::encodeName(NewDirectory);
    // mkdir fails on an existing path, so an existing folder is reported as not created and left
    // as it is.
    if (::mkdir(path.constData(), 0700) != 0) return false;
    // The umask can only narrow 0700, but a folder holding mail must never be wider.
    ::chmod(path.constData(), 0700);
    return true;
}

void CreateWorkingFolders(const ProgramFolder& AFolder) {
    for (const char* name : {kWorkMessageFolder, kAttachmentsFolder, kMessagesFolder}) {
        const QString path = AFolder.Path(QString::fromLatin1(name));
        // isDir is false both for a missing path and for a plain file. In the second case mkdir
        // fails and the folder stays missing.
        if (!QFileInfo(path).isDir()) CreateDirectoryFullAccess(path);
    }
}

bool OpenProgramFolder(const ProgramFolder& AFolder, CdsMens& AMens, CdsAnexos& AAnexos) {
    CreateWorkingFolders(AFolder);
    // LoadFromFile leaves the table active, and an exception from it skips every later step.
    if (QFileInfo::exists(AFolder.MensFile())) AMens.LoadFromFile(AFolder.MensFile());
    if (QFileInfo::exists(AFolder.AnexosFile())) AAnexos.LoadFromFile(AFolder.AnexosFile());
    // Closing and then opening makes Open run its full reset and tell the listeners, whether or
    // not a file was loaded.
    if (AMens.Active()) AMens.Close();
    AMens.Open();
    AMens.First();
    // First puts the cursor on the first visible row, so the answer is whether any visible row
    // exists.
    return AMens.RecordCount() >= 1;
}

namespace {

// Removes the entries of AFolder whose names AWanted accepts; folders are left alone.
template <typename Wanted>
void RemoveFilesIn(const QString& AFolder, Wanted AWanted) {
    // O_NOFOLLOW makes the open fail when the folder itself is a symbolic link. Both the listing
    // and the removals then go through this one descriptor.
    const int dirFd = ::open(QFile::encodeName(AFolder).constData(),
                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0) return;
    // fdopendir takes over the descriptor it is given and closedir closes it. A duplicate is
    // therefore listed, and dirFd stays open for unlinkat.
    const int listFd = ::dup(dirFd);
    DIR* dir = listFd < 0 ? nullptr : ::fdopendir(listFd);
    if (dir == nullptr) {
        if (listFd >= 0) ::close(listFd);
        ::close(dirFd);
        return;
    }
    // Names are gathered first and removed only after the listing is closed, so no entry is
    // removed while readdir walks the folder.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        // The test sees the decoded name, but the raw bytes are kept for unlinkat. The file
        // removed is therefore the one with exactly the bytes that were listed.
        if (AWanted(QStringView(QFile::decodeName(entry->d_name)))) names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    // unlinkat without AT_REMOVEDIR removes a file or a link (never what it points at) and
    // refuses a folder.
    for (const std::string& name : names) ::unlinkat(dirFd, name.c_str(), 0);
    ::close(dirFd);
}

}  // namespace

void RemoveImportFiles(const ProgramFolder& AFolder) {
    const QString messages = AFolder.Path(QString::fromLatin1(kMessagesFolder));
    const QString attachments = AFolder.Path(QString::fromLatin1(kAttachmentsFolder));
    const QString work = AFolder.Path(QString::fromLatin1(kWorkMessageFolder));
    RemoveFilesIn(messages, [](QStringView AName) {
        // The size check rejects a bare "M_.txt" (6 units), so only names with something between
        // prefix and suffix match, such as "M_42.txt".
        return IsNewFileName(AName) ||
               (AName.startsWith(u"M_") && AName.endsWith(u".txt") && AName.size() > 6);
    });
    RemoveFilesIn(attachments,
                  [](QStringView AName) { return IsNewFileName(AName) || AName.startsWith(u"A_"); });
    RemoveFilesIn(work, [](QStringView AName) {
        // In the work folder only the three viewer body files and new files go; every other file
        // there stays.
        return IsNewFileName(AName) || AName == u"mensagem_5.html" || AName == u"mensagem_6.html" ||
               AName == u"mensagem_7.html";
    });
    // In the program folder itself only new files are removed, so the two table files are kept.
    RemoveFilesIn(AFolder.dire(), [](QStringView AName) { return IsNewFileName(AName); });
}

void SaveTables(const ProgramFolder& AFolder, CdsMens& AMens, CdsAnexos& AAnexos) {
    AMens.SaveToFile(AFolder.MensFile());
    AAnexos.SaveToFile(AFolder.AnexosFile());
}

}  // namespace korvane::store
