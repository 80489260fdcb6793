// The search language: Gmail's operators, parsed into a tree that searchindex/QuerySql.h turns
// into SQL.
//
//   query    := sequence
//   sequence := ( or-term [ "AND" ] )*        terms side by side must all match
//   or-term  := unary ( "OR" unary )*          OR binds tighter than the implicit AND, as in Gmail:
//                                              "from:ana OR from:bia report" is
//                                              (from:ana OR from:bia) AND report
//   unary    := "-" unary | primary            "-" negates the term right after it
//   primary  := "(" sequence ")"               grouping
//             | "{" sequence "}"               any of the terms inside (Gmail's braces)
//             | NAME ":" value                 an operator (names ignore case)
//             | "\"" phrase "\""               words in this order, next to each other
//             | word                           anything up to white space, ( ) { }
//   value    := word | "\"" phrase "\"" | "(" sequence ")" | "{" sequence "}"
//                                              a group applies the operator to each bare word
//                                              or phrase in it: from:(ana OR bia)
//
// "OR" and "AND" are keywords only in capitals. A word that looks like an operator but names none
// ("http://x", "re:") is a word. Words and phrases match whole words of the subject, the body,
// the names and addresses of sender and recipients and the attachment names, ignoring case and
// accents; a word with punctuation ("ana@example.com", "report.pdf") matches as the phrase of its
// parts.
//
// Operators:
//   from: to: cc: bcc: subject: filename:     words or phrase in that field only (filename: also
//                                             finds an extension: filename:pdf)
//   label:NAME                                a label, ignoring case; "-" or a space for a space
//                                             or "/": label:work-projects finds "Work Projects"
//   category:NAME                             an inbox tab ("primary" is the label "Personal")
//   in:inbox in:sent in:trash in:spam in:drafts in:chats, is:starred is:important is:unread,
//   is:read (not unread)                      Gmail's system labels; in:OTHER is label:OTHER;
//                                             in:anywhere matches every message
//   has:attachment
//   before:DATE older:DATE                    dated before DATE 00:00 in the query's time zone
//   after:DATE newer:DATE                     dated at or after DATE 00:00; DATE is YYYY/MM/DD
//                                             (or YYYY-MM-DD)
//   older_than:P newer_than:P                 dated before / at or after now minus P: a number
//                                             followed by d (days), m (months) or y (years)
//   larger:N size:N smaller:N                 message file larger / smaller than N bytes; N may
//                                             end in K or M (1024 and 1024 * 1024, KB, MB too)
//
// A message without a readable date matches no date operator, so "-before:..." matches it.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <vector>

#include "common/Exception.h"

namespace korvane::searchindex {

// The query text is malformed. `Message()` says what and where; the window can mark the bad part
// from `Start` and `Length` (0-based, in UTF-16 code units of the query text).
class QuerySyntaxError : public korvane::Exception {
public:
    QuerySyntaxError(const QString& AReason, qsizetype AStart, qsizetype ALength,
                     const QString& AQuery);
    const QString& Reason() const { return FReason; }
    qsizetype Start() const { return FStart; }
    qsizetype Length() const { return FLength; }

private:
    QString FReason;
    qsizetype FStart;
    qsizetype FLength;
};

// The whole message: "%1" the reason, "%2" the 1-based position, "%3" the offending text.
inline constexpr char16_t kQueryErrorAt[] = u"%1 at position %2: %3";
// The reasons.
inline constexpr char16_t kQueryMissingValue[] = u"Missing value after the operator";
inline constexpr char16_t kQueryUnknownValue[] = u"Unknown value (expected %1)";
inline constexpr char16_t kQueryInvalidDate[] = u"Invalid date (expected YYYY/MM/DD)";
inline constexpr char16_t kQueryInvalidPeriod[] =
    u"Invalid period (expected a number followed by d, m or y)";
inline constexpr char16_t kQueryInvalidSize[] =
    u"Invalid size (expected a number, optionally followed by K or M)";
inline constexpr char16_t kQueryMissingQuote[] = u"Missing closing quote";
inline constexpr char16_t kQueryMissingClose[] = u"Missing \"%1\"";
inline constexpr char16_t kQueryUnexpected[] = u"Unexpected \"%1\"";
inline constexpr char16_t kQueryDanglingKeyword[] = u"\"%1\" needs a term on each side";
inline constexpr char16_t kQueryDanglingMinus[] = u"\"-\" needs a term right after it";
inline constexpr char16_t kQueryEmptyGroup[] = u"Empty group";
inline constexpr char16_t kQueryNothingToSearch[] = u"Nothing to search for";
// "%1" is the limit.
inline constexpr char16_t kQueryTooDeep[] = u"Too many nested groups (at most %1)";
inline constexpr char16_t kQueryTooManyTerms[] = u"Too many terms (at most %1)";

// Limits that keep the parser's recursion and the SQL it leads to within bounds (the full-text
// query language and SQLite both refuse deeper or longer expressions).
inline constexpr int kMaxQueryDepth = 20;
inline constexpr int kMaxQueryTerms = 256;

enum class TextField { Any, From, To, Cc, Bcc, Subject, Filename };

struct QueryNode {
    enum class Kind {
        All,            // every message
        And,            // every child matches (two or more children)
        Or,             // some child matches (two or more children)
        Not,            // the one child does not match
        Text,           // Text in Field
        Label,          // a label whose search key is one of Keys
        HasAttachment,  //
        DateBefore,     // date < Value (seconds since 1970 UTC)
        DateFrom,       // date >= Value
        SizeAbove,      // size > Value (bytes)
        SizeBelow,      // size < Value
    };
    Kind Type = Kind::All;
    TextField Field = TextField::Any;
    QString Text;
    QStringList Keys;
    qint64 Value = 0;
    std::vector<QueryNode> Children;
    // The part of the query text the node came from.
    qsizetype Start = 0;
    qsizetype Length = 0;
};

// What relative dates and day boundaries are counted from: the current instant and the time zone
// in which dates like 2019/03/10 begin.
struct QueryContext {
    QDateTime Now;
    QTimeZone Zone;
};

// The real clock and the system time zone.
QueryContext CurrentQueryContext();

// The tree of AQuery; an empty (or blank) query is Kind::All. Raises QuerySyntaxError.
QueryNode ParseQuery(const QString& AQuery, const QueryContext& AContext);

// A one-line form of the tree, for tests and diagnostics:
//   (and (or any:"a" from:"b") (not label:inbox) has:attachment date<2019-03-10T00:00:00Z size>1024)
QString DescribeQuery(const QueryNode& ANode);

}  // namespace korvane::searchindex
