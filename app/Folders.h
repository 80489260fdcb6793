// Working folders of the program folder: creation with a grant for every user.
#pragma once

#include <QString>

namespace korvane::app {

// The folder part of an executable's full file name: everything up to and including the last "/".
// A name without "/" gives the empty text.
QString FolderOfFile(const QString& AFileName);

// The full file name of the running executable (from /proc/self/exe); empty when it cannot be read.
QString RunningExecutable();

// Creates one folder that every user may read, write and create inside: mode 0777 set explicitly
// (so the umask does not narrow it) and, where the file system supports ACLs, a default ACL granting
// the same to whatever is created inside. Returns whether the folder itself was created; a failure
// to set the mode or the ACL does not count.
bool CreateDirectoryFullAccess(const QString& NewDirectory);

}  // namespace korvane::app
