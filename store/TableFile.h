// Table files: one table per SQLite database.
//
// A file holds the table "korvane_table" (one row: the table's name and the format number 1),
// "korvane_fields" (position, name, type, size of each field, type as FieldTypeName writes it)
// and the rows in a table named after the table, one column per field in field order (INTEGER for
// integer fields, TEXT for text fields), in row order. A save writes a new file beside the old one
// and renames it over the old one, so the old file stays whole until the new one is complete.
#pragma once

#include <QString>
#include <vector>

#include "store/RowStore.h"

namespace korvane::store {

inline constexpr char kCannotWriteTableFileText[] = "Cannot write table file '%1': %2";
inline constexpr char kCannotReadTableFileText[] = "Cannot read table file '%1': %2";
inline constexpr char kNotATableFileText[] = "'%1' is not a table file: %2";
// A table file that holds another table than the one it is loaded into: "%1" the file, "%2" the
// table it holds, "%3" the table it was loaded into.
inline constexpr char kOtherTableFileText[] = "'%1' holds the table '%2', not '%3'";
inline constexpr int kTableFileFormat = 1;

// Writes the rows of `ARows` whose flag in `ADeleted` is not set (an empty `ADeleted` deletes
// nothing) as table `ATableName` to `AFileName`. Raises StoreError (kCannotWriteTableFileText).
void SaveTableFile(const QString& AFileName, const QString& ATableName, const RowStore& ARows,
                   const std::vector<bool>& ADeleted);

// Appends the rows of `ARows` from `AFirstRow` on (those whose flag in `ADeleted` is not set) to the
// table file `AFileName` of table `ATableName`, in one transaction: the file holds all of them or,
// should the process die meanwhile, none (the next reader rolls the transaction back). The file is
// opened without following a link. Raises StoreError (kCannotWriteTableFileText), also when the
// file holds another table.
void AppendTableFile(const QString& AFileName, const QString& ATableName, const RowStore& ARows,
                     const std::vector<bool>& ADeleted, quint32 AFirstRow);

// Reads a table file written by SaveTableFile. Raises StoreError naming the file: a file that is
// missing or cannot be read (kCannotReadTableFileText), one that is not SQLite or has not our
// definitions (kNotATableFileText). Text longer than its field is cut as on any store.
// ATableName, when given, receives the name of the table the file holds.
RowStore LoadTableFile(const QString& AFileName, QString* ATableName = nullptr);

}  // namespace korvane::store
