// Gmail labels: reading them from a message's "X-Gmail-Labels" header, telling the system labels
// Gmail writes (Inbox, Sent, Starred, Unread, ...) from the user's own, and arranging a label list
// for display.
//
// The header value is a comma-separated list. A label holding a comma is written in double quotes
// (a backslash escapes a quote or a backslash inside them); a label with characters outside ASCII
// is written as encoded words, possibly several, and the header may be folded anywhere. Names are
// kept as Gmail wrote them, decoded, in the account's language. Nothing here raises.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace korvane::searchindex {

// The labels of the raw (8-bit, unfolded or folded) header value, in header order, decoded and
// trimmed; empty items and repeats of an earlier label are left out.
QStringList ParseGmailLabels(const QString& ARawValue);

enum class LabelKind {
    System,    // a label Gmail itself sets: Inbox, Sent, Trash, Spam, Starred, Unread, ...
    Category,  // an inbox tab: "Category Social", "Category Promotions", ...
    User,      // any other label: the user's own
};

// Labels of the Category kind are shown under this heading, by the name after "Category ".
inline constexpr char16_t kCategoriesGroup[] = u"Categories";

// The kind of a label name; system names and the "Category " prefix are matched ignoring case.
LabelKind KindOfLabel(const QString& AName);

// The key a label is searched by: the name without case and accents, with every run of characters
// other than letters and digits made one hyphen (none at either end), so "label:work-projects"
// finds "Work Projects", "Work/Projects" and "Work, Projects", and "label:relatorios" finds
// "Relatórios".
QString LabelSearchKey(const QString& AName);

// The name of the Gmail system label that an operator value stands for, or empty text: "inbox",
// "sent", "trash", "spam", "drafts", "chats", "starred", "important", "unread" (matched ignoring
// case) give "Inbox", "Sent", ... as Gmail writes them in a backup.
QStringList SystemLabelNames(const QString& AValue);

struct LabelCount {
    QString Name;
    int Messages = 0;
};

// One line of a label list as a window shows it.
struct LabelEntry {
    QString Name;         // the label as stored and searched ("Category Social")
    QString DisplayName;  // what the list shows ("Social" for a category, else Name)
    LabelKind Kind = LabelKind::User;
    QString Group;        // kCategoriesGroup for categories, else empty
    int Messages = 0;
};

// The labels in display order: system labels first in Gmail's order (Inbox, Starred, Snoozed,
// Important, Sent, Drafts, ...), then the categories, then the user's labels in alphabetical order
// ignoring case and accents (ties by exact name, so the order never depends on the input's).
std::vector<LabelEntry> ArrangeLabels(const std::vector<LabelCount>& ALabels);

}  // namespace korvane::searchindex
