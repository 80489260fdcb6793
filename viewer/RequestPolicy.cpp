#include "viewer/RequestPolicy.h"

#include <QDir>
#include <QFileInfo>

namespace korvane::viewer {

namespace {

QString NormalPath(const QString& AFileName) {
    return QDir::cleanPath(QFileInfo(AFileName).absoluteFilePath());
}

bool IsRemoteScheme(const QString& AScheme) {
    return AScheme == u"http" || AScheme == u"https" || AScheme == u"ftp" || AScheme == u"ws" ||
           AScheme == u"wss";
}

// Schemes that never leave the machine and that the browser itself needs: inline data, the empty
// page, and the built-in PDF viewer's own resources.
bool IsInternalScheme(const QString& AScheme) {
    return AScheme == u"data" || AScheme == u"about" || AScheme == u"chrome-extension" ||
           AScheme == u"chrome";
}

bool RemoteContentKind(RequestKind AKind) {
    return AKind == RequestKind::Image || AKind == RequestKind::Style ||
           AKind == RequestKind::Font || AKind == RequestKind::Media;
}

}  // namespace

void RequestPolicy::SetAllowedFiles(const QStringList& AFileNames) {
    FFiles.clear();
    for (const QString& name : AFileNames) AddAllowedFile(name);
}

void RequestPolicy::AddAllowedFile(const QString& AFileName) {
    if (!AFileName.isEmpty()) FFiles.insert(NormalPath(AFileName));
}

bool RequestPolicy::IsAllowedFile(const QUrl& AUrl) const {
    if (!AUrl.isLocalFile() || !AUrl.host().isEmpty()) return false;
    return FFiles.contains(NormalPath(AUrl.toLocalFile()));
}

RequestVerdict RequestPolicy::Check(const QUrl& AUrl, RequestKind AKind) const {
    const QString scheme = AUrl.scheme().toLower();
    if (scheme == u"file")
        return IsAllowedFile(AUrl) ? RequestVerdict::Allow : RequestVerdict::Block;
    if (scheme == QLatin1String(kCidScheme)) {
        // Parts are content of the page, never a page of their own.
        return AKind == RequestKind::Page ? RequestVerdict::Block : RequestVerdict::Allow;
    }
    if (IsInternalScheme(scheme)) {
        if (scheme == u"about") return RequestVerdict::Allow;
        // A data URL may hold a page with anything in it: only as content inside the message.
        // The browser's own pages are never the control's page.
        if (AKind == RequestKind::Page) return RequestVerdict::Block;
        if (scheme == u"data" && AKind == RequestKind::Frame) return RequestVerdict::Block;
        return RequestVerdict::Allow;
    }
    if (IsRemoteScheme(scheme) && RemoteContentKind(AKind)) {
        return FRemoteAllowed ? RequestVerdict::Allow : RequestVerdict::BlockRemote;
    }
    return RequestVerdict::Block;
}

bool OpensOnDesktop(const QUrl& AUrl) {
    const QString scheme = AUrl.scheme().toLower();
    return AUrl.isValid() && (scheme == u"http" || scheme == u"https" || scheme == u"mailto");
}

}  // namespace korvane::viewer
