/*
 * Plans a parsed query as a tree of ID-set operations. Each leaf is one SQL statement. Plan walks
 * the query tree. A subtree the full-text language can express becomes one MATCH statement. A
 * subtree testing only date, size or attachment columns becomes a Filter over every message.
 * Labels become an IN-list lookup that can also probe given IDs. An AND sorts its children into
 * merged text, excluded sets, other sets and row tests, then intersects, subtracts and filters in
 * that order. DescribePlan renders a plan as text.
 */
#include "searchindex/QuerySql.h"

#include <QStringList>

namespace korvane::searchindex {

using namespace Qt::Literals::StringLiterals;

namespace {

using Kind = QueryNode::Kind;

// Whether the full-text query language alone can say what ANode says. It has no NOT of its own
// (only "a NOT b"), so a negation is expressible only beside a positive text term of an AND.
bool IsFullText(const QueryNode& ANode) {
    // For example, And(Text a, Not(Text b)) is accepted because a is a positive term beside the
    // negation. And(Not(Text b)) alone is rejected.
    switch (ANode.Type) {
        case Kind::Text:
            return true;
        case Kind::Or:
            for (const QueryNode& child : ANode.Children) {
                if (!IsFullText(child)) return false;
            }
            return true;
        case Kind::And: {
            bool positive = false;
            for (const QueryNode& child : ANode.Children) {
                if (IsFullText(child)) {
                    positive = true;
                } else if (child.Type != Kind::Not || !IsFullText(child.Children.front())) {
                    return false;
                }
            }
            return positive;
        }
        default:
            return false;
    }
}

// Whether ANode tests only columns of the message's own row (date, size, attachments).
bool IsRowTest(const QueryNode& ANode) {
    // A Not, And or Or made only of row tests is itself a row test, so the whole subtree becomes
    // one SQL condition.
    switch (ANode.Type) {
        case Kind::HasAttachment:
        case Kind::DateBefore:
        case Kind::DateFrom:
        case Kind::SizeAbove:
        case Kind::SizeBelow:
            return true;
        case Kind::Not:
        case Kind::And:
        case Kind::Or:
            for (const QueryNode& child : ANode.Children) {
                if (!IsRowTest(child)) return false;
            }
            return true;
        default:
            return false;
    }
}

bool IsNegatedText(const QueryNode& ANode) {
    return ANode.Type == Kind::Not && IsFullText(ANode.Children.front());
}

// Any yields an empty column, so FullText writes an unqualified phrase that matches every
// full-text column.
QString ColumnOf(TextField AField) {
    switch (AField) {
        case TextField::Any:
            return {};
        case TextField::From:
            return QStringLiteral("from_text");
        case TextField::To:
            return QStringLiteral("to_text");
        case TextField::Cc:
            return QStringLiteral("cc_text");
        case TextField::Bcc:
            return QStringLiteral("bcc_text");
        case TextField::Subject:
            return QStringLiteral("subject");
        case TextField::Filename:
            return QStringLiteral("attachment_names");
    }
    return {};
}

// Wraps text as a full-text phrase and doubles inner quotes: the text a"b becomes "a""b".
QString Quoted(const QString& AText) {
    QString text = AText;
    text.replace(u'"', QStringLiteral("\"\""));
    return u'"' + text + u'"';
}

// The full-text query for a node IsFullText accepts.
QString FullText(const QueryNode& ANode) {
    // A field-limited term such as Subject "hi" becomes subject : "hi", using the full-text column
    // filter.
    switch (ANode.Type) {
        case Kind::Text: {
            const QString column = ColumnOf(ANode.Field);
            return column.isEmpty() ? Quoted(ANode.Text) : column + u" : "_s + Quoted(ANode.Text);
        }
        case Kind::Or: {
            QStringList terms;
            // Each branch is parenthesised so that AND or NOT inside a child keeps its grouping.
            for (const QueryNode& child : ANode.Children) terms.append(u'(' + FullText(child) + u')');
            return terms.join(u" OR ");
        }
        case Kind::And: {
            QStringList positive;
            QString negative;
            for (const QueryNode& child : ANode.Children) {
                if (child.Type == Kind::Not) {
                    negative += u" NOT ("_s + FullText(child.Children.front()) + u')';
                } else {
                    positive.append(u'(' + FullText(child) + u')');
                }
            }
            // Negations are appended after the positive terms. For example, And(Text a, Text b,
            // Not(Text c)) gives (("a") AND ("b")) NOT ("c").
            return u'(' + positive.join(u" AND ") + u')' + negative;
        }
        default:
            return {};
    }
}

PlanNode IdsOf(const char* ASql, std::vector<SqlValue> ABinds) {
    PlanNode node;
    node.Type = PlanNode::Op::Ids;
    node.Statement = {QByteArray(ASql), std::move(ABinds)};
    return node;
}

// The whole match expression is one bound parameter.
PlanNode TextIds(const QString& AFullText) {
    return IdsOf("SELECT rowid FROM text WHERE text MATCH ?1", {AFullText});
}

// Each key gets its own parameter: two keys give IN (?1, ?2). Probe is the same statement with "
// AND ml.message IN (" appended, so a caller can add ID parameters numbered from ?3.
PlanNode LabelIds(const QStringList& AKeys) {
    QStringList params;
    std::vector<SqlValue> binds;
    for (const QString& key : AKeys) {
        binds.emplace_back(key);
        params.append(u'?' + QString::number(binds.size()));
    }
    PlanNode node;
    node.Type = PlanNode::Op::Ids;
    node.Statement = {(u"SELECT ml.message FROM labels AS l JOIN message_labels AS ml"
                       u" ON ml.label = l.id WHERE l.key IN ("_s +
                       params.join(u", ") + u')')
                          .toUtf8(),
                      std::move(binds)};
    node.Probe = node.Statement.Sql + " AND ml.message IN (";
    return node;
}

PlanNode Combined(PlanNode::Op AOp, std::vector<PlanNode> AChildren) {
    // A one-child Intersect or Union is just its child. A Subtract is always kept as a node.
    if (AChildren.size() == 1 && AOp != PlanNode::Op::Subtract) return std::move(AChildren.front());
    PlanNode node;
    node.Type = AOp;
    node.Children = std::move(AChildren);
    return node;
}

// The SQL condition of a row test, its parameters appended to ABinds.
QString Condition(const QueryNode& ANode, std::vector<SqlValue>& ABinds) {
    // Parameters are numbered by ABinds' size, so nested conditions share one numbering. For
    // example, And(DateFrom 100, SizeBelow 5000) gives (m.date >= ?1) AND (m.size < ?2) with binds
    // 100 and 5000.
    const auto param = [&](qint64 AValue) {
        ABinds.emplace_back(AValue);
        return u'?' + QString::number(ABinds.size());
    };
    const auto joined = [&](const char16_t* AOperator) {
        QStringList parts;
        for (const QueryNode& child : ANode.Children) {
            parts.append(u'(' + Condition(child, ABinds) + u')');
        }
        return parts.join(QStringView(AOperator));
    };
    switch (ANode.Type) {
        case Kind::HasAttachment:
            return QStringLiteral("m.has_attachment = 1");
        case Kind::DateBefore:
            return u"m.date < "_s + param(ANode.Value);
        case Kind::DateFrom:
            return u"m.date >= "_s + param(ANode.Value);
        case Kind::SizeAbove:
            return u"m.size > "_s + param(ANode.Value);
        case Kind::SizeBelow:
            return u"m.size < "_s + param(ANode.Value);
        case Kind::Not:
            // A date comparison with an undated message is NULL: its negation must hold.
            return u"NOT coalesce("_s + Condition(ANode.Children.front(), ABinds) + u", 0)"_s;
        case Kind::And:
            return joined(u" AND ");
        case Kind::Or:
            return joined(u" OR ");
        default:
            return {};
    }
}

// Several tests are AND-ed into one condition whose parameters start at ?1. A default-constructed
// ABase means every message.
PlanNode Filtered(PlanNode ABase, const std::vector<const QueryNode*>& ATests) {
    PlanNode node;
    node.Type = PlanNode::Op::Filter;
    QStringList parts;
    for (const QueryNode* test : ATests) {
        parts.append(u'(' + Condition(*test, node.Condition.Binds) + u')');
    }
    node.Condition.Sql = parts.join(u" AND ").toUtf8();
    node.Children.push_back(std::move(ABase));
    return node;
}

PlanNode Plan(const QueryNode& ANode);

// Sorts each child by the first category that fits: full text, negated text, row test, other
// negation, or other set. All positive and negated text goes into one MATCH. Negated text alone
// becomes one excluded MATCH of the ORed terms, since NOT a AND NOT b is NOT (a OR b). For
// example, And(Text a, Not(Text b), SizeAbove 10, Label x) plans as a filter (m.size > ?1) with
// bind 10, over an intersect of the MATCH (("a")) NOT ("b") and the label lookup.
PlanNode PlanAnd(const QueryNode& ANode) {
    QueryNode text;
    text.Type = Kind::And;
    std::vector<const QueryNode*> negatedText;
    std::vector<const QueryNode*> tests;
    std::vector<PlanNode> sets;
    std::vector<PlanNode> excluded;
    for (const QueryNode& child : ANode.Children) {
        if (IsFullText(child)) {
            text.Children.push_back(child);
        } else if (IsNegatedText(child)) {
            negatedText.push_back(&child);
        } else if (IsRowTest(child)) {
            tests.push_back(&child);
        } else if (child.Type == Kind::Not) {
            // A negation of something that is neither text nor a row test is planned on its own
            // and subtracted from the base.
            excluded.push_back(Plan(child.Children.front()));
        } else {
            sets.push_back(Plan(child));
        }
    }
    if (!text.Children.empty()) {
        for (const QueryNode* negated : negatedText) text.Children.push_back(*negated);
        // A single text child keeps its own form. Several go through a synthesized And, which
        // IsFullText accepts because at least one positive term is present.
        sets.insert(sets.begin(), TextIds(text.Children.size() == 1 ? FullText(text.Children.front())
                                                                    : FullText(text)));
    } else if (!negatedText.empty()) {
        QStringList terms;
        for (const QueryNode* negated : negatedText) {
            terms.append(u'(' + FullText(negated->Children.front()) + u')');
        }
        excluded.push_back(TextIds(terms.join(u" OR ")));
    }
    PlanNode base;
    // With no positive sets, base stays All, so the exclusions subtract from every message.
    if (!sets.empty()) base = Combined(PlanNode::Op::Intersect, std::move(sets));
    if (!excluded.empty()) {
        excluded.insert(excluded.begin(), std::move(base));
        base = Combined(PlanNode::Op::Subtract, std::move(excluded));
    }
    // Row tests are applied last, to the set the other children leave.
    if (!tests.empty()) base = Filtered(std::move(base), tests);
    return base;
}

PlanNode Plan(const QueryNode& ANode) {
    // The full-text check comes first, so a subtree the MATCH language can express never splits
    // into several statements.
    if (IsFullText(ANode)) return TextIds(FullText(ANode));
    if (IsRowTest(ANode)) return Filtered(PlanNode(), {&ANode});
    switch (ANode.Type) {
        case Kind::Label:
            return LabelIds(ANode.Keys);
        case Kind::Not:
            // A negation outside an AND becomes every message minus the planned child.
            return Combined(PlanNode::Op::Subtract, {PlanNode(), Plan(ANode.Children.front())});
        case Kind::And:
            return PlanAnd(ANode);
        // An Or that reaches here has at least one child that is not text. Its text children still
        // merge into one MATCH that leads the union.
        case Kind::Or: {
            QStringList text;
            std::vector<PlanNode> sets;
            for (const QueryNode& child : ANode.Children) {
                if (IsFullText(child)) {
                    text.append(u'(' + FullText(child) + u')');
                } else {
                    sets.push_back(Plan(child));
                }
            }
            if (!text.isEmpty()) sets.insert(sets.begin(), TextIds(text.join(u" OR ")));
            return Combined(PlanNode::Op::Union, std::move(sets));
        }
        default:
            // Any other kind plans as every message.
            return PlanNode();  // All
    }
}

// Numbers are written bare and strings in single quotes, as they are, for DescribePlan's test
// output.
QString DescribeBinds(const std::vector<SqlValue>& ABinds) {
    QString text;
    for (const SqlValue& value : ABinds) {
        if (const auto* number = std::get_if<qint64>(&value)) {
            text += u' ' + QString::number(*number);
        } else {
            text += u" '"_s + std::get<QString>(value) + u'\'';
        }
    }
    return text;
}

}  // namespace

PlanNode PlanQuery(const QueryNode& AQuery) { return Plan(AQuery); }

// For example, a lone SizeAbove 10 describes as (filter "(m.size > ?1)" 10 all).
QString DescribePlan(const PlanNode& APlan) {
    const auto children = [&](const char16_t* AName) {
        QString text = u'(' + QString::fromUtf16(AName);
        for (const PlanNode& child : APlan.Children) text += u' ' + DescribePlan(child);
        return text + u')';
    };
    switch (APlan.Type) {
        case PlanNode::Op::Ids:
            return u"(ids \""_s + QString::fromUtf8(APlan.Statement.Sql) + u'"' +
                   DescribeBinds(APlan.Statement.Binds) + u')';
        case PlanNode::Op::All:
            return QStringLiteral("all");
        case PlanNode::Op::Intersect:
            return children(u"intersect");
        case PlanNode::Op::Union:
            return children(u"union");
        case PlanNode::Op::Subtract:
            return children(u"subtract");
        case PlanNode::Op::Filter:
            return u"(filter \""_s + QString::fromUtf8(APlan.Condition.Sql) + u'"' +
                   DescribeBinds(APlan.Condition.Binds) + u' ' +
                   DescribePlan(APlan.Children.front()) + u')';
    }
    return {};
}

}  // namespace korvane::searchindex
