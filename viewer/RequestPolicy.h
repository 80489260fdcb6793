// Which requests a browser control of the viewer may make. A message may show its own body file,
// the files of its own attachments and its own parts ("cid:"); it never reaches the network
// unless the reader asked for remote content, and even then only pictures, style sheets, fonts
// and media load: never scripts, frames, pages or anything a script would fetch.
//
// A value type; the window keeps one per browser control and consults it for every request.
#pragma once

#include <QSet>
#include <QString>
#include <QUrl>

namespace korvane::viewer {

// What a request is for, as far as the policy cares.
enum class RequestKind {
    Page,   // the control's own page (main frame)
    Frame,  // a frame inside the page
    Image,
    Style,
    Font,
    Media,
    Script,
    Other,  // anything else: fetches, pings, prefetches, objects, workers
};

enum class RequestVerdict {
    Allow,
    // Blocked remote content that "show remote content" would let through.
    BlockRemote,
    Block,
};

// The scheme of the message's own parts: "cid:<Content-ID>".
inline constexpr char kCidScheme[] = "cid";

class RequestPolicy {
public:
    // Local files the control may load (the body file, the message's attachment files). Compared
    // as absolute, cleaned paths.
    void SetAllowedFiles(const QStringList& AFileNames);
    void AddAllowedFile(const QString& AFileName);
    bool RemoteAllowed() const { return FRemoteAllowed; }
    void SetRemoteAllowed(bool AAllowed) { FRemoteAllowed = AAllowed; }

    RequestVerdict Check(const QUrl& AUrl, RequestKind AKind) const;

    // Whether AUrl is one of the allowed local files.
    bool IsAllowedFile(const QUrl& AUrl) const;

private:
    QSet<QString> FFiles;
    bool FRemoteAllowed = false;
};

// Whether a link to AUrl, clicked inside a message, is handed to the desktop (its browser or mail
// program): http, https and mailto links are; nothing else is opened at all.
bool OpensOnDesktop(const QUrl& AUrl);

}  // namespace korvane::viewer
