/*
 * Validates a table's field definitions and converts field types to and from their names.
 * CheckFieldDefs relies on FindField's case-insensitive first match to catch duplicate names.
 */
#include "store/FieldDef.h"

#include "store/StoreError.h"

namespace korvane::store {

// Returns the first match ignoring case, or -1 when nothing matches (including an empty list).
int FindField(const std::vector<FieldDef>& AFields, QStringView AName) {
    for (std::size_t i = 0; i < AFields.size(); ++i) {
        if (QStringView(AFields[i].Name).compare(AName, Qt::CaseInsensitive) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void CheckFieldDefs(const std::vector<FieldDef>& AFields) {
    const auto fail = [](const QString& why) {
        throw StoreError(QString::fromLatin1(kInvalidFieldDefsText).arg(why));
    };
    if (AFields.empty()) fail(QStringLiteral("a table needs at least one field"));
    for (std::size_t i = 0; i < AFields.size(); ++i) {
        const FieldDef& field = AFields[i];
        if (field.Name.isEmpty()) fail(QStringLiteral("a field has no name"));
        // With "Id" at index 0 and "ID" at index 1, the check at i = 1 finds index 0, so the names
        // count as duplicates.
        if (FindField(AFields, field.Name) != static_cast<int>(i)) {
            fail(QStringLiteral("two fields are named '%1'").arg(field.Name));
        }
        // WideText and AnsiText both need a size from 1 to kMaxTextFieldSize, while Integer needs
        // exactly 0.
        const bool text = field.Type != FieldType::Integer;
        if (text && (field.Size < 1 || field.Size > kMaxTextFieldSize)) {
            fail(QStringLiteral("field '%1' has the size %2").arg(field.Name).arg(field.Size));
        }
        if (!text && field.Size != 0) {
            fail(QStringLiteral("integer field '%1' has the size %2")
                     .arg(field.Name)
                     .arg(field.Size));
        }
    }
}

QString FieldTypeName(FieldType AType) {
    switch (AType) {
        case FieldType::Integer:
            return QStringLiteral("Integer");
        case FieldType::WideText:
            return QStringLiteral("WideText");
        case FieldType::AnsiText:
            return QStringLiteral("AnsiText");
    }
    return {};
}

// Unlike field names, type names match case-sensitively, so "integer" is rejected; AType is left
// unchanged when the result is false.
bool FieldTypeFromName(QStringView AName, FieldType& AType) {
    for (FieldType type : {FieldType::Integer, FieldType::WideText, FieldType::AnsiText}) {
        if (AName == FieldTypeName(type)) {
            AType = type;
            return true;
        }
    }
    return false;
}

}  // namespace korvane::store
