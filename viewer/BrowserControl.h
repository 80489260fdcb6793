// The viewer's browser controls: a web view on a profile of the viewer's own (off the record,
// JavaScript off), whose every request passes a RequestPolicy (viewer/RequestPolicy.h), whose
// "cid:" requests are answered from the message's own parts, and whose clicked links go to the
// desktop's browser or mail program instead of being followed inside the control.
//
// Lifetimes: every control of the program shares one profile (SharedViewerProfile), made on first
// use and kept until the application object goes, so opening a message does not start the browser
// side afresh. Pages must go before the profile: windows delete theirs when they close.
#pragma once

#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "viewer/MessageView.h"
#include "viewer/RequestPolicy.h"

namespace korvane::viewer {

// Registers the "cid" URL scheme with the browser engine. Must run once before the application
// object is made (the program's main and every test main call it).
void RegisterViewerSchemes();

// Answers "cid:" requests with the part a registered lookup finds (the most recently registered
// first), or "not found". Each viewer window registers the lookup of the message it shows.
class CidSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    using Lookup = std::function<std::optional<InlinePart>(const QString& AContentId)>;
    explicit CidSchemeHandler(QObject* AParent = nullptr) : QWebEngineUrlSchemeHandler(AParent) {}
    // AOwner identifies the lookup for RemoveLookup; it must remove it before it goes.
    void AddLookup(const void* AOwner, Lookup ALookup);
    void RemoveLookup(const void* AOwner);
    void requestStarted(QWebEngineUrlRequestJob* AJob) override;

private:
    std::vector<std::pair<const void*, Lookup>> FLookups;
};

// An off-the-record profile with the viewer's settings: no JavaScript in pages, no dropped
// files navigating, no prefetching or pings; the built-in PDF viewer on; "cid:" served by
// CidHandler().
class ViewerProfile : public QWebEngineProfile {
    Q_OBJECT
public:
    explicit ViewerProfile(QObject* AParent = nullptr);
    CidSchemeHandler& CidHandler() { return *FCidHandler; }

private:
    CidSchemeHandler* FCidHandler;
};

// The profile every browser control of the viewer uses. Needs the application object; deleted
// when the application object is destroyed, before the browser engine shuts down.
ViewerProfile& SharedViewerProfile();

// Blocks every request its policy does not allow. Blocked remote content is announced, so the
// window can offer to show it.
class RequestInterceptor : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    explicit RequestInterceptor(QObject* AParent = nullptr)
        : QWebEngineUrlRequestInterceptor(AParent) {}
    RequestPolicy& Policy() { return FPolicy; }
    void interceptRequest(QWebEngineUrlRequestInfo& AInfo) override;

Q_SIGNALS:
    void remoteContentBlocked(const QUrl& AUrl);
    void requestBlocked(const QUrl& AUrl);

private:
    RequestPolicy FPolicy;
};

// A page that keeps to its message: links open on the desktop (http, https, mailto) or not at
// all, forms are not sent, and a link asking for a new window is handled like any other link.
class MessagePage : public QWebEnginePage {
    Q_OBJECT
public:
    MessagePage(QWebEngineProfile* AProfile, QObject* AParent);
    RequestInterceptor& Interceptor() { return *FInterceptor; }

Q_SIGNALS:
    // A link was handed to the desktop.
    void linkOpened(const QUrl& AUrl);

protected:
    bool acceptNavigationRequest(const QUrl& AUrl, NavigationType AType,
                                 bool AIsMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType AType) override;

private:
    RequestInterceptor* FInterceptor;
};

// A browser control of the viewer.
class BrowserControl : public QWebEngineView {
    Q_OBJECT
public:
    BrowserControl(QWebEngineProfile* AProfile, QWidget* AParent);
    MessagePage& Page() { return *FPage; }
    RequestPolicy& Policy() { return FPage->Interceptor().Policy(); }
    // Shows local file AFileName, which becomes the one page file the control may load.
    void ShowFile(const QString& AFileName);
    // Shows nothing, and forgets every allowed file.
    void Clear();

protected:
    void contextMenuEvent(QContextMenuEvent* AEvent) override;

private:
    MessagePage* FPage;
};

}  // namespace korvane::viewer
