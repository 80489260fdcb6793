/*
 * Parses the search language into a QueryNode tree and prints such a tree as text. Parser is a
 * recursive descent over the query with one shared position, FPos: Sequence gathers terms joined
 * by an implicit AND up to a closer, OrTerm binds "OR" chains more tightly than that AND, Unary
 * handles "-" negation, Primary tells groups, phrases, operators and words apart, and Term turns
 * an operator and its value into a leaf. Each node records the span of query text it came from, so
 * a QuerySyntaxError can point at the offending part. Combine flattens nested AND and OR nodes and
 * drops match-everything nodes from an AND.
 */
#include "searchindex/SearchQuery.h"

#include <QRegularExpression>
#include <array>
#include <optional>

#include "searchindex/GmailLabels.h"

namespace korvane::searchindex {

using namespace Qt::Literals::StringLiterals;

namespace {

// The operator a term was written with; several spellings can map to one value through kOperators.
enum class Op {
    Text,  // no operator: a free word or phrase
    From,
    To,
    Cc,
    Bcc,
    Subject,
    Filename,
    Label,
    Category,
    In,
    Is,
    Has,
    Before,
    After,
    OlderThan,
    NewerThan,
    Larger,
    Smaller,
};

struct OpName {
    const char16_t* Name;
    Op Value;
};

// Searched case-insensitively; "older", "newer" and "size" are aliases of Before, After and
// Larger, so 20 names cover the 17 operators other than Text.
constexpr std::array<OpName, 20> kOperators = {{
    {u"from", Op::From},         {u"to", Op::To},
    {u"cc", Op::Cc},             {u"bcc", Op::Bcc},
    {u"subject", Op::Subject},   {u"filename", Op::Filename},
    {u"label", Op::Label},       {u"category", Op::Category},
    {u"in", Op::In},             {u"is", Op::Is},
    {u"has", Op::Has},           {u"before", Op::Before},
    {u"older", Op::Before},      {u"after", Op::After},
    {u"newer", Op::After},       {u"older_than", Op::OlderThan},
    {u"newer_than", Op::NewerThan}, {u"larger", Op::Larger},
    {u"size", Op::Larger},       {u"smaller", Op::Smaller},
}};

// A linear search. An unknown name gives nullopt, and Primary then reads "name:value" as an
// ordinary word.
std::optional<Op> OperatorNamed(QStringView AName) {
    for (const OpName& op : kOperators) {
        if (AName.compare(QStringView(op.Name), Qt::CaseInsensitive) == 0) return op.Value;
    }
    return std::nullopt;
}

// Ends a bare word. Quotes, ':' and '-' are not delimiters, so "ab:cd" and "x-y" each stay one
// word.
bool IsDelimiter(QChar AChar) {
    return AChar.isSpace() || AChar == u'(' || AChar == u')' || AChar == u'{' || AChar == u'}';
}

// Whether the full-text tokenizer finds a word in AText: it keeps letters, digits and symbols
// and drops white space and punctuation.
bool HasSearchableCharacter(QStringView AText) {
    // QChar::isPunct does not count symbols, so "$" alone is searchable while "..." is not.
    for (const QChar c : AText) {
        if (!c.isSpace() && !c.isPunct() && c.category() != QChar::Other_Control &&
            c.category() != QChar::Other_Format) {
            return true;
        }
    }
    return false;
}

// Sets only the kind and the span of query text; every other field keeps its default.
QueryNode Leaf(QueryNode::Kind AKind, qsizetype AStart, qsizetype ALength) {
    QueryNode node;
    node.Type = AKind;
    node.Start = AStart;
    node.Length = ALength;
    return node;
}

// Children of the same kind are merged into their parent; a lone child stands for its parent.
QueryNode Combine(QueryNode::Kind AKind, std::vector<QueryNode> AChildren, qsizetype AStart,
                  qsizetype AEnd) {
    // Merges one level: under an And, items a and And(b, c) give And(a, b, c). An All child is
    // dropped from an AND but kept in an OR. No children left gives an All over AStart to AEnd; a
    // single child is returned with its own span.
    std::vector<QueryNode> flat;
    for (QueryNode& child : AChildren) {
        if (child.Type == AKind) {
            for (QueryNode& grandchild : child.Children) flat.push_back(std::move(grandchild));
        } else if (AKind == QueryNode::Kind::And && child.Type == QueryNode::Kind::All) {
            continue;  // matches everything: adds nothing to an AND
        } else {
            flat.push_back(std::move(child));
        }
    }
    if (flat.empty()) return Leaf(QueryNode::Kind::All, AStart, AEnd - AStart);
    if (flat.size() == 1) return std::move(flat.front());
    QueryNode node = Leaf(AKind, AStart, AEnd - AStart);
    node.Children = std::move(flat);
    return node;
}

// Keeps references to the query and the context, so both must outlive the parser; ParseQuery
// builds a fresh one for each call.
class Parser {
public:
    Parser(const QString& AQuery, const QueryContext& AContext)
        : FText(AQuery), FContext(AContext) {}

