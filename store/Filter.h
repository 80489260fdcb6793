// The filter language of the tables: a filter text is compiled once into a tree of conditions and
// then tested against rows.
//
// Grammar (keywords AND, OR, NOT, LIKE in any letter case; characters up to code 32 separate
// tokens):
//   condition  := term { OR term }
//   term       := factor { AND factor }
//   factor     := NOT factor | "(" condition ")" | comparison
//   comparison := operand ( ("=" | "<>" | "<" | ">" | "<=" | ">=") operand
//                         | [NOT] LIKE string )
//   operand    := field name | 'string' (two quotes inside stand for one) | number
// A field name is a run of letters, digits, "_", ".", "[", "]" (surrounding brackets dropped),
// matched without regard to letter case. A number is a run of digits, signs, "E"/"e" and the
// locale's decimal separator.
//
// Evaluation: when both sides of a comparison read as numbers (integer fields always do; text
// reads as a number when it is digits with the locale's thousands separator between groups of
// three, an optional sign and optional decimals) the numbers are compared; otherwise, when both
// read as date-times through the locale's date reader, the instants are compared; otherwise the
// texts are compared unit by unit after Unicode simple case folding. LIKE matches the text,
// case folded, against a pattern in which "%" stands for any run of characters and "_" for one.
#pragma once

#include <QChar>
#include <QString>
#include <QStringView>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "store/FieldDef.h"
#include "store/RowStore.h"

namespace korvane::store {

inline constexpr char kExpressionExpectedText[] = "Expression expected but nothing found";
inline constexpr char kIncorrectlyTerminatedText[] = "Filter expression incorrectly terminated";
// Raised with the table's name and ": " in front.
inline constexpr char kFieldNotFoundText[] = "Field '%1' not found";
inline constexpr char kExpressionExpectedButFoundText[] = "Expression expected but '%1' found";
inline constexpr char kUnterminatedStringText[] = "Unterminated string in filter expression";
inline constexpr char kInvalidCharacterText[] = "Invalid character '%1' in filter expression";
inline constexpr char kInvalidNumberText[] = "Invalid number '%1' in filter expression";
inline constexpr char kOperatorExpectedText[] = "Comparison operator expected after '%1'";
inline constexpr char kPatternExpectedText[] = "String constant expected after LIKE but '%1' found";
inline constexpr char kClosingParenthesisExpectedText[] = "')' expected but nothing found";
inline constexpr char kClosingParenthesisExpectedButFoundText[] = "')' expected but '%1' found";

// What the filter takes from the user's locale. The store never reads the locale itself: its
// owner fills this in (tests fix one).
struct FilterLocale {
    QChar ThousandsSeparator{u','};
    QChar DecimalSeparator{u'.'};
    // Reads a text in the form the table's dates are written in, giving days since
    // 1899-12-30 00:00, or nothing when the text is not such a date-time. Called once per row
    // for a comparison with a date-time constant, so it should be quick. May be empty: then no
    // comparison is made as date-times.
    std::function<std::optional<double>(const QString&)> ReadDateTime;
};

// `AText` as a number under the thousands and decimal separators, or nothing.
std::optional<double> ReadLocaleNumber(QStringView AText, QChar AThousandsSeparator,
                                       QChar ADecimalSeparator);

class CompiledFilter {
public:
    struct Node;

    // A filter that every row passes.
    CompiledFilter();
    ~CompiledFilter();
    CompiledFilter(CompiledFilter&&) noexcept;
    CompiledFilter& operator=(CompiledFilter&&) noexcept;

    // Parses `AText` for a table named `ATableName` with the fields `AFields` (the rows later
    // tested must have these fields). A blank text gives a filter that every row passes. Raises
    // FilterError with the texts above.
    static CompiledFilter Compile(QStringView AText, const QString& ATableName,
                                  const std::vector<FieldDef>& AFields,
                                  const FilterLocale& ALocale);

    bool PassesAll() const { return FRoot == nullptr; }

    // Whether row `ARow` of `ARows` passes. Uses scratch space of this object: one filter is not
    // to be used by two threads at once.
    bool Matches(const RowStore& ARows, quint32 ARow) const;

private:
    std::unique_ptr<Node> FRoot;
    std::unique_ptr<FilterLocale> FLocale;
    mutable std::vector<char16_t> FScratch[2];
};

}  // namespace korvane::store
