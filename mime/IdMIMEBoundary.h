// The stack of open multipart boundaries of one message, each with the index (in the message's
// parts) of the part that opened it; -1 stands for the message itself. The top of the stack is
// the boundary that the body reader is looking for now.
#pragma once

#include <QString>
#include <vector>

namespace korvane::mime {

class TIdMIMEBoundary {
public:
    // Puts ABoundary on top, opened by the part at index AParentPart (-1: the message).
    void Push(const QString& ABoundary, int AParentPart);
    // Removes the top entry; nothing when the stack is empty.
    void Pop();
    void Clear() { FEntries.clear(); }
    int Count() const { return static_cast<int>(FEntries.size()); }
    // The top boundary, or empty text when the stack is empty.
    QString Boundary() const;
    // The part that opened the top boundary, or -1 when the stack is empty.
    int ParentPart() const;

private:
    struct Entry {
        QString Boundary;
        int ParentPart;
    };
    // The top of the stack is the last entry.
    std::vector<Entry> FEntries;
};

}  // namespace korvane::mime