    QueryNode Parse() {
        // With a null closer, Sequence stops only at the end of the text, so a stray ')' or '}'
        // fails inside it.
        QueryNode node = Sequence(QChar());
        SkipSpace();
        if (!AtEnd()) Fail(QString::fromUtf16(kQueryUnexpected).arg(Cur()), FPos, 1);
        return node;
    }

private:
    // A value as it appeared: its text and where it was, and where its term began (at the
    // operator's name when one was written).
    struct Value {
        QString Text;
        qsizetype TermStart = 0;
        qsizetype End = 0;
    };

    [[noreturn]] void Fail(const QString& AReason, qsizetype AStart, qsizetype ALength) const {
        throw QuerySyntaxError(AReason, AStart, ALength, FText);
    }
    // The span starts at the term's start, so an error in "before:xyz" marks the operator name as
    // well.
    [[noreturn]] void FailOn(const QString& AReason, const Value& AValue) const {
        Fail(AReason, AValue.TermStart, AValue.End - AValue.TermStart);
    }

    bool AtEnd() const { return FPos >= FText.size(); }
    QChar Cur() const { return FText[FPos]; }
    void SkipSpace() {
        while (!AtEnd() && Cur().isSpace()) ++FPos;
    }
    // Whether the keyword AWord ("OR", "AND") stands at the current position as a word of its own.
    bool AtKeyword(QStringView AWord) const {
        // Case-sensitive, so "or" is an ordinary word. The keyword must be followed by the end or
        // a delimiter: "ORANGE" is a word, "OR(" is a keyword.
        const qsizetype end = FPos + AWord.size();
        return end <= FText.size() && QStringView(FText).sliced(FPos, AWord.size()) == AWord &&
               (end == FText.size() || IsDelimiter(FText[end]));
    }
    bool AtCloser() const { return !AtEnd() && (Cur() == u')' || Cur() == u'}'); }

    // Terms up to AClose (or the end when AClose is null), all of which must match.
    QueryNode Sequence(QChar AClose) {
        const qsizetype start = FPos;
        std::vector<QueryNode> items;
        while (true) {
            SkipSpace();
            if (AtEnd()) break;
            if (AtCloser()) {
                if (Cur() == AClose) break;
                Fail(QString::fromUtf16(kQueryUnexpected).arg(Cur()), FPos, 1);
            }
            // An explicit AND only restates the implicit one and is skipped, but it needs a term
            // on each side. An OR seen here has no term before it, because OrTerm consumes every
            // OR that follows a term, so it always fails, as in "OR a".
            if (AtKeyword(u"AND") || AtKeyword(u"OR")) {
                const bool isAnd = AtKeyword(u"AND");
                const qsizetype keywordStart = FPos;
                const qsizetype length = isAnd ? 3 : 2;
                FPos += length;
                SkipSpace();
                if (!isAnd || items.empty() || AtEnd() || AtCloser() || AtKeyword(u"AND") ||
                    AtKeyword(u"OR")) {
                    Fail(QString::fromUtf16(kQueryDanglingKeyword)
                             .arg(isAnd ? QStringLiteral("AND") : QStringLiteral("OR")),
                         keywordStart, length);
                }
                continue;
            }
            items.push_back(OrTerm());
        }
        return Combine(QueryNode::Kind::And, std::move(items), start, FPos);
    }

