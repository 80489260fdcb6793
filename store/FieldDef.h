// Field definitions of a table.
#pragma once

#include <QString>
#include <vector>

namespace korvane::store {

enum class FieldType {
    Integer,   // 32-bit signed integer
    WideText,  // UTF-16 text; Size counts UTF-16 code units
    AnsiText,  // 8-bit text in Windows-1252; Size counts bytes
};

// Largest size of a text field, in its own units.
inline constexpr int kMaxTextFieldSize = 65535;

struct FieldDef {
    QString Name;
    FieldType Type = FieldType::Integer;
    int Size = 0;  // text fields: 1 to kMaxTextFieldSize; integer fields: 0

    friend bool operator==(const FieldDef&, const FieldDef&) = default;
};

inline constexpr char kInvalidFieldDefsText[] = "Invalid field definition: %1";

// Index of the field named `AName` (letter case ignored), or -1.
int FindField(const std::vector<FieldDef>& AFields, QStringView AName);

// Raises StoreError (kInvalidFieldDefsText) unless there is a field and every field has a non-empty
// name that no other field shares (letter case ignored) and a size that fits its type.
void CheckFieldDefs(const std::vector<FieldDef>& AFields);

// "Integer", "WideText", "AnsiText": the names table files use.
QString FieldTypeName(FieldType AType);
bool FieldTypeFromName(QStringView AName, FieldType& AType);

}  // namespace korvane::store
