/*
 * Handles Gmail label names taken from a message header. ParseGmailLabels splits the raw value at
 * commas outside quotes and encoded words, unquotes and decodes each item, and drops empty and
 * repeated names. KindOfLabel sorts names into Gmail's own labels, inbox categories ("Category "
 * plus a name) and user labels. ArrangeLabels orders labels for display by that kind, by a rank
 * within the system list or category order, and then by a key free of case and accents.
 * LabelSearchKey and SystemLabelNames map names and search words to comparable forms.
 */
#include "searchindex/GmailLabels.h"

#include <algorithm>
#include <array>

#include "mime/IdCoderHeader.h"

namespace korvane::searchindex {

namespace {

// Gmail's own labels in the order its label list shows them; "Draft"/"Drafts" and "Chat"/"Chats"
// both occur in backups.
constexpr std::array<const char16_t*, 16> kSystemLabels = {
    u"Inbox", u"Starred", u"Snoozed", u"Important", u"Sent",   u"Scheduled",
    u"Drafts", u"Draft",  u"Chats",   u"Chat",      u"Spam",   u"Trash",
    u"Unread", u"Opened", u"Archived", u"All Mail",
};

// The inbox tabs in Gmail's order; "Personal" is the tab Gmail shows as "Primary".
constexpr std::array<const char16_t*, 5> kCategoryOrder = {u"Personal", u"Social", u"Promotions",
                                                           u"Updates", u"Forums"};

// The trailing blank is part of the prefix.
constexpr char16_t kCategoryPrefix[] = u"Category ";

// Case-insensitive; -1 when the name is not one of Gmail's own labels.
int SystemRank(const QString& AName) {
    for (std::size_t i = 0; i < kSystemLabels.size(); ++i) {
        if (AName.compare(QStringView(kSystemLabels[i]), Qt::CaseInsensitive) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool IsCategory(const QString& AName) {
    const QStringView prefix(kCategoryPrefix);
    // "Category Social" is a category; "Category" or "Category " followed only by blanks is not.
    return AName.size() > prefix.size() && AName.startsWith(prefix, Qt::CaseInsensitive) &&
           !AName.sliced(prefix.size()).trimmed().isEmpty();
}

QString CategoryName(const QString& AName) {
    // Example: "Category  Social" gives "Social" once the blanks are trimmed.
    return AName.sliced(QStringView(kCategoryPrefix).size()).trimmed();
}

int CategoryRank(const QString& ADisplayName) {
    for (std::size_t i = 0; i < kCategoryOrder.size(); ++i) {
        if (ADisplayName.compare(QStringView(kCategoryOrder[i]), Qt::CaseInsensitive) == 0) {
            return static_cast<int>(i);
        }
    }
    // Unknown category names rank after the five known ones and are ordered among themselves by
    // their sort key.
    return static_cast<int>(kCategoryOrder.size());
}

// A name compared without case and accents, so "Árvore" sorts among the A's whatever the locale.
QString SortKey(const QString& AName) {
    // NFD splits "Á" into "A" plus a combining accent, which the loop then drops.
    const QString decomposed = AName.normalized(QString::NormalizationForm_D);
    QString key;
    key.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (!c.isMark()) key += c;
    }
    return key.toCaseFolded();
}

bool IsFoldWhite(QChar AChar) { return AChar == u' ' || AChar == u'\t'; }

// The item text of one raw list entry: quotes taken off (with their backslash escapes), then
// encoded words decoded.
QString ItemText(QStringView ARaw) {
    QStringView raw = ARaw.trimmed();
    if (raw.startsWith(u'"')) {
        QString unquoted;
        qsizetype i = 1;
        // Stops at the closing quote or at the end; a backslash makes the next character literal.
        for (; i < raw.size() && raw[i] != u'"'; ++i) {
            // A backslash in last place is kept as itself.
            if (raw[i] == u'\\' && i + 1 < raw.size()) ++i;
            unquoted += raw[i];
        }
        // Text after the closing quote is kept: a stray quote must not lose the rest of a name.
        if (i + 1 < raw.size()) unquoted += raw.sliced(i + 1);
        return mime::DecodeEncodedWords(unquoted).trimmed();
    }
    return mime::DecodeEncodedWords(raw.toString()).trimmed();
}

}  // namespace

QStringList ParseGmailLabels(const QString& ARawValue) {
    // Unfolding takes out the line breaks only; the white space after them stays.
    QString value = ARawValue;
    // Example: "a,\r\n b" becomes "a, b".
    value.remove(u'\r').remove(u'\n');
    QStringList labels;
    const auto addItem = [&labels](QStringView raw) {
        const QString name = ItemText(raw);
        // Names are compared after decoding and with case, so "Work" and "work" are both kept.
        if (!name.isEmpty() && !labels.contains(name)) labels.append(name);
    };
    const qsizetype len = value.size();
    qsizetype itemStart = 0;
    bool inQuotes = false;
    qsizetype i = 0;
    while (i < len) {
        const QChar c = value[i];
        if (inQuotes) {
            if (c == u'\\') {
                // Skips the escaped character, so \" does not end the quotes.
                i += 2;
                continue;
            }
            if (c == u'"') inQuotes = false;
            ++i;
            continue;
        }
        if (c == u'"') {
            inQuotes = true;
            ++i;
            continue;
        }
        // "=?" may open an encoded word.
        if (c == u'=' && i + 1 < len && value[i + 1] == u'?') {
            // An encoded word may hold a comma in its data: it is skipped whole.
            qsizetype tokenEnd = i;
            while (tokenEnd + 1 < len && !IsFoldWhite(value[tokenEnd + 1])) ++tokenEnd;
            qsizetype wordStart = 0;
            QString charset, encoding, data;
            // The token is skipped only when an encoded word starts exactly at i; otherwise "=" is
            // read as an ordinary character.
            if (mime::FindEncodedWord(value, i, wordStart, tokenEnd, charset, encoding,
                                      data) &&
                wordStart == i) {
                // Resumes after the token, so a comma inside it never splits an item.
                i = tokenEnd + 1;
                continue;
            }
        }
        if (c == u',') {
            // An empty item, as in "a,,b", is dropped by addItem.
            addItem(QStringView(value).sliced(itemStart, i - itemStart));
            itemStart = i + 1;
        }
        ++i;
    }
    // The text after the last comma; a value ending in a comma adds nothing here.
    if (itemStart < len) addItem(QStringView(value).sliced(itemStart));
    return labels;
}

LabelKind KindOfLabel(const QString& AName) {
    // System names are checked first, so a name in kSystemLabels is never treated as a category.
    if (SystemRank(AName) >= 0) return LabelKind::System;
    if (IsCategory(AName)) return LabelKind::Category;
    return LabelKind::User;
}

QString LabelSearchKey(const QString& AName) {
    const QString folded = SortKey(AName);
    QString key;
    key.reserve(folded.size());
    bool separator = false;
    for (const QChar c : folded) {
        // Surrogate halves are kept as they are, so characters outside the basic plane survive
        // even though neither half counts as a letter.
        if (c.isLetterOrNumber() || c.isSurrogate()) {
            // A run of other characters becomes one dash, and none is added at the start; trailing
            // ones add nothing. Example: " Work / Projects " gives "work-projects".
            if (separator && !key.isEmpty()) key += u'-';
            key += c;
            separator = false;
        } else {
            separator = true;
        }
    }
    return key;
}

QStringList SystemLabelNames(const QString& AValue) {
    struct Alias {
        const char16_t* Value;
        QStringList Names;
    };
    static const std::array<Alias, 9> kAliases = {{
        {u"inbox", {QStringLiteral("Inbox")}},
        {u"sent", {QStringLiteral("Sent")}},
        {u"trash", {QStringLiteral("Trash")}},
        {u"spam", {QStringLiteral("Spam")}},
        {u"drafts", {QStringLiteral("Drafts"), QStringLiteral("Draft")}},
        {u"chats", {QStringLiteral("Chats"), QStringLiteral("Chat")}},
        {u"starred", {QStringLiteral("Starred")}},
        {u"important", {QStringLiteral("Important")}},
        {u"unread", {QStringLiteral("Unread")}},
    }};
    for (const Alias& alias : kAliases) {
        // Case-insensitive; "drafts" and "chats" give both spellings found in backups, and an
        // unknown value gives an empty list.
        if (AValue.compare(QStringView(alias.Value), Qt::CaseInsensitive) == 0) return alias.Names;
    }
    return {};
}

std::vector<LabelEntry> ArrangeLabels(const std::vector<LabelCount>& ALabels) {
    struct Keyed {
        LabelEntry Entry;
        int Rank;  // position among system labels or categories
        QString Sort;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(ALabels.size());
    for (const LabelCount& label : ALabels) {
        // By default DisplayName is the name, the group is empty and the rank is 0, which is what
        // user labels keep.
        Keyed k{{label.Name, label.Name, KindOfLabel(label.Name), QString(), label.Messages}, 0, {}};
        if (k.Entry.Kind == LabelKind::System) {
            k.Rank = SystemRank(label.Name);
        } else if (k.Entry.Kind == LabelKind::Category) {
            k.Entry.DisplayName = CategoryName(label.Name);
            k.Entry.Group = QString::fromUtf16(kCategoriesGroup);
            k.Rank = CategoryRank(k.Entry.DisplayName);
        }
        k.Sort = SortKey(k.Entry.DisplayName);
        keyed.push_back(std::move(k));
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        // Kinds are ordered by their enum values.
        if (a.Entry.Kind != b.Entry.Kind) return a.Entry.Kind < b.Entry.Kind;
        if (a.Rank != b.Rank) return a.Rank < b.Rank;
        if (a.Sort != b.Sort) return a.Sort < b.Sort;
        // Names whose keys are equal, such as "Work" and "work", are ordered by their exact text,
        // so the result does not depend on input order.
        return a.Entry.Name < b.Entry.Name;
    });
    std::vector<LabelEntry> result;
    result.reserve(keyed.size());
    for (Keyed& k : keyed) result.push_back(std::move(k.Entry));
    return result;
}

}  // namespace korvane::searchindex
