#include "app/Folders.h"

#include <QFile>

#include <sys/stat.h>
#include <sys/xattr.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <system_error>

namespace korvane::app {

namespace {

// A minimal POSIX default ACL (owner, group and others all rwx) in the kernel's extended-attribute
// form: a version word, then (tag, permissions, id) entries, all little-endian.
QByteArray FullAccessDefaultAcl() {
    constexpr uint32_t kVersion = 2;
    constexpr uint16_t kUserObj = 0x01, kGroupObj = 0x04, kOther = 0x20;
    constexpr uint16_t kRwx = 7;
    constexpr uint32_t kUndefinedId = 0xFFFFFFFF;
    QByteArray acl;
    auto put16 = [&acl](uint16_t v) {
        acl.append(char(v & 0xFF));
        acl.append(char(v >> 8));
    };
    auto put32 = [&](uint32_t v) {
        put16(uint16_t(v & 0xFFFF));
        put16(uint16_t(v >> 16));
    };
    put32(kVersion);
    for (uint16_t tag : {kUserObj, kGroupObj, kOther}) {
        put16(tag);
        put16(kRwx);
        put32(kUndefinedId);
    }
    return acl;
}

}  // namespace

QString FolderOfFile(const QString& AFileName) {
    const qsizetype slash = AFileName.lastIndexOf(u'/');
    return slash < 0 ? QString() : AFileName.left(slash + 1);
}

QString RunningExecutable() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return QString::fromStdString(exe.string());
}

bool CreateDirectoryFullAccess(const QString& NewDirectory) {
    const QByteArray path = QFile::encodeName(NewDirectory);
    if (::mkdir(path.constData(), 0777) != 0) return false;
    ::chmod(path.constData(), 0777);
    const QByteArray acl = FullAccessDefaultAcl();
    // File systems without ACL support refuse this; the folder's own mode still grants everybody.
    ::setxattr(path.constData(), "system.posix_acl_default", acl.constData(), size_t(acl.size()), 0);
    return true;
}

}  // namespace korvane::app
