#include "mime/IdMessageClient.h"

#include "mime/IdIOHandler.h"
#include "mime/IdMessage.h"

namespace korvane::mime {

namespace {

// Points the client at a line source for one scope and back to none when it ends, also when it
// ends with an exception.
class IOHandlerScope {
public:
    IOHandlerScope(TIdMessageClient& AClient, TIdIOHandler& AHandler) : FClient(AClient) {
        FClient.SetIOHandler(&AHandler);
    }
    ~IOHandlerScope() { FClient.SetIOHandler(nullptr); }
    IOHandlerScope(const IOHandlerScope&) = delete;
    IOHandlerScope& operator=(const IOHandlerScope&) = delete;

private:
    TIdMessageClient& FClient;
};

}  // namespace

void OpenFileForReading(QFile& AFile) {
    if (!AFile.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        throw FileOpenError(
            QString::fromUtf16(kCannotOpenFile).arg(AFile.fileName(), AFile.errorString()));
    }
}

void TIdMessageClient::ProcessMessage(TIdMessage& AMsg, QIODevice& AStream, bool AHeaderOnly) {
    TIdIOHandlerStreamMsg handler(&AStream);
    handler.SetMaxLineLength(kIdMaxLineLength);
    IOHandlerScope scope(*this, handler);
    handler.Open();
    ProcessMessage(AMsg, AHeaderOnly);
}

void TIdMessageClient::ProcessMessage(TIdMessage& AMsg, const QString& AFilename,
                                      bool AHeaderOnly) {
    QFile file(AFilename);
    OpenFileForReading(file);
    ProcessMessage(AMsg, file, AHeaderOnly);
}

void TIdMessageClient::ProcessMessage(TIdMessage& AMsg, bool AHeaderOnly) {
    if (FIOHandler == nullptr) return;
    const QString last = ReadHeaderBlock(AMsg, QString());
    // An empty last line is the blank line that ends the header block; "." means the data ended
    // inside the header block and there is no body.
    if (last.isEmpty() && !AHeaderOnly) ReadBodyBlock(AMsg, QStringLiteral("."));
}

QString TIdMessageClient::ReadHeaderBlock(TIdMessage& AMsg, const QString& AAltTerm) {
    static const QString kLF = QStringLiteral("\n");
    static const QString kDelim = QStringLiteral(".");
    QString line;
    bool msgEnd = false;
    for (;;) {
        line = FIOHandler->ReadLnRFC(msgEnd, kLF, kDelim);
        // The end of the data ends the block whatever AAltTerm is: no line follows it.
        if (msgEnd) break;
        if (line == AAltTerm) break;
        if (!line.isEmpty()) AMsg.Headers().Add(line);
    }
    AMsg.ProcessHeaders();
    return line;
}

void TIdMessageClient::ReadBodyBlock(TIdMessage& AMsg, const QString& ADelim) {
    static const QString kLF = QStringLiteral("\n");
    QStringList& body = AMsg.Body();
    bool msgEnd = false;
    for (;;) {
        QString line = FIOHandler->ReadLnRFC(msgEnd, kLF, ADelim);
        if (msgEnd) break;
        body.append(std::move(line));
    }
}

}  // namespace korvane::mime
