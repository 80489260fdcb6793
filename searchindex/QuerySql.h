// Turns a parsed query (searchindex/SearchQuery.h) into a plan over the index schema
// (searchindex/IndexSchema.h): set operations on lists of message IDs, each list given by one SQL
// statement that reads the narrowest table or index able to answer it (the full-text table for
// words, message_labels for a label, the date and size indexes for row tests), so that no query
// reads the wide `messages` rows of every match.
//
// User text never becomes part of the SQL: every word, label key, date and size is a bound
// parameter. Words and phrases go into the full-text table's own query language as double-quoted
// strings (a quote inside doubled), so no character of theirs acts as an operator there either.
// Text terms under one AND or OR are merged into a single full-text match.
#pragma once

#include <QByteArray>
#include <QString>
#include <variant>
#include <vector>

#include "searchindex/SearchQuery.h"

namespace korvane::searchindex {

enum class ResultOrder {
    ById,              // ascending row ID: the message table's order
    ByDateDescending,  // newest first; undated messages last; equal dates by descending ID
};

using SqlValue = std::variant<qint64, QString>;

// SQL text with parameters ?1, ?2, ... bound to Binds in order.
struct SqlStatement {
    QByteArray Sql;
    std::vector<SqlValue> Binds;
};

struct PlanNode {
    enum class Op {
        Ids,        // the IDs Statement returns (a SELECT of one integer column, any order)
        All,        // every message
        Intersect,  // IDs in every child
        Union,      // IDs in some child
        Subtract,   // IDs of the first child that are in none of the others
        Filter,     // IDs of the one child whose row in `messages` (alias m) meets Condition
    };
    Op Type = Op::All;
    SqlStatement Statement;  // Ids
    // Ids, when it can test given IDs one by one: Statement with " AND <column> IN (" appended,
    // to be followed by the IDs' parameters (numbered after Statement's own) and ")".
    QByteArray Probe;
    SqlStatement Condition;  // Filter: an SQL condition; its parameters number from ?1
    std::vector<PlanNode> Children;
};

PlanNode PlanQuery(const QueryNode& AQuery);

// A one-line form of a plan, for tests: (intersect (ids "SQL" binds...) ...).
QString DescribePlan(const PlanNode& APlan);

}  // namespace korvane::searchindex