    // OR binds more tightly than the implicit AND: "a b OR c" parses as And(a, Or(b, c)).
    QueryNode OrTerm() {
        const qsizetype start = FPos;
        std::vector<QueryNode> terms;
        terms.push_back(Unary());
        while (true) {
            const qsizetype save = FPos;
            SkipSpace();
            if (!AtKeyword(u"OR")) {
                // Rewinds so that spaces not followed by OR are left to Sequence and stay outside
                // this term's span.
                FPos = save;
                break;
            }
            const qsizetype keywordStart = FPos;
            FPos += 2;
            SkipSpace();
            if (AtEnd() || AtCloser() || AtKeyword(u"OR") || AtKeyword(u"AND")) {
                Fail(QString::fromUtf16(kQueryDanglingKeyword).arg(QStringLiteral("OR")),
                     keywordStart, 2);
            }
            terms.push_back(Unary());
        }
        return Combine(QueryNode::Kind::Or, std::move(terms), start, FPos);
    }

    QueryNode Unary() {
        // Unary and Primary need FPos before the end; each caller checks AtEnd or AtCloser first.
        if (Cur() == u'-') {
            const qsizetype start = FPos;
            const bool hasNext = FPos + 1 < FText.size();
            const QChar next = hasNext ? FText[FPos + 1] : QChar();
            // "--" and "---" are words (of nothing to search for), not negations of negations.
            if (!hasNext || next != u'-') {
                // A minus must be followed directly by a term or a group: "-" at the end, "- a"
                // and "-)" fail, while "-(a b)" negates the group.
                const bool termFollows =
                    hasNext && (!IsDelimiter(next) || next == u'(' || next == u'{');
                if (!termFollows) Fail(QString::fromUtf16(kQueryDanglingMinus), start, 1);
                ++FPos;
                QueryNode child = Unary();
                // The Not node spans from the minus through the negated term.
                QueryNode node = Leaf(QueryNode::Kind::Not, start, FPos - start);
                node.Children.push_back(std::move(child));
                return node;
            }
        }
        return Primary();
    }

    QueryNode Primary() {
        const qsizetype start = FPos;
        if (Cur() == u'(' || Cur() == u'{') return Group(start);
        if (Cur() == u'"') {
            const Value value = Phrase(start);
            // A phrase uses FDefault, so inside "subject:(...)" it is a subject phrase.
            return Term(FDefault, value);
        }
        // An operator: a name of letters and "_" right before a ":".
        qsizetype nameEnd = FPos;
        // Letters of any script and '_' form the name. Only a known name directly followed by ':'
        // becomes an operator, so "foo:bar" is one plain word.
        while (nameEnd < FText.size() &&
               (FText[nameEnd].isLetter() || FText[nameEnd] == u'_')) {
            ++nameEnd;
        }
        if (nameEnd > FPos && nameEnd < FText.size() && FText[nameEnd] == u':') {
            if (const std::optional<Op> op =
                    OperatorNamed(QStringView(FText).sliced(FPos, nameEnd - FPos))) {
                FPos = nameEnd + 1;
                return OperatorValue(*op, start);
            }
        }
        // A bare word uses FDefault: Text at top level, or the operator of an enclosing "op:(...)"
        // group.
        return Term(FDefault, Word(start));
    }

