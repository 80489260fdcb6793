// Building a folder's search index from its message files ("Messages/M_<ID>.txt"), for a folder
// imported before the index existed or whose index is missing, damaged or of another version.
//
// Messages are decoded on threads of their own (each with its own message object) and written in
// ID order on the calling thread, which also reports progress and asks whether to stop. The new
// index replaces the old one only when every message is in it; a stop or an error leaves the old
// one as it was.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace korvane::store {
class Table;
}

namespace korvane::searchindex {

// How the caller follows a reindex; called on the thread that runs it.
class ReindexHost {
public:
    virtual ~ReindexHost() = default;
    // ADone of ATotal messages are in the new index.
    virtual void Progress(int ADone, int ATotal) = 0;
    // Asked between messages; true ends the reindex without changing the folder's index.
    virtual bool StopRequested() = 0;
};

struct ReindexResult {
    bool Stopped = false;
    int Indexed = 0;
    // One line per message whose file could not be read or decoded: "<file>: <reason>". Such a
    // message is still in the index (by its ID and size), so the index keeps matching the table.
    QStringList Errors;
};

// A message file could not be read: "%1" is its name, "%2" the reason.
inline constexpr char16_t kMessageFileUnreadable[] = u"%1: %2";

// The file of message AId in program folder AFolder.
QString MessageFilePath(const QString& AFolder, int AId);

// The IDs of the visible rows of ATable (every row when it is not filtered), in row order.
std::vector<int> TableMessageIds(const store::Table& ATable);

// The IDs of the message table file of AFolder. Raises StoreError when it cannot be loaded.
std::vector<int> LoadMessageTableIds(const QString& AFolder);

// Threads a reindex decodes on by default: one per processor, at most four.
int DefaultReindexThreads();

// Builds the index of AFolder for the messages AIds, decoding on AThreads threads (0: on the
// calling thread). Raises SearchIndexError when the index cannot be written.
ReindexResult Reindex(const QString& AFolder, const std::vector<int>& AIds, ReindexHost& AHost,
                      int AThreads = DefaultReindexThreads());

}  // namespace korvane::searchindex
