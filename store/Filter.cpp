/*
 * Compiles a filter text into a tree of condition nodes and tests rows against it. A Lexer turns
 * the text into tokens on demand, and a recursive-descent Parser builds the tree: OR over AND over
 * NOT or parentheses over comparisons, with field operands resolved to indexes and constants
 * pre-folded and pre-read as numbers and dates. At evaluation, CompiledFilter::Matches hands a
 * FilterEvalContext (row store, row, two scratch buffers, locale) down the tree. Each CompareNode
 * tries a numeric, then a date-time, then a case-folded text comparison, and LikeNode matches
 * folded text against a segmented pattern. The case-folding tables are built once, lazily, and
 * shared by every filter.
 */
#include "store/Filter.h"

#include <charconv>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>

#include "store/AnsiText.h"
#include "store/StoreError.h"

namespace korvane::store {

// Per-row state handed down the condition tree.
struct FilterEvalContext {
    // The store and row that field operands read their values from.
    const RowStore& Rows;
    quint32 Row;
    // Two buffers, each sized by Compile, so a comparison can fold its left and right field values
    // at once without one overwriting the other.
    char16_t* Scratch[2];
    const FilterLocale& Locale;
};

// One condition of the tree; Eval answers whether the context's row satisfies it.
struct CompiledFilter::Node {
    virtual ~Node() = default;
    virtual bool Eval(FilterEvalContext& AContext) const = 0;
};

namespace {

using Units = std::u16string_view;

// ---------------------------------------------------------------------------------------------
// Case folding

struct FoldTables {
    // 65536 entries, so it is kept on the heap rather than inside the static object.
    std::unique_ptr<char16_t[]> Bmp;  // every UTF-16 unit; surrogates map to themselves
    // A Latin-1 byte equals its code point, so this is the first 256 entries of Bmp.
    char16_t Latin1[256];
    char16_t Ansi[256];
};

// Surrogate halves cannot be folded on their own, and a fold that leaves the BMP cannot fit one
// unit, so both cases keep the unit unchanged.
char16_t FoldUnit(char16_t AUnit) {
    if (QChar::isSurrogate(AUnit)) return AUnit;
    const char32_t folded = QChar::toCaseFolded(static_cast<char32_t>(AUnit));
    return folded > 0xFFFF ? AUnit : static_cast<char16_t>(folded);
}

const FoldTables& Folds() {
    // A function-local static, so the tables are built on first use only, and the language makes
    // that first build happen once even across threads.
    static const FoldTables tables = [] {
        FoldTables t;
        t.Bmp = std::make_unique<char16_t[]>(0x10000);
        for (char32_t c = 0; c < 0x10000; ++c) t.Bmp[c] = FoldUnit(static_cast<char16_t>(c));
        for (int b = 0; b < 256; ++b) {
            t.Latin1[b] = t.Bmp[b];
            // Each byte is first mapped through the 8-bit code page to its Unicode value and then
            // looked up, so an 8-bit letter folds like the same letter in UTF-16.
            t.Ansi[b] = t.Bmp[AnsiToUnicode(static_cast<unsigned char>(b))];
        }
        return t;
    }();
    return tables;
}

// Folds `ALength` UTF-16 units to `AOut` (room for as many); returns the units written.
qsizetype FoldUtf16(const char16_t* AIn, qsizetype ALength, char16_t* AOut) {
    // Output never exceeds input length: a BMP unit gives one unit and a surrogate pair gives one
    // or two, which is why AOut needs only ALength units.
    const char16_t* bmp = Folds().Bmp.get();
    qsizetype out = 0;
    for (qsizetype i = 0; i < ALength; ++i) {
        const char16_t c = AIn[i];
        if (!QChar::isSurrogate(c)) {
            AOut[out++] = bmp[c];
        } else if (QChar::isHighSurrogate(c) && i + 1 < ALength &&
                   QChar::isLowSurrogate(AIn[i + 1])) {
            // A valid pair is folded as one code point, and both input units are consumed.
            const char32_t folded = QChar::toCaseFolded(QChar::surrogateToUcs4(c, AIn[i + 1]));
            ++i;
            if (QChar::requiresSurrogates(folded)) {
                AOut[out++] = QChar::highSurrogate(folded);
                AOut[out++] = QChar::lowSurrogate(folded);
            } else {
                AOut[out++] = static_cast<char16_t>(folded);
            }
        } else {
            // A lone surrogate, with no partner, is copied as it is.
            AOut[out++] = c;
        }
    }
    return out;
}

// Writes the folded text to AOut and returns its length in units. For both 8-bit forms each byte
// becomes exactly one unit.
qsizetype FoldText(const TextRef& AText, char16_t* AOut) {
    switch (AText.Encoding) {
        case TextRef::Form::Latin1: {
            const char16_t* table = Folds().Latin1;
            const unsigned char* in = AText.Bytes();
            for (qsizetype i = 0; i < AText.Length; ++i) AOut[i] = table[in[i]];
            return AText.Length;
        }
        case TextRef::Form::Ansi: {
            const char16_t* table = Folds().Ansi;
            const unsigned char* in = AText.Bytes();
            for (qsizetype i = 0; i < AText.Length; ++i) AOut[i] = table[in[i]];
            return AText.Length;
        }
        case TextRef::Form::Utf16:
            return FoldUtf16(AText.Units(), AText.Length, AOut);
    }
    // Reached only for a form outside the three listed.
    return 0;
}

std::u16string FoldString(QStringView AText) {
    // Sized to the input first (the most folding can produce), then shrunk to what was written.
    std::u16string result(static_cast<std::size_t>(AText.size()), u'\0');
    result.resize(static_cast<std::size_t>(FoldUtf16(AText.utf16(), AText.size(), result.data())));
    return result;
}

// Plain lexicographic order of UTF-16 unit values, and a text that is a prefix of the other sorts
// first: "ab" against "abc" gives -1.
int CompareUnits(Units A, Units B) {
    const std::size_t n = std::min(A.size(), B.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (A[i] != B[i]) return A[i] < B[i] ? -1 : 1;
    }
    if (A.size() == B.size()) return 0;
    return A.size() < B.size() ? -1 : 1;
}

// ---------------------------------------------------------------------------------------------
// Numbers

bool IsAsciiDigit(char16_t AUnit) { return AUnit >= u'0' && AUnit <= u'9'; }

// UnitAt gives the unit at an index, so bytes and UTF-16 units are parsed without first converting
// the text. The digits are copied to an ASCII string, with the sign, without thousands separators
// and with "." for the decimal separator, and that string goes to from_chars. Example with "," and
// ".": " -1,234.50 " is trimmed and becomes "-1234.50", giving -1234.5.
template <typename UnitAt>
std::optional<double> ReadNumber(UnitAt AUnitAt, qsizetype ALength, char16_t AThousands,
                                 char16_t ADecimal) {
    qsizetype i = 0;
    qsizetype end = ALength;
    while (i < end && AUnitAt(i) <= 32) ++i;
    while (end > i && AUnitAt(end - 1) <= 32) --end;
    std::string digits;
    if (i < end && (AUnitAt(i) == u'+' || AUnitAt(i) == u'-')) {
        // A "+" is dropped because it adds nothing to the value.
        if (AUnitAt(i) == u'-') digits.push_back('-');
        ++i;
    }
    int intDigits = 0;
    int groupDigits = 0;
    bool grouped = false;
    for (; i < end; ++i) {
        const char16_t c = AUnitAt(i);
        if (IsAsciiDigit(c)) {
            digits.push_back(static_cast<char>(c));
            ++intDigits;
            ++groupDigits;
        } else if (c == AThousands && AThousands != 0) {
            // Groups after the first hold exactly three digits; the first one to three.
            if (groupDigits == 0 || groupDigits > 3 || (grouped && groupDigits != 3)) return {};
            grouped = true;
            groupDigits = 0;
        } else {
            break;
        }
    }
    // The group after the last separator must also be complete: "12,34" gives nothing, "12,345"
    // gives 12345.
    if (grouped && groupDigits != 3) return {};
    int fractionDigits = 0;
    if (i < end && AUnitAt(i) == ADecimal) {
        digits.push_back('.');
        for (++i; i < end && IsAsciiDigit(AUnitAt(i)); ++i) {
            digits.push_back(static_cast<char>(AUnitAt(i)));
            ++fractionDigits;
        }
        // A decimal separator must be followed by a digit, so "5." gives nothing.
        if (fractionDigits == 0) return {};
    }
    // Anything left over, or no digits at all (such as a lone "-"), means the text is not a
    // number.
    if (i != end || intDigits + fractionDigits == 0) return {};
    double value = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                           std::chars_format::fixed);
    if (ec != std::errc() || ptr != digits.data() + digits.size()) return {};
    return value;
}

std::optional<double> ReadTextNumber(const TextRef& AText, const FilterLocale& ALocale) {
    const char16_t thousands = ALocale.ThousandsSeparator.unicode();
    const char16_t decimal = ALocale.DecimalSeparator.unicode();
    const unsigned char* bytes = AText.Bytes();
    switch (AText.Encoding) {
        case TextRef::Form::Latin1:
            // Latin-1 bytes are their own code points; the 8-bit form goes through the code page,
            // so its separators are compared as Unicode characters.
            return ReadNumber([bytes](qsizetype i) { return static_cast<char16_t>(bytes[i]); },
                              AText.Length, thousands, decimal);
        case TextRef::Form::Ansi:
            return ReadNumber([bytes](qsizetype i) { return AnsiToUnicode(bytes[i]); },
                              AText.Length, thousands, decimal);
        case TextRef::Form::Utf16: {
            const char16_t* units = AText.Units();
            return ReadNumber([units](qsizetype i) { return units[i]; }, AText.Length, thousands,
                              decimal);
        }
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// Operands and conditions

enum class CompareOp { Equal, NotEqual, Less, Greater, LessOrEqual, GreaterOrEqual };

// Turns a three-way comparison result (negative, zero, positive) into the truth of the operator.
bool Holds(CompareOp AOp, int ACompare) {
    switch (AOp) {
        case CompareOp::Equal:
            return ACompare == 0;
        case CompareOp::NotEqual:
            return ACompare != 0;
        case CompareOp::Less:
            return ACompare < 0;
        case CompareOp::Greater:
            return ACompare > 0;
        case CompareOp::LessOrEqual:
            return ACompare <= 0;
        case CompareOp::GreaterOrEqual:
            return ACompare >= 0;
    }
    return false;
}

// For NaN every comparison is false, so this gives 0.
int CompareNumbers(double A, double B) { return A < B ? -1 : (A > B ? 1 : 0); }

// One side of a comparison: either a field of the row (IsField, Field, Type) or a constant whose
// folded text, number and date are worked out once at parse time.
struct Operand {
    bool IsField = false;
    int Field = -1;
    FieldType Type = FieldType::Integer;
    // Constants: the value, folded, and how it reads as a number and as a date-time.
    std::u16string Folded;
    std::optional<double> Number;
    std::optional<double> Date;

    // A field may read as a number on one row and not on another, so only constants can be ruled
    // out here. The per-row answer comes from NumberOf.
    bool MayBeNumber() const { return IsField || Number.has_value(); }
    // Integer fields never read as dates; text fields decide per row.
    bool MayBeDate() const { return IsField ? Type != FieldType::Integer : Date.has_value(); }

    bool NumberOf(const FilterEvalContext& AContext, double& AValue) const {
        if (!IsField) {
            if (!Number) return false;
            AValue = *Number;
            return true;
        }
        if (Type == FieldType::Integer) {
            // An integer field always succeeds.
            AValue = AContext.Rows.Integer(Field, AContext.Row);
            return true;
        }
        const std::optional<double> number =
            ReadTextNumber(AContext.Rows.Text(Field, AContext.Row), AContext.Locale);
        if (!number) return false;
        AValue = *number;
        return true;
    }

    bool DateOf(const FilterEvalContext& AContext, double& AValue) const {
        if (!IsField) {
            if (!Date) return false;
            AValue = *Date;
            return true;
        }
        if (Type == FieldType::Integer) return false;
        const std::optional<double> date =
            AContext.Locale.ReadDateTime(AContext.Rows.Text(Field, AContext.Row).ToString());
        if (!date) return false;
        AValue = *date;
        return true;
    }

    // The folded text, in scratch buffer `ABuffer` for fields.
    Units FoldedOf(FilterEvalContext& AContext, int ABuffer) const {
        // A constant's folded text is stored in the operand, so no scratch buffer is used.
        if (!IsField) return Folded;
        char16_t* out = AContext.Scratch[ABuffer];
        if (Type == FieldType::Integer) {
            // The longest 32-bit value, -2147483648, is 11 characters, so 16 is enough. The digits
            // and "-" are ASCII and need no folding.
            char digits[16];
            const auto result = std::to_chars(digits, digits + sizeof digits,
                                              AContext.Rows.Integer(Field, AContext.Row));
            const qsizetype n = result.ptr - digits;
            for (qsizetype i = 0; i < n; ++i) out[i] = static_cast<char16_t>(digits[i]);
            return Units(out, static_cast<std::size_t>(n));
        }
        // The scratch buffer is sized in Compile to the largest field Size, and folding never
        // makes text longer.
        const qsizetype n = FoldText(AContext.Rows.Text(Field, AContext.Row), out);
        return Units(out, static_cast<std::size_t>(n));
    }
};

// Stands in for a lone operand with no operator, so that parsing can go on; Parse rejects the
// filter before it is ever evaluated.
class ConstantNode : public CompiledFilter::Node {
public:
    explicit ConstantNode(bool AValue) : FValue(AValue) {}
    bool Eval(FilterEvalContext&) const override { return FValue; }

private:
    bool FValue;
};

class NotNode : public CompiledFilter::Node {
public:
    explicit NotNode(std::unique_ptr<Node> AOperand) : FOperand(std::move(AOperand)) {}
    bool Eval(FilterEvalContext& AContext) const override { return !FOperand->Eval(AContext); }

private:
    std::unique_ptr<Node> FOperand;
};

class AndNode : public CompiledFilter::Node {
public:
    AndNode(std::unique_ptr<Node> ALeft, std::unique_ptr<Node> ARight)
        : FLeft(std::move(ALeft)), FRight(std::move(ARight)) {}
    bool Eval(FilterEvalContext& AContext) const override {
        // Short-circuits: the right side is not evaluated when the left is false.
        return FLeft->Eval(AContext) && FRight->Eval(AContext);
    }

private:
    std::unique_ptr<Node> FLeft, FRight;
};

class OrNode : public CompiledFilter::Node {
public:
    OrNode(std::unique_ptr<Node> ALeft, std::unique_ptr<Node> ARight)
        : FLeft(std::move(ALeft)), FRight(std::move(ARight)) {}
    bool Eval(FilterEvalContext& AContext) const override {
        // Short-circuits: the right side is not evaluated when the left is true.
        return FLeft->Eval(AContext) || FRight->Eval(AContext);
    }

private:
    std::unique_ptr<Node> FLeft, FRight;
};

class CompareNode : public CompiledFilter::Node {
public:
    CompareNode(Operand ALeft, CompareOp AOp, Operand ARight)
        : FLeft(std::move(ALeft)), FRight(std::move(ARight)), FOp(AOp) {}

    // Numbers come first, then dates, then folded text. Example: a text field holding "1,234"
    // against the constant '1234' reads as 1234 on both sides and is equal. An integer field
    // against 'abc' fails the number and date tests, so the digits of the integer are compared
    // with "abc" as text.
    bool Eval(FilterEvalContext& AContext) const override {
        double left = 0;
        double right = 0;
        // MayBeNumber is tested first, so a constant that is no number rules the test out before a
        // field is read.
        if (FLeft.MayBeNumber() && FRight.MayBeNumber() && FLeft.NumberOf(AContext, left) &&
            FRight.NumberOf(AContext, right)) {
            return Holds(FOp, CompareNumbers(left, right));
        }
        // Date-times are only tried when the locale provides a date reader.
        if (AContext.Locale.ReadDateTime && FLeft.MayBeDate() && FRight.MayBeDate() &&
            FLeft.DateOf(AContext, left) && FRight.DateOf(AContext, right)) {
            return Holds(FOp, CompareNumbers(left, right));
        }
        // Buffers 0 and 1 keep the two folded fields apart.
        return Holds(FOp, CompareUnits(FLeft.FoldedOf(AContext, 0), FRight.FoldedOf(AContext, 1)));
    }

private:
    Operand FLeft, FRight;
    CompareOp FOp;
};

// A LIKE pattern, folded: "%" any run of characters, "_" one character (a surrogate pair counts
// as one). The pattern is cut at each "%" into segments: the first must match at the start, the
// last at the end, and each one between at its leftmost place after the previous one, which
// finds a match whenever there is one because every segment has a fixed number of characters.
class LikePattern {
public:
    // The first segment always exists, so a pattern without "%" is one segment that must match the
    // whole text. A leading "%" makes an empty first segment, and "%%" makes an empty middle
    // segment that FindFrom matches in place.
    explicit LikePattern(Units APattern) {
        FSegments.emplace_back();
        for (char16_t c : APattern) {
            if (c == u'%') {
                FSegments.emplace_back();
                continue;
            }
            Segment& segment = FSegments.back();
            // "_" is stored as a placeholder unit, and the Any flag, not the unit, marks it. "%"
            // and "_" are unchanged by case folding, so they are still found in a folded pattern.
            segment.Units.push_back(c == u'_' ? u'\0' : c);
            segment.Any.push_back(c == u'_');
            segment.HasAny = segment.HasAny || c == u'_';
        }
    }

    // Example: "a%b_%c" on "axbyzc" gives segments "a", "b_" and "c". "a" matches at 0 and ends at
    // 1. "b_" is found from 1: at 2 the "b" matches and "_" takes "y", ending at 4. "c" has no
    // "_", so it is tested as a suffix: 6 >= 4 + 1 and the last unit is "c", so the text matches.
    bool Matches(Units AText) const {
        const std::size_t n = AText.size();
        if (FSegments.size() == 1) return MatchAt(FSegments[0], AText, 0) == n;
        std::size_t pos = MatchAt(FSegments[0], AText, 0);
        if (pos == kNoMatch) return false;
        for (std::size_t i = 1; i + 1 < FSegments.size(); ++i) {
            pos = FindFrom(FSegments[i], AText, pos);
            if (pos == kNoMatch) return false;
        }
        const Segment& last = FSegments.back();
        if (!last.HasAny) {
            const std::size_t m = last.Units.size();
            // The test n >= pos + m keeps the suffix from overlapping text already matched: "a%a"
            // fails on "a".
            return n >= pos + m && Units(last.Units) == AText.substr(n - m);
        }
        // With "_" the last segment can match one or two units per character, so each start is
        // tried until a match ends exactly at the text's end.
        for (std::size_t start = pos; start <= n; ++start) {
            if (MatchAt(last, AText, start) == n) return true;
        }
        return false;
    }

private:
    // Larger than any text length, so it never equals a real end position.
    static constexpr std::size_t kNoMatch = static_cast<std::size_t>(-1);

    struct Segment {
        std::u16string Units;
        std::vector<bool> Any;
        bool HasAny = false;
    };

    // End of the match of `ASegment` starting at `AStart`, or kNoMatch.
    static std::size_t MatchAt(const Segment& ASegment, Units AText, std::size_t AStart) {
        std::size_t pos = AStart;
        for (std::size_t k = 0; k < ASegment.Units.size(); ++k) {
            if (pos >= AText.size()) return kNoMatch;
            if (ASegment.Any[k]) {
                // "_" takes a whole surrogate pair when one starts here, otherwise a single unit.
                const bool pair = QChar::isHighSurrogate(AText[pos]) && pos + 1 < AText.size() &&
                                  QChar::isLowSurrogate(AText[pos + 1]);
                pos += pair ? 2 : 1;
            } else if (AText[pos] == ASegment.Units[k]) {
                ++pos;
            } else {
                return kNoMatch;
            }
        }
        return pos;
    }

    // End of the leftmost match of `ASegment` starting at or after `AFrom`, or kNoMatch.
    static std::size_t FindFrom(const Segment& ASegment, Units AText, std::size_t AFrom) {
        const std::size_t m = ASegment.Units.size();
        // An empty segment (from "%%") matches where the search starts.
        if (m == 0) return AFrom;
        if (ASegment.HasAny) {
            for (std::size_t start = AFrom; start < AText.size(); ++start) {
                const std::size_t end = MatchAt(ASegment, AText, start);
                if (end != kNoMatch) return end;
            }
            return kNoMatch;
        }
        // Without "_" the segment has a fixed number of units: look for its first unit, then
        // compare the rest in one memcmp.
        const char16_t first = ASegment.Units[0];
        const char16_t* text = AText.data();
        const char16_t* rest = ASegment.Units.data() + 1;
        for (std::size_t start = AFrom; start + m <= AText.size(); ++start) {
            if (text[start] == first &&
                std::memcmp(text + start + 1, rest, (m - 1) * sizeof(char16_t)) == 0) {
                return start + m;
            }
        }
        return kNoMatch;
    }

    std::vector<Segment> FSegments;
};

class LikeNode : public CompiledFilter::Node {
public:
    LikeNode(Operand AOperand, Units APattern, bool ANegated)
        : FOperand(std::move(AOperand)), FPattern(APattern), FNegated(ANegated) {}

    bool Eval(FilterEvalContext& AContext) const override {
        // The operand is folded into buffer 0; the pattern was folded when parsed. Comparing with
        // FNegated flips the result for NOT LIKE.
        return FPattern.Matches(FOperand.FoldedOf(AContext, 0)) != FNegated;
    }

private:
    Operand FOperand;
    LikePattern FPattern;
    bool FNegated;
};

// ---------------------------------------------------------------------------------------------
// Tokens

enum class Tok {
    End,
    Name,
    String,
    Number,
    Equal,
    NotEqual,
    Less,
    Greater,
    LessOrEqual,
    GreaterOrEqual,
    OpenParen,
    CloseParen,
    And,
    Or,
    Not,
    Like
};

struct Token {
    Tok Kind = Tok::End;
    // Kept for error messages, which quote the token as the user wrote it.
    QString Source;  // as written
    QString Value;   // a string's content, a name without brackets
};

// The message texts are ASCII constants, so reading them as Latin-1 is exact.
FilterError Error(const char* AText) { return FilterError(QString::fromLatin1(AText)); }

FilterError Error(const char* AText, const QString& AArg) {
    return FilterError(QString::fromLatin1(AText).arg(AArg));
}

// A digit cannot start a name; the lexer already takes a digit as the start of a number.
bool IsNameStart(char32_t ACode) {
    return QChar::isLetter(ACode) || ACode == U'_' || ACode == U'[';
}

bool IsNamePart(char32_t ACode) {
    return QChar::isLetterOrNumber(ACode) || ACode == U'_' || ACode == U'.' || ACode == U'[' ||
           ACode == U']';
}

class Lexer {
public:
    Lexer(QStringView AText, QChar ADecimal) : FText(AText), FDecimal(ADecimal.unicode()) {}

    // Tokens are scanned only when first looked at and kept in FAhead until Next takes them, so a
    // lexing error is thrown from whichever call first reaches the bad text. Peek(1) is needed to
    // tell NOT LIKE from a lone operand.
    const Token& Peek(std::size_t AAhead = 0) {
        while (FAhead.size() <= AAhead) FAhead.push_back(Scan());
        return FAhead[AAhead];
    }

    Token Next() {
        Peek();
        Token token = std::move(FAhead.front());
        FAhead.pop_front();
        return token;
    }

private:
    // The code point at `APos` and its length in units.
    char32_t CodeAt(qsizetype APos, int& ALength) const {
        // A valid surrogate pair is combined so that letters outside the BMP are recognised in
        // names.
        const char16_t c = FText[APos].unicode();
        if (QChar::isHighSurrogate(c) && APos + 1 < FText.size() &&
            FText[APos + 1].isLowSurrogate()) {
            ALength = 2;
            return QChar::surrogateToUcs4(c, FText[APos + 1].unicode());
        }
        ALength = 1;
        return c;
    }

    // The run is generous: signs and exponents are taken inside the token, and ReadNumberToken
    // decides whether it is valid, so "1-2" becomes one token that then fails as a number.
    bool IsNumberPart(char16_t AUnit) const {
        return IsAsciiDigit(AUnit) || AUnit == u'+' || AUnit == u'-' || AUnit == u'E' ||
               AUnit == u'e' || AUnit == FDecimal;
    }

    Token Make(Tok AKind, qsizetype AStart) {
        Token token;
        token.Kind = AKind;
        // Source covers everything from the token start up to the current position.
        token.Source = FText.mid(AStart, FPos - AStart).toString();
        return token;
    }

    Token Scan() {
        const qsizetype n = FText.size();
        while (FPos < n && FText[FPos].unicode() <= 32) ++FPos;
        const qsizetype start = FPos;
        if (FPos >= n) return Make(Tok::End, start);
        const char16_t c = FText[FPos].unicode();
        if (c == u'\'') {
            QString value;
            ++FPos;
            for (;;) {
                if (FPos >= n) throw Error(kUnterminatedStringText);
                if (FText[FPos] == u'\'') {
                    // Two quotes inside a string stand for one: 'it''s' gives the value "it's".
                    if (FPos + 1 < n && FText[FPos + 1] == u'\'') {
                        value += u'\'';
                        FPos += 2;
                        continue;
                    }
                    ++FPos;
                    break;
                }
                value += FText[FPos++];
            }
            Token token = Make(Tok::String, start);
            token.Value = value;
            return token;
        }
        // A leading sign or decimal separator also starts a number token, so a lone "-" becomes
        // the number token "-" and fails in ReadNumberToken.
        if (IsAsciiDigit(c) || c == u'+' || c == u'-' || c == FDecimal) {
            while (FPos < n && IsNumberPart(FText[FPos].unicode())) ++FPos;
            return Make(Tok::Number, start);
        }
        int length = 1;
        const char32_t code = CodeAt(FPos, length);
        if (IsNameStart(code)) {
            FPos += length;
            while (FPos < n) {
                const char32_t part = CodeAt(FPos, length);
                if (!IsNamePart(part)) break;
                FPos += length;
            }
            Token token = Make(Tok::Name, start);
            const QString& word = token.Source;
            const std::pair<const char16_t*, Tok> keywords[] = {
                {u"AND", Tok::And}, {u"OR", Tok::Or}, {u"NOT", Tok::Not}, {u"LIKE", Tok::Like}};
            for (const auto& [keyword, kind] : keywords) {
                // Keywords are matched against the whole word in any case. A bracketed "[And]" is
                // not equal to AND, so it stays a name whose value is "And".
                if (word.compare(QStringView(keyword), Qt::CaseInsensitive) == 0) {
                    token.Kind = kind;
                    return token;
                }
            }
            token.Value = word;
            // Only one pair of surrounding brackets is removed: "[Order]" gives "Order".
            if (word.size() >= 2 && word.startsWith(u'[') && word.endsWith(u']')) {
                token.Value = word.mid(1, word.size() - 2);
            }
            return token;
        }
        ++FPos;
        switch (c) {
            case u'=':
                return Make(Tok::Equal, start);
            case u'(':
                return Make(Tok::OpenParen, start);
            case u')':
                return Make(Tok::CloseParen, start);
            case u'<':
                if (FPos < n && FText[FPos] == u'=') {
                    ++FPos;
                    return Make(Tok::LessOrEqual, start);
                }
                if (FPos < n && FText[FPos] == u'>') {
                    ++FPos;
                    return Make(Tok::NotEqual, start);
                }
                return Make(Tok::Less, start);
            case u'>':
                if (FPos < n && FText[FPos] == u'=') {
                    ++FPos;
                    return Make(Tok::GreaterOrEqual, start);
                }
                return Make(Tok::Greater, start);
            default:
                break;
        }
        // length comes from CodeAt, so the message quotes a whole surrogate pair rather than half
        // of one.
        FPos = start + length;
        throw Error(kInvalidCharacterText, FText.mid(start, length).toString());
    }

    QStringView FText;
    char16_t FDecimal;
    qsizetype FPos = 0;
    std::deque<Token> FAhead;
};

// ---------------------------------------------------------------------------------------------
// Parser

class Parser {
public:
    Parser(QStringView AText, const QString& ATableName, const std::vector<FieldDef>& AFields,
           const FilterLocale& ALocale)
        : FLexer(AText, ALocale.DecimalSeparator),
          FTableName(ATableName),
          FFields(AFields),
          FLocale(ALocale) {}

    std::unique_ptr<CompiledFilter::Node> Parse() {
        // An empty or blank text gives no tree, and Compile turns that into a filter every row
        // passes.
        if (FLexer.Peek().Kind == Tok::End) return nullptr;
        std::unique_ptr<CompiledFilter::Node> root = ParseOr();
        // Example: for "Qty )" the operand "Qty" is noted as bare, but ")" is left over, so this
        // message is thrown first. For "Qty" alone the text ends cleanly, and the bare-operand
        // message naming "Qty" follows.
        if (FLexer.Peek().Kind != Tok::End) throw Error(kIncorrectlyTerminatedText);
        // A lone operand where a condition belongs parses (so that what follows it is reported
        // first), but is no condition.
        if (FBareOperand) throw Error(kOperatorExpectedText, *FBareOperand);
        return root;
    }

private:
    // Left-associative, and AND binds tighter: "a=1 OR b=2 AND c=3" becomes Or(a=1, And(b=2,
    // c=3)).
    std::unique_ptr<CompiledFilter::Node> ParseOr() {
        std::unique_ptr<CompiledFilter::Node> left = ParseAnd();
        while (FLexer.Peek().Kind == Tok::Or) {
            FLexer.Next();
            left = std::make_unique<OrNode>(std::move(left), ParseAnd());
        }
        return left;
    }

    std::unique_ptr<CompiledFilter::Node> ParseAnd() {
        std::unique_ptr<CompiledFilter::Node> left = ParseFactor();
        while (FLexer.Peek().Kind == Tok::And) {
            FLexer.Next();
            left = std::make_unique<AndNode>(std::move(left), ParseFactor());
        }
        return left;
    }

    std::unique_ptr<CompiledFilter::Node> ParseFactor() {
        const Tok kind = FLexer.Peek().Kind;
        if (kind == Tok::Not) {
            FLexer.Next();
            // NOT applies to the next factor only, and may repeat: "NOT NOT x=1".
            return std::make_unique<NotNode>(ParseFactor());
        }
        if (kind == Tok::OpenParen) {
            FLexer.Next();
            std::unique_ptr<CompiledFilter::Node> inner = ParseOr();
            const Token& close = FLexer.Peek();
            if (close.Kind == Tok::End) throw Error(kClosingParenthesisExpectedText);
            if (close.Kind != Tok::CloseParen) {
                throw Error(kClosingParenthesisExpectedButFoundText, close.Source);
            }
            FLexer.Next();
            return inner;
        }
        return ParseComparison();
    }

    std::unique_ptr<CompiledFilter::Node> ParseComparison() {
        QString source;
        Operand left = ParseOperand(source);
        const Tok kind = FLexer.Peek().Kind;
        CompareOp op;
        switch (kind) {
            case Tok::Equal:
                op = CompareOp::Equal;
                break;
            case Tok::NotEqual:
                op = CompareOp::NotEqual;
                break;
            case Tok::Less:
                op = CompareOp::Less;
                break;
            case Tok::Greater:
                op = CompareOp::Greater;
                break;
            case Tok::LessOrEqual:
                op = CompareOp::LessOrEqual;
                break;
            case Tok::GreaterOrEqual:
                op = CompareOp::GreaterOrEqual;
                break;
            case Tok::Like:
                FLexer.Next();
                return ParseLike(std::move(left), false);
            case Tok::Not:
                // NOT counts only when LIKE follows it; then both tokens are consumed. Otherwise
                // the operand is bare and NOT is left for the callers, where it causes a
                // termination error.
                if (FLexer.Peek(1).Kind == Tok::Like) {
                    FLexer.Next();
                    FLexer.Next();
                    return ParseLike(std::move(left), true);
                }
                [[fallthrough]];
            default:
                // Only the first bare operand is kept, so the message names the earliest one.
                if (!FBareOperand) FBareOperand = source;
                return std::make_unique<ConstantNode>(false);
        }
        FLexer.Next();
        QString rightSource;
        Operand right = ParseOperand(rightSource);
        return std::make_unique<CompareNode>(std::move(left), op, std::move(right));
    }

    std::unique_ptr<CompiledFilter::Node> ParseLike(Operand AOperand, bool ANegated) {
        const Token pattern = FLexer.Next();
        if (pattern.Kind == Tok::End) throw Error(kExpressionExpectedText);
        if (pattern.Kind != Tok::String) throw Error(kPatternExpectedText, pattern.Source);
        // The pattern is folded once here so that matching compares it directly against folded row
        // text.
        const std::u16string folded = FoldString(pattern.Value);
        return std::make_unique<LikeNode>(std::move(AOperand), folded, ANegated);
    }

    Operand ParseOperand(QString& ASource) {
        const Token token = FLexer.Next();
        ASource = token.Source;
        Operand operand;
        switch (token.Kind) {
            case Tok::End:
                throw Error(kExpressionExpectedText);
            case Tok::Name: {
                operand.Field = FindField(FFields, token.Value);
                if (operand.Field < 0) {
                    // The message uses the name as written, brackets included, with the table's
                    // name in front.
                    throw FilterError(FTableName + QStringLiteral(": ") +
                                      QString::fromLatin1(kFieldNotFoundText).arg(token.Source));
                }
                operand.IsField = true;
                // The type is copied so that evaluation does not have to look up the field
                // definitions.
                operand.Type = FFields[operand.Field].Type;
                return operand;
            }
            case Tok::String:
                operand.Folded = FoldString(token.Value);
                // A string constant reads as a number under the same thousands and decimal rules
                // as text fields. It is read as a date only when it is not a number, so a constant
                // is never both.
                operand.Number = ReadLocaleNumber(token.Value, FLocale.ThousandsSeparator,
                                                  FLocale.DecimalSeparator);
                if (!operand.Number && FLocale.ReadDateTime) {
                    operand.Date = FLocale.ReadDateTime(token.Value);
                }
                return operand;
            case Tok::Number:
                // A number constant keeps its text as written, for when the other side is text
                // that cannot be read as a number.
                operand.Folded = FoldString(token.Source);
                operand.Number = ReadNumberToken(token.Source);
                return operand;
            default:
                throw Error(kExpressionExpectedButFoundText, token.Source);
        }
    }

    double ReadNumberToken(const QString& AText) const {
        std::string ascii;
        for (QChar c : AText) {
            // A number token holds only ASCII digits, signs, "E"/"e" and the decimal separator.
            // The separator becomes ".", so the casts keep every other character intact.
            ascii.push_back(c == FLocale.DecimalSeparator ? '.' : static_cast<char>(c.unicode()));
        }
        // from_chars takes no "+"; one in front of digits is dropped.
        std::size_t from = 0;
        if (!ascii.empty() && ascii[0] == '+') {
            from = 1;
            // A lone "+", or one followed by another sign, is kept so that from_chars rejects it:
            // "+-5" is an invalid number, and "+1.5" gives 1.5.
            if (ascii.size() == 1 || ascii[1] == '-' || ascii[1] == '+') from = 0;
        }
        double value = 0;
        const char* first = ascii.data() + from;
        const char* last = ascii.data() + ascii.size();
        // The general format accepts exponents, so "1E-5" reads as 0.00001.
        const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
        if (ec != std::errc() || ptr != last) throw Error(kInvalidNumberText, AText);
        return value;
    }

    Lexer FLexer;
    // References to Compile's arguments: a Parser lives only during Compile.
    const QString& FTableName;
    const std::vector<FieldDef>& FFields;
    const FilterLocale& FLocale;
    // The source of the first operand that had no operator after it, kept until the whole text has
    // been parsed.
    std::optional<QString> FBareOperand;
};

}  // namespace

std::optional<double> ReadLocaleNumber(QStringView AText, QChar AThousandsSeparator,
                                       QChar ADecimalSeparator) {
    const char16_t* units = AText.utf16();
    // The public form of the text-number rules, used by the parser for string constants. It reads
    // the QStringView's UTF-16 units directly.
    return ReadNumber([units](qsizetype i) { return units[i]; }, AText.size(),
                      AThousandsSeparator.unicode(), ADecimalSeparator.unicode());
}

CompiledFilter::CompiledFilter() = default;
CompiledFilter::~CompiledFilter() = default;
CompiledFilter::CompiledFilter(CompiledFilter&&) noexcept = default;
CompiledFilter& CompiledFilter::operator=(CompiledFilter&&) noexcept = default;

// If parsing throws, no filter is returned. Without a tree, neither the locale nor the scratch
// buffers are set up, because Matches never needs them.
CompiledFilter CompiledFilter::Compile(QStringView AText, const QString& ATableName,
                                       const std::vector<FieldDef>& AFields,
                                       const FilterLocale& ALocale) {
    CompiledFilter filter;
    filter.FRoot = Parser(AText, ATableName, AFields, ALocale).Parse();
    if (filter.FRoot) {
        // A copy, so the filter does not depend on the caller's locale object still existing.
        filter.FLocale = std::make_unique<FilterLocale>(ALocale);
        // Room for the longest field's text, or an integer's digits.
        int longest = 16;
        // Size counts UTF-16 units for wide text and bytes for 8-bit text. Each byte folds to one
        // unit, so either way Size units hold the folded text; 16 covers the integer digits.
        for (const FieldDef& field : AFields) longest = std::max(longest, field.Size);
        for (std::vector<char16_t>& scratch : filter.FScratch) {
            scratch.resize(static_cast<std::size_t>(longest));
        }
        // Builds the shared fold tables now, so that the first row tested does not pay for it.
        Folds();
    }
    return filter;
}

bool CompiledFilter::Matches(const RowStore& ARows, quint32 ARow) const {
    // A filter without a tree passes every row.
    if (!FRoot) return true;
    // Built per call; both scratch pointers come from this object, which is why one filter must
    // not be used by two threads at once. FLocale is set whenever FRoot is.
    FilterEvalContext context{ARows, ARow, {FScratch[0].data(), FScratch[1].data()}, *FLocale};
    return FRoot->Eval(context);
}

}  // namespace korvane::store