    QueryNode OperatorValue(Op AOp, qsizetype ATermStart) {
        // The ':' must be followed directly by a value: "from:" at the end, "from: x" and "from:)"
        // fail, marked from the name to the colon.
        if (AtEnd() || Cur().isSpace() || Cur() == u')' || Cur() == u'}') {
            Fail(QString::fromUtf16(kQueryMissingValue), ATermStart, FPos - ATermStart);
        }
        // While the group is parsed, FDefault is its operator, so "from:(alice bob)" gives
        // And(from:alice, from:bob); an operator written inside still uses its own. The outer
        // default is restored afterwards, and the span widens to include the name.
        if (Cur() == u'(' || Cur() == u'{') {
            const Op outer = FDefault;
            FDefault = AOp;
            QueryNode group = Group(FPos);
            FDefault = outer;
            group.Start = ATermStart;
            group.Length = FPos - ATermStart;
            return group;
        }
        if (Cur() == u'"') return Term(AOp, Phrase(ATermStart));
        return Term(AOp, Word(ATermStart));
    }

    QueryNode Group(qsizetype AStart) {
        const QChar open = Cur();
        const QChar close = open == u'(' ? u')' : u'}';
        // Checked before entering, so at most kMaxQueryDepth groups nest; the error marks the
        // opening bracket.
        if (FDepth == kMaxQueryDepth) {
            Fail(QString::fromUtf16(kQueryTooDeep).arg(kMaxQueryDepth), AStart, 1);
        }
        ++FPos;
        ++FDepth;
        // A closer of the other kind fails inside Sequence, so "(a}" is an error rather than a
        // close.
        QueryNode inner = Sequence(close);
        --FDepth;
        // Reaching the end before the closer fails, marked from the bracket to the end.
        if (AtEnd()) {
            Fail(QString::fromUtf16(kQueryMissingClose).arg(close), AStart, FPos - AStart);
        }
        ++FPos;
        // Only whitespace between the brackets fails, as in "()" or "( )". "(in:anywhere)" passes
        // even though it parses to All.
        if (QStringView(FText).sliced(AStart + 1, FPos - AStart - 2).trimmed().isEmpty()) {
            Fail(QString::fromUtf16(kQueryEmptyGroup), AStart, FPos - AStart);
        }
        // Braces mean any of: "{a b c}" gives Or(a, b, c). Only an And result is turned into an
        // Or; a single term or an OR inside braces stays as it is.
        if (open == u'{' && inner.Type == QueryNode::Kind::And) inner.Type = QueryNode::Kind::Or;
        // The span covers the brackets, even when Combine returned a single child with a narrower
        // span.
        inner.Start = AStart;
        inner.Length = FPos - AStart;
        return inner;
    }

    Value Phrase(qsizetype ATermStart) {
        const qsizetype open = FPos;
        // There is no escape: the phrase ends at the next quote, so it cannot contain one. A
        // missing closing quote fails, marked from the open quote to the end.
        const qsizetype close = FText.indexOf(u'"', open + 1);
        if (close < 0) {
            FPos = FText.size();
            Fail(QString::fromUtf16(kQueryMissingQuote), open, FText.size() - open);
        }
        FPos = close + 1;
        return {FText.sliced(open + 1, close - open - 1), ATermStart, FPos};
    }

    Value Word(qsizetype ATermStart) {
        // Never empty: each caller has already ruled out a delimiter or the end at FPos.
        const qsizetype start = FPos;
        while (!AtEnd() && !IsDelimiter(Cur())) ++FPos;
        return {FText.sliced(start, FPos - start), ATermStart, FPos};
    }

