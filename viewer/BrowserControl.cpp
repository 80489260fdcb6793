/*
 * Builds the browser side of the message viewer: one shared profile with restrictive settings, a
 * page per control, and a handler that serves "cid:" parts. A BrowserControl owns a MessagePage,
 * which owns a RequestInterceptor holding the control's RequestPolicy. Every request the page
 * makes is sorted into a RequestKind and checked against that policy. "cid:" requests that pass
 * are answered by the profile's CidSchemeHandler from the lookups windows registered. Navigations
 * are filtered in MessagePage::acceptNavigationRequest, and a request for a new window becomes a
 * LinkCatcherPage that hands the link on and then deletes itself. ShowFile and Clear reset the
 * policy's allowed files before they navigate.
 */
#include "viewer/BrowserControl.h"

#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "viewer/DesktopServices.h"

namespace korvane::viewer {

// Scheme registration and AA_ShareOpenGLContexts must both happen before the application object
// exists; Qt WebEngine expects the context-sharing attribute to be set that early.
void RegisterViewerSchemes() {
    QWebEngineUrlScheme cid(kCidScheme);
    cid.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    // Secure, so a page never treats a part as mixed content. Not local: local pages may not load
    // local resources (file access is off in the profile), and the interceptor decides anyway.
    cid.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(cid);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

// Entries are only appended. An owner may add several, and RemoveLookup drops every entry with
// that owner.
void CidSchemeHandler::AddLookup(const void* AOwner, Lookup ALookup) {
    FLookups.emplace_back(AOwner, std::move(ALookup));
}

void CidSchemeHandler::RemoveLookup(const void* AOwner) {
    std::erase_if(FLookups, [AOwner](const auto& AEntry) { return AEntry.first == AOwner; });
}

// Searches from the newest lookup backwards and stops at the first that finds the part. With no
// lookups, or none that finds it, the job fails as not found.
void CidSchemeHandler::requestStarted(QWebEngineUrlRequestJob* AJob) {
    const QString contentId = ContentIdOfUrl(AJob->requestUrl());
    std::optional<InlinePart> part;
    for (auto entry = FLookups.rbegin(); entry != FLookups.rend() && !part; ++entry) {
        part = entry->second(contentId);
    }
    if (!part) {
        AJob->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The buffer is a child of the job, so it is deleted with the job. It is opened for reading
    // before reply hands it to the engine to read.
    auto* buffer = new QBuffer(AJob);
    buffer->setData(std::move(part->Content));
    buffer->open(QIODevice::ReadOnly);
    AJob->reply(part->MimeType, buffer);
}

ViewerProfile::ViewerProfile(QObject* AParent)
    : QWebEngineProfile(AParent), FCidHandler(new CidSchemeHandler(this)) {
    setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    setSpellCheckEnabled(false);
    QWebEngineSettings* s = settings();
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    // File pages may reach remote URLs as far as the engine is concerned, so the interceptor's
    // policy alone decides when remote pictures load. Other local files stay unreachable.
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
    s->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    s->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    s->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    // Plugins and the PDF viewer are both on, so a PDF attachment shown as the page opens in the
    // built-in viewer, whose extension frames the policy allows.
    s->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, true);
    installUrlSchemeHandler(QByteArray(kCidScheme), FCidHandler);
}

namespace {

// Null until the first SharedViewerProfile call, and again after DeleteSharedProfile runs.
ViewerProfile* gSharedProfile = nullptr;

// Runs from the application object's destructor. Registered after the profile made the browser
// engine start, and such routines run in the reverse order of registration: the profile goes
// before the engine does.
void DeleteSharedProfile() {
    delete gSharedProfile;
    gSharedProfile = nullptr;
}

}  // namespace

// The post routine is registered only in the branch that creates the profile. A call after
// deletion would create a new profile and register the routine again.
ViewerProfile& SharedViewerProfile() {
    if (gSharedProfile == nullptr) {
        gSharedProfile = new ViewerProfile(nullptr);
        qAddPostRoutine(DeleteSharedProfile);
    }
    return *gSharedProfile;
}

namespace {

// Favicons count as images, and every kind of worker counts as a script. Any type not listed here,
// such as a fetch or ping, becomes Other, which the policy tests expect to be blocked even for
// remote URLs.
RequestKind KindOf(QWebEngineUrlRequestInfo::ResourceType AType) {
    switch (AType) {
        case QWebEngineUrlRequestInfo::ResourceTypeMainFrame:
            return RequestKind::Page;
        case QWebEngineUrlRequestInfo::ResourceTypeSubFrame:
            return RequestKind::Frame;
        case QWebEngineUrlRequestInfo::ResourceTypeStylesheet:
            return RequestKind::Style;
        case QWebEngineUrlRequestInfo::ResourceTypeImage:
        case QWebEngineUrlRequestInfo::ResourceTypeFavicon:
            return RequestKind::Image;
        case QWebEngineUrlRequestInfo::ResourceTypeFontResource:
            return RequestKind::Font;
        case QWebEngineUrlRequestInfo::ResourceTypeMedia:
            return RequestKind::Media;
        case QWebEngineUrlRequestInfo::ResourceTypeScript:
        case QWebEngineUrlRequestInfo::ResourceTypeWorker:
        case QWebEngineUrlRequestInfo::ResourceTypeSharedWorker:
        case QWebEngineUrlRequestInfo::ResourceTypeServiceWorker:
            return RequestKind::Script;
        default:
            return RequestKind::Other;
    }
}

// A page made only to catch the address of a link that asked for a new window: the address goes
// where a clicked link goes, and the page removes itself.
class LinkCatcherPage : public QWebEnginePage {
public:
    LinkCatcherPage(QWebEngineProfile* AProfile, MessagePage* AOpener)
        : QWebEnginePage(AProfile, AOpener), FOpener(AOpener) {}

protected:
    // Whatever the address, the page refuses the navigation and schedules its own deletion, so
    // each caught link is handled once. QPointer makes FOpener null if the opener page is
    // destroyed first.
    bool acceptNavigationRequest(const QUrl& AUrl, NavigationType, bool) override {
        if (OpensOnDesktop(AUrl) && FOpener != nullptr && CurrentDesktop().OpenUrl(AUrl)) {
            Q_EMIT FOpener->linkOpened(AUrl);
        }
        deleteLater();
        return false;
    }

private:
    QPointer<MessagePage> FOpener;
};

}  // namespace

// An allowed request is returned untouched, and every other verdict blocks it. The queued call
// uses this as its context, so if the interceptor is destroyed before delivery, no signal is sent.
void RequestInterceptor::interceptRequest(QWebEngineUrlRequestInfo& AInfo) {
    const QUrl url = AInfo.requestUrl();
    const RequestVerdict verdict = FPolicy.Check(url, KindOf(AInfo.resourceType()));
    if (verdict == RequestVerdict::Allow) return;
    AInfo.block(true);
    // Announced after the engine is done with the request, never from inside its call.
    QMetaObject::invokeMethod(
        this,
        [this, url, verdict] {
            // A BlockRemote verdict raises both signals, remoteContentBlocked first; a Block
            // verdict raises only requestBlocked.
            if (verdict == RequestVerdict::BlockRemote) Q_EMIT remoteContentBlocked(url);
            Q_EMIT requestBlocked(url);
        },
        Qt::QueuedConnection);
}

// The interceptor is a child of the page and set on this page alone, so each control checks its
// requests against its own policy.
MessagePage::MessagePage(QWebEngineProfile* AProfile, QObject* AParent)
    : QWebEnginePage(AProfile, AParent), FInterceptor(new RequestInterceptor(this)) {
    setUrlRequestInterceptor(FInterceptor);
}

bool MessagePage::acceptNavigationRequest(const QUrl& AUrl, NavigationType AType,
                                          bool AIsMainFrame) {
    if (AType == NavigationTypeLinkClicked) {
        // A jump inside the page ("#section") stays in the page.
        if (AUrl.matches(url(), QUrl::RemoveFragment) && AUrl.hasFragment()) return true;
        if (OpensOnDesktop(AUrl) && CurrentDesktop().OpenUrl(AUrl)) Q_EMIT linkOpened(AUrl);
        return false;
    }
    // Form submissions are always refused. Typed URLs, reloads, redirects and history moves fall
    // through to true.
    if (AType == NavigationTypeFormSubmitted) return false;
    // The program's own navigations, reloads and frames: the interceptor decides what loads.
    Q_UNUSED(AIsMainFrame);
    return true;
}

// The engine navigates the returned page to the link's address, and
// LinkCatcherPage::acceptNavigationRequest then handles it as a clicked link.
QWebEnginePage* MessagePage::createWindow(WebWindowType) {
    return new LinkCatcherPage(profile(), this);
}

BrowserControl::BrowserControl(QWebEngineProfile* AProfile, QWidget* AParent)
    : QWebEngineView(AParent), FPage(new MessagePage(AProfile, this)) {
    setPage(FPage);
}

// The allowed list is replaced before navigating, so the first request for the file already passes
// the policy and the previous message's files no longer do.
void BrowserControl::ShowFile(const QString& AFileName) {
    Policy().SetAllowedFiles({AFileName});
    setUrl(QUrl::fromLocalFile(AFileName));
}

// Empties the allowed list before loading about:blank, which the policy tests expect to be allowed
// in any state.
void BrowserControl::Clear() {
    Policy().SetAllowedFiles({});
    setUrl(QUrl(QStringLiteral("about:blank")));
}

// The menu lives on the stack, and exec blocks until it closes. Without a context request, the
// link is an empty URL, which OpensOnDesktop rejects, so the link actions appear only for web and
// mail links.
void BrowserControl::contextMenuEvent(QContextMenuEvent* AEvent) {
    // Only what reading needs: no navigation, page saving or source view.
    QMenu menu(this);
    menu.addAction(pageAction(QWebEnginePage::Copy));
    const QWebEngineContextMenuRequest* request = lastContextMenuRequest();
    const QUrl link = request != nullptr ? request->linkUrl() : QUrl();
    if (OpensOnDesktop(link)) {
        menu.addAction(tr("Open Link"), this, [this, link] {
            // linkOpened is emitted only when the desktop reports it opened the link.
            if (CurrentDesktop().OpenUrl(link)) Q_EMIT FPage->linkOpened(link);
        });
        menu.addAction(tr("Copy Link Address"), this, [link] {
            // FullyEncoded keeps percent-escapes, so the copied address can be pasted back as a
            // valid URL.
            QGuiApplication::clipboard()->setText(link.toString(QUrl::FullyEncoded));
        });
    }
    menu.addSeparator();
    menu.addAction(pageAction(QWebEnginePage::SelectAll));
    menu.exec(AEvent->globalPos());
}

}  // namespace korvane::viewer
