/*
 * Stores each table column either as a vector of integers or as 64-bit entries pointing into 256
 * KiB blocks of text, and normalizes text on the way in. Wide fields are cut without splitting a
 * surrogate pair. They are stored one byte per unit when every unit is below U+0100, and as UTF-16
 * otherwise. 8-bit fields are converted to Windows-1252 and cut. TextRef reads an entry back
 * without copying, EndRow commits the values pushed for one row, and DropPartialRow undoes the
 * pushes of an unfinished row.
 */
#include "store/RowStore.h"

#include <cstring>

#include "store/AnsiText.h"

namespace korvane::store {

namespace {

// Entry layout: bits 0-15 hold the length in units (at most 65535), bit 16 marks UTF-16, and bits
// 17 and up hold the byte offset into the column's blocks. For example, offset 300 with 5 wide
// units is 300<<17 | 1<<16 | 5.
constexpr std::uint64_t kWideFlag = std::uint64_t{1} << 16;
constexpr std::uint64_t kLengthMask = 0xFFFF;
constexpr int kOffsetShift = 17;

// Units of `AValue` that fit `ASize` without splitting a surrogate pair.
qsizetype WideCut(QStringView AValue, int ASize) {
    if (AValue.size() <= ASize) return AValue.size();
    qsizetype n = ASize;
    // Cutting at ASize would separate a high surrogate at ASize-1 from its low surrogate, so the
    // whole pair is dropped. For size 3 and "ab" followed by one pair (4 units), 2 units are kept.
    if (n > 0 && AValue[n - 1].isHighSurrogate() && AValue[n].isLowSurrogate()) --n;
    return n;
}

// Appends the Windows-1252 bytes of `AValue` to `AOut`, at most `ASize` of them.
void AnsiCut(QStringView AValue, int ASize, std::string& AOut) {
    AOut.clear();
    // Each step appends exactly one byte, and the loop stops at ASize bytes, so the output never
    // exceeds the field size.
    for (qsizetype i = 0; i < AValue.size() && AOut.size() < static_cast<std::size_t>(ASize); ++i) {
        const char16_t c = AValue[i].unicode();
        if (c < 0x80) {
            AOut.push_back(static_cast<char>(c));
            continue;
        }
        // A whole surrogate pair is one character outside Windows-1252. It becomes a single
        // default byte, not two.
        if (QChar::isHighSurrogate(c) && i + 1 < AValue.size() && AValue[i + 1].isLowSurrogate()) {
            ++i;
            AOut.push_back(kAnsiDefaultChar);
            continue;
        }
        const int b = UnicodeToAnsi(c);
        // A unit that UnicodeToAnsi cannot map (a negative result) becomes the default byte.
        AOut.push_back(b < 0 ? kAnsiDefaultChar : static_cast<char>(b));
    }
}

}  // namespace

QString TextRef::ToString() const {
    switch (Encoding) {
        case Form::Latin1:
            // Latin1 is the compact form of a wide field. Each byte is the code point of its
            // character, so fromLatin1 restores the text exactly.
            return QString::fromLatin1(reinterpret_cast<const char*>(Data), Length);
        case Form::Ansi:
            return FromAnsi(QByteArrayView(Bytes(), Length));
        case Form::Utf16:
            // UTF-16 text is stored at an even offset and Length counts units, so the bytes can be
            // read directly as QChar units.
            return QString(reinterpret_cast<const QChar*>(Data), Length);
    }
    return {};
}

QString NormalizeFieldText(const FieldDef& AField, const QString& AValue) {
    switch (AField.Type) {
        case FieldType::Integer:
            break;
        case FieldType::WideText: {
            const qsizetype n = WideCut(AValue, AField.Size);
            return n == AValue.size() ? AValue : AValue.left(n);
        }
        case FieldType::AnsiText: {
            // Text within the size whose units, ORed together, stay below 0x80 is pure ASCII. It
            // reads the same in Windows-1252, so it is returned without converting.
            if (AValue.size() <= AField.Size) {
                const char16_t* units = reinterpret_cast<const char16_t*>(AValue.constData());
                char16_t high = 0;
                for (qsizetype i = 0; i < AValue.size(); ++i) high |= units[i];
                if (high < 0x80) return AValue;
            }
            std::string bytes;
            AnsiCut(AValue, AField.Size, bytes);
            // Reading the cut bytes back yields the same text the store later returns for this
            // value, with unmapped characters replaced by the default character.
            return FromAnsi(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
        }
    }
    return AValue;
}

RowStore::RowStore(std::vector<FieldDef> AFields)
    : FFields(std::move(AFields)), FColumns(FFields.size()) {}

TextRef RowStore::Text(int AField, quint32 ARow) const {
    const Column& column = FColumns[AField];
    const std::uint64_t entry = column.Entries[ARow];
    TextRef ref;
    ref.Length = static_cast<qsizetype>(entry & kLengthMask);
    // An empty text is stored as entry 0 and owns no bytes in any block, so it points at a static
    // empty string instead.
    if (ref.Length == 0) {
        ref.Data = "";
    } else {
        const std::uint64_t offset = entry >> kOffsetShift;
        // The upper offset bits select the block and the low 18 bits the byte within it. For
        // example, offset 262150 is block 1, byte 6.
        ref.Data = column.Blocks[offset >> kBlockBits].get() + (offset & (kBlockSize - 1));
    }
    if (entry & kWideFlag) {
        ref.Encoding = TextRef::Form::Utf16;
    } else {
        // Narrow text of an 8-bit field is Windows-1252 bytes; narrow text of a wide field is the
        // Latin-1 compact form.
        ref.Encoding = FFields[AField].Type == FieldType::AnsiText ? TextRef::Form::Ansi
                                                                   : TextRef::Form::Latin1;
    }
    return ref;
}

QString RowStore::String(int AField, quint32 ARow) const {
    if (FFields[AField].Type == FieldType::Integer) return QString::number(Integer(AField, ARow));
    return Text(AField, ARow).ToString();
}

void RowStore::PushInteger(int AField, qint32 AValue) { FColumns[AField].Ints.push_back(AValue); }

unsigned char* RowStore::Allocate(Column& AColumn, std::uint64_t ABytes, bool AAlign2,
                                  std::uint64_t& AOffset) {
    std::uint64_t offset = AColumn.Used;
    // UTF-16 data must start at an even offset, so a used count of 7 becomes 8.
    if (AAlign2) offset += offset & 1;
    // A text never straddles two blocks.
    if ((offset & (kBlockSize - 1)) + ABytes > kBlockSize) {
        // The text moves to the start of the next block instead. With 262140 bytes used and 10 to
        // store, the offset rounds up to 262144, and the 4 bytes left behind stay unused.
        offset = (offset + kBlockSize - 1) & ~(kBlockSize - 1);
    }
    const std::size_t block = offset >> kBlockBits;
    // Jumping to a new block can require one block beyond the current last.
    while (AColumn.Blocks.size() <= block) {
        // The block bytes are left uninitialised. Text reads the bytes within the stored length,
        // which StoreBytes and PushText fill with memcpy.
        AColumn.Blocks.push_back(std::make_unique_for_overwrite<unsigned char[]>(kBlockSize));
    }
    AColumn.Used = offset + ABytes;
    AOffset = offset;
    return AColumn.Blocks[block].get() + (offset & (kBlockSize - 1));
}

void RowStore::StoreBytes(Column& AColumn, const char* ABytes, qsizetype ALength) {
    if (ALength == 0) {
        AColumn.Entries.push_back(0);
        return;
    }
    std::uint64_t offset = 0;
    unsigned char* out = Allocate(AColumn, static_cast<std::uint64_t>(ALength), false, offset);
    std::memcpy(out, ABytes, static_cast<std::size_t>(ALength));
    // Narrow text keeps the UTF-16 flag clear, and its length in bytes equals its length in units.
    AColumn.Entries.push_back(offset << kOffsetShift | static_cast<std::uint64_t>(ALength));
}

void RowStore::PushText(int AField, QStringView AValue) {
    const FieldDef& field = FFields[AField];
    Column& column = FColumns[AField];
    if (field.Type == FieldType::AnsiText) {
        // 8-bit fields convert and cut in one pass into the reused scratch buffer, so no buffer is
        // allocated per row.
        AnsiCut(AValue, field.Size, FScratch);
        StoreBytes(column, FScratch.data(), static_cast<qsizetype>(FScratch.size()));
        return;
    }
    const qsizetype n = WideCut(AValue, field.Size);
    const char16_t* units = AValue.utf16();
    char16_t high = 0;
    for (qsizetype i = 0; i < n; ++i) high |= units[i];
    // When every kept unit is below U+0100, each one fits in a byte and the text is stored as
    // Latin-1, halving its space. "café" stays narrow, while a single unit from U+0100 up keeps
    // the whole text as UTF-16.
    if (high < 0x100) {
        FScratch.resize(static_cast<std::size_t>(n));
        for (qsizetype i = 0; i < n; ++i) FScratch[i] = static_cast<char>(units[i]);
        StoreBytes(column, FScratch.data(), n);
        return;
    }
    std::uint64_t offset = 0;
    unsigned char* out = Allocate(column, static_cast<std::uint64_t>(n) * 2, true, offset);
    std::memcpy(out, units, static_cast<std::size_t>(n) * 2);
    column.Entries.push_back(offset << kOffsetShift | kWideFlag | static_cast<std::uint64_t>(n));
}

void RowStore::PushAsciiText(int AField, const char* ABytes, qsizetype ALength) {
    // One unit per byte and no surrogates: both cuts keep the first Size bytes.
    const qsizetype size = FFields[AField].Size;
    // The byte count is clamped to the field size, so 300 ASCII bytes pushed to a size-255 field
    // store 255.
    StoreBytes(FColumns[AField], ABytes, ALength < size ? ALength : size);
}

void RowStore::EndRow() { ++FRowCount; }

void RowStore::DropPartialRow() {
    for (std::size_t i = 0; i < FColumns.size(); ++i) {
        if (FFields[i].Type == FieldType::Integer) {
            // Each column is cut back to one value per completed row, which removes any value
            // already pushed for the unfinished row.
            FColumns[i].Ints.resize(FRowCount);
        } else {
            FColumns[i].Entries.resize(FRowCount);
        }
    }
}

void RowStore::Clear() {
    // Clearing and resizing frees every block and gives each field a fresh empty column with a
    // used count of zero.
    FColumns.clear();
    FColumns.resize(FFields.size());
    FRowCount = 0;
}

std::size_t RowStore::MemoryUsage() const {
    std::size_t total = sizeof(*this);
    for (const Column& column : FColumns) {
        total += column.Ints.capacity() * sizeof(qint32);
        total += column.Entries.capacity() * sizeof(std::uint64_t);
        // Blocks are counted at their full size, filled or not.
        total += column.Blocks.size() * kBlockSize;
    }
    return total;
}

}  // namespace korvane::store
