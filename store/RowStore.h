// Column storage for the rows of one table.
//
// Rows are only ever appended; a table marks deleted rows elsewhere and drops them on the next
// save or load. Each field is one column: integers in a plain array, text in large blocks with one
// 64-bit entry per row. Text whose every unit is below U+0100 is kept as one byte per character
// (wide fields) and 8-bit fields always keep their Windows-1252 bytes, so a million message rows
// of mostly ASCII text cost little more than their characters.
#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "store/FieldDef.h"

namespace korvane::store {

// One stored text, valid until the store changes.
struct TextRef {
    enum class Form : unsigned char {
        Latin1,  // one byte per character, the character of the same value
        Ansi,    // one Windows-1252 byte per character
        Utf16,   // UTF-16 code units
    };
    const void* Data = nullptr;
    qsizetype Length = 0;  // in bytes for Latin1 and Ansi, in code units for Utf16
    Form Encoding = Form::Latin1;

    const unsigned char* Bytes() const { return static_cast<const unsigned char*>(Data); }
    const char16_t* Units() const { return static_cast<const char16_t*>(Data); }
    QString ToString() const;
};

// The text a field of definition `AField` keeps for `AValue`: wide text cut to the field's size
// without splitting a surrogate pair; 8-bit text converted to Windows-1252 ("?" for what it cannot
// represent), cut to the size and read back. Applying it twice changes nothing.
QString NormalizeFieldText(const FieldDef& AField, const QString& AValue);

class RowStore {
public:
    // `AFields` must have passed CheckFieldDefs.
    explicit RowStore(std::vector<FieldDef> AFields);

    const std::vector<FieldDef>& Fields() const { return FFields; }
    quint32 RowCount() const { return FRowCount; }

    // Readers; `AField` must be an integer field for Integer and a text field for Text.
    qint32 Integer(int AField, quint32 ARow) const { return FColumns[AField].Ints[ARow]; }
    TextRef Text(int AField, quint32 ARow) const;
    // Any field as text; integers in decimal.
    QString String(int AField, quint32 ARow) const;

    // A row is appended by pushing one value to every field, in any order, then calling EndRow.
    // Text is normalized as NormalizeFieldText says.
    void PushInteger(int AField, qint32 AValue);
    void PushText(int AField, QStringView AValue);
    // PushText for text whose every byte is below 0x80 (ASCII reads the same in UTF-16, Latin-1
    // and Windows-1252), stored without converting it.
    void PushAsciiText(int AField, const char* ABytes, qsizetype ALength);
    void EndRow();
    // Forgets the values pushed since the last EndRow.
    void DropPartialRow();

    void Clear();
    // Bytes held by the store.
    std::size_t MemoryUsage() const;

private:
    static constexpr int kBlockBits = 18;
    static constexpr std::uint64_t kBlockSize = std::uint64_t{1} << kBlockBits;

    struct Column {
        std::vector<qint32> Ints;
        // Per row: byte offset << 17 | UTF-16 flag << 16 | length in units.
        std::vector<std::uint64_t> Entries;
        std::vector<std::unique_ptr<unsigned char[]>> Blocks;
        std::uint64_t Used = 0;  // offset of the first free byte
    };

    unsigned char* Allocate(Column& AColumn, std::uint64_t ABytes, bool AAlign2,
                            std::uint64_t& AOffset);
    void StoreBytes(Column& AColumn, const char* ABytes, qsizetype ALength);

    std::vector<FieldDef> FFields;
    std::vector<Column> FColumns;
    quint32 FRowCount = 0;
    std::string FScratch;
};

}  // namespace korvane::store