    QueryNode Term(Op AOp, const Value& AValue) {
        // Counts every term of the whole query (text, label, date, size alike); the term that goes
        // over kMaxQueryTerms is the one marked.
        if (++FTerms > kMaxQueryTerms) {
            FailOn(QString::fromUtf16(kQueryTooManyTerms).arg(kMaxQueryTerms), AValue);
        }
        QueryNode node = Leaf(QueryNode::Kind::Text, AValue.TermStart, AValue.End - AValue.TermStart);
        const auto text = [&](TextField AField) {
            // Text terms keep the untrimmed value and need a searchable character: from:"..." or a
            // bare "--" fails as having nothing to search.
            if (!HasSearchableCharacter(AValue.Text)) {
                FailOn(QString::fromUtf16(kQueryNothingToSearch), AValue);
            }
            node.Field = AField;
            node.Text = AValue.Text;
            return node;
        };
        const auto label = [&](const QStringList& ANames) {
            node.Type = QueryNode::Kind::Label;
            // Each name becomes its LabelSearchKey; a term with several keys stands for a label
            // under any of them.
            for (const QString& name : ANames) node.Keys.append(LabelSearchKey(name));
            return node;
        };
        // Non-text operators use the trimmed value, so label:" Work " names Work and label:"  "
        // counts as a missing value.
        const QString value = AValue.Text.trimmed();
        switch (AOp) {
            case Op::Text:
                return text(TextField::Any);
            case Op::From:
                return text(TextField::From);
            case Op::To:
                return text(TextField::To);
            case Op::Cc:
                return text(TextField::Cc);
            case Op::Bcc:
                return text(TextField::Bcc);
            case Op::Subject:
                return text(TextField::Subject);
            case Op::Filename:
                return text(TextField::Filename);
            case Op::Label:
                if (value.isEmpty()) FailOn(QString::fromUtf16(kQueryMissingValue), AValue);
                return label({value});
            case Op::Category: {
                if (value.isEmpty()) FailOn(QString::fromUtf16(kQueryMissingValue), AValue);
                // "primary" maps to the "Category Personal" label; any other value v becomes
                // "Category v", so category:social is looked up as "Category social".
                const bool primary = value.compare(u"primary", Qt::CaseInsensitive) == 0;
                return label({u"Category "_s + (primary ? QStringLiteral("Personal") : value)});
            }
            case Op::In: {
                // in:anywhere gives All, which Combine drops from an AND, so on its own it matches
                // everything and next to other terms it changes nothing.
                if (value.compare(u"anywhere", Qt::CaseInsensitive) == 0) {
                    node.Type = QueryNode::Kind::All;
                    return node;
                }
                if (value.isEmpty()) FailOn(QString::fromUtf16(kQueryMissingValue), AValue);
                // A value that SystemLabelNames does not know is used as a label name itself, so
                // in:Work works like label:Work.
                const QStringList names = SystemLabelNames(value);
                return label(names.isEmpty() ? QStringList{value} : names);
            }
            case Op::Is: {
                if (value.compare(u"read", Qt::CaseInsensitive) == 0) {
                    // is:read is the negation of the unread label term and keeps that term's span.
                    QueryNode unread = label(SystemLabelNames(QStringLiteral("unread")));
                    QueryNode negated = Leaf(QueryNode::Kind::Not, unread.Start, unread.Length);
                    negated.Children.push_back(std::move(unread));
                    return negated;
                }
                // Any value other than read, starred, important or unread fails with the list of
                // accepted values.
                for (const char16_t* allowed : {u"starred", u"important", u"unread"}) {
                    if (value.compare(QStringView(allowed), Qt::CaseInsensitive) == 0) {
                        return label(SystemLabelNames(value));
                    }
                }
                FailOn(QString::fromUtf16(kQueryUnknownValue)
                           .arg(QStringLiteral("starred, important, unread or read")),
                       AValue);
            }
            case Op::Has:
                // has: accepts only "attachment", in any case.
                if (value.compare(u"attachment", Qt::CaseInsensitive) != 0) {
                    FailOn(QString::fromUtf16(kQueryUnknownValue).arg(QStringLiteral("attachment")),
                           AValue);
                }
                node.Type = QueryNode::Kind::HasAttachment;
                return node;
            case Op::Before:
            case Op::After:
                // Both operators take the start of the given day: before: keeps dates below it and
                // after: keeps dates from it, so that day is left out by before: and kept by
                // after: (DescribeQuery prints "date<" and "date>=").
                node.Type = AOp == Op::Before ? QueryNode::Kind::DateBefore : QueryNode::Kind::DateFrom;
                node.Value = DayStart(value, AValue);
                return node;
            case Op::OlderThan:
            case Op::NewerThan:
                // older_than: gives DateBefore and newer_than: gives DateFrom, both at the instant
                // the period reaches back from now.
                node.Type =
                    AOp == Op::OlderThan ? QueryNode::Kind::DateBefore : QueryNode::Kind::DateFrom;
                node.Value = PeriodStart(value, AValue);
                return node;
            case Op::Larger:
            case Op::Smaller:
                node.Type = AOp == Op::Larger ? QueryNode::Kind::SizeAbove : QueryNode::Kind::SizeBelow;
                node.Value = Size(value, AValue);
                return node;
        }
        return node;
    }

    qint64 DayStart(const QString& AText, const Value& AValue) const {
        // Accepts year, month, day with '/' or '-'; the backreference \2 requires both separators
        // to be the same, and QDate rejects a day that does not exist in its month.
        static const QRegularExpression kDate(
            QStringLiteral("^(\\d{4})([/-])(\\d{1,2})\\2(\\d{1,2})$"));
        const QRegularExpressionMatch match = kDate.match(AText);
        const QDate date = match.hasMatch() ? QDate(match.captured(1).toInt(),
                                                    match.captured(3).toInt(),
                                                    match.captured(4).toInt())
                                            : QDate();
        if (!date.isValid()) FailOn(QString::fromUtf16(kQueryInvalidDate), AValue);
        // Midnight of that day in FContext.Zone, as seconds since the epoch.
        return QDateTime(date, QTime(0, 0), FContext.Zone).toSecsSinceEpoch();
    }

    qint64 PeriodStart(const QString& AText, const Value& AValue) const {
        // One to six digits and d, m or y in either case, such as "3d", "2M" or "1y".
        static const QRegularExpression kPeriod(QStringLiteral("^(\\d{1,6})([dmyDMY])$"));
        const QRegularExpressionMatch match = kPeriod.match(AText);
        if (!match.hasMatch()) FailOn(QString::fromUtf16(kQueryInvalidPeriod), AValue);
        const int count = match.captured(1).toInt();
        // Counted back from FContext.Now in the context's zone, so month and year steps follow
        // that zone's calendar; an invalid result fails as an invalid period.
        const QDateTime now = FContext.Now.toTimeZone(FContext.Zone);
        const char16_t unit = match.captured(2).toLower().at(0).unicode();
        const QDateTime start = unit == u'd'   ? now.addDays(-count)
                                : unit == u'm' ? now.addMonths(-count)
                                               : now.addYears(-count);
        if (!start.isValid()) FailOn(QString::fromUtf16(kQueryInvalidPeriod), AValue);
        return start.toSecsSinceEpoch();
    }

    qint64 Size(const QString& AText, const Value& AValue) const {
        // Digits, optional spaces, an optional k or m and an optional b: "10k" gives 10240, "2MB"
        // gives 2097152, "500" gives 500. Spaces can come only inside a phrase such as larger:"10
        // kb", since a bare word ends at whitespace. Twelve digits keep even the m product below
        // qint64's maximum: 999999999999 × 1048576 ≈ 1.05e18.
        static const QRegularExpression kSize(
            QStringLiteral("^(\\d{1,12})\\s*([kKmM]?)[bB]?$"));
        const QRegularExpressionMatch match = kSize.match(AText);
        if (!match.hasMatch()) FailOn(QString::fromUtf16(kQueryInvalidSize), AValue);
        const qint64 number = match.captured(1).toLongLong();
        const QString unit = match.captured(2).toLower();
        return unit == u"k" ? number * 1024 : unit == u"m" ? number * 1024 * 1024 : number;
    }

    const QString& FText;
    const QueryContext& FContext;
    // Index of the next unread character, shared by every parsing method; errors and node spans
    // are measured in it.
    qsizetype FPos = 0;
    Op FDefault = Op::Text;  // what a bare word means: Op::Text, or the operator of a group
    int FDepth = 0;          // groups open around the current position
    // Terms created so far in the whole query, checked against kMaxQueryTerms.
    int FTerms = 0;
};

// The field names DescribeQuery prints for text terms.
QString FieldName(TextField AField) {
    switch (AField) {
        case TextField::Any:
            return QStringLiteral("any");
        case TextField::From:
            return QStringLiteral("from");
        case TextField::To:
            return QStringLiteral("to");
        case TextField::Cc:
            return QStringLiteral("cc");
        case TextField::Bcc:
            return QStringLiteral("bcc");
        case TextField::Subject:
            return QStringLiteral("subject");
        case TextField::Filename:
            return QStringLiteral("filename");
    }
    return {};
}

// Always printed in UTC to the second with a "Z" suffix, whatever zone the query was parsed in.
QString Instant(qint64 ASeconds) {
    return QDateTime::fromSecsSinceEpoch(ASeconds, QTimeZone::utc())
               .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
           u'Z';
}

}  // namespace

// The message holds the reason, the 1-based column (AStart + 1, so a span at 0 shows column 1) and
// the spanned text; reason, start and length are also kept on their own.
QuerySyntaxError::QuerySyntaxError(const QString& AReason, qsizetype AStart, qsizetype ALength,
                                   const QString& AQuery)
    : korvane::Exception(QString::fromUtf16(kQueryErrorAt)
                             .arg(AReason, QString::number(AStart + 1),
                                  AQuery.sliced(AStart, ALength))),
      FReason(AReason),
      FStart(AStart),
      FLength(ALength) {}

QueryContext CurrentQueryContext() {
    // The current instant in UTC and the system time zone; ParseQuery can be given any other
    // QueryContext for a fixed now and zone.
    return {QDateTime::currentDateTimeUtc(), QTimeZone::systemTimeZone()};
}

QueryNode ParseQuery(const QString& AQuery, const QueryContext& AContext) {
    return Parser(AQuery, AContext).Parse();
}

// Prints a tree in prefix form: "a OR b c" gives (and (or any:"a" any:"b") any:"c").
QString DescribeQuery(const QueryNode& ANode) {
    using Kind = QueryNode::Kind;
    const auto list = [&](const char16_t* AName) {
        QString text = u'(' + QString::fromUtf16(AName);
        for (const QueryNode& child : ANode.Children) text += u' ' + DescribeQuery(child);
        return text + u')';
    };
    switch (ANode.Type) {
        case Kind::All:
            return QStringLiteral("all");
        case Kind::And:
            return list(u"and");
        case Kind::Or:
            return list(u"or");
        case Kind::Not:
            return list(u"not");
        case Kind::Text:
            return FieldName(ANode.Field) + u":\""_s + ANode.Text + u'"';
        case Kind::Label:
            // One key prints bare; several keys print joined by '|' inside parentheses.
            return ANode.Keys.size() == 1 ? u"label:"_s + ANode.Keys.first()
                                          : u"label:("_s + ANode.Keys.join(u'|') + u')';
        case Kind::HasAttachment:
            return QStringLiteral("has:attachment");
        case Kind::DateBefore:
            return u"date<"_s + Instant(ANode.Value);
        case Kind::DateFrom:
            return u"date>="_s + Instant(ANode.Value);
        case Kind::SizeAbove:
            return u"size>"_s + QString::number(ANode.Value);
        case Kind::SizeBelow:
            return u"size<"_s + QString::number(ANode.Value);
    }
    return {};
}

}  // namespace korvane::searchindex
