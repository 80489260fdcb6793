/*
 * Reads, edits and folds header lines of the form "Name: value", and handles header values made of
 * a main value plus "; name=value" parameters. Free functions split such a value at its first ";"
 * into a main value and a HeaderParams list, rebuild it with QuoteParamValue, and compare media
 * types. TIdHeaderList keeps raw lines in FLines and finds a header by comparing the text before
 * the read separator, ignoring ASCII case. Reading a value joins the following space- or tab-led
 * lines when FUnfoldLines is set, and writing with FFoldLines set re-wraps the entry through
 * WrapHeaderText and SplitFolded. Parameter access goes through GetValue and SetValue, with a
 * quoting type chosen per header name.
 */
#include "mime/IdHeaderList.h"

#include <algorithm>
#include <climits>

#include "mime/IdGlobal.h"

namespace korvane::mime {

namespace {

constexpr QChar kCR = u'\r';
constexpr QChar kLF = u'\n';
constexpr QChar kQuote = u'"';
constexpr QChar kBackslash = u'\\';

// Every code unit up to 32 counts, so control characters such as CR, LF and NUL are treated as
// white space, not only space and tab.
bool IsWhite(QChar AChar) { return AChar.unicode() <= 32; }

// Only A-Z are folded, so non-ASCII letters must match by exact code unit and the result never
// depends on locale.
char16_t AsciiLower(char16_t AChar) {
    return (AChar >= u'A' && AChar <= u'Z') ? static_cast<char16_t>(AChar + (u'a' - u'A')) : AChar;
}

bool SameTextAscii(QStringView A, QStringView B) {
    if (A.size() != B.size()) return false;
    for (qsizetype i = 0; i < A.size(); ++i) {
        if (AsciiLower(A[i].unicode()) != AsciiLower(B[i].unicode())) return false;
    }
    return true;
}

// When AWhat is longer than AText, last is negative and the loop never runs, giving -1. An empty
// AWhat matches at 0.
qsizetype IndexOfTextAscii(QStringView AText, QStringView AWhat) {
    const qsizetype last = AText.size() - AWhat.size();
    for (qsizetype i = 0; i <= last; ++i) {
        if (SameTextAscii(AText.mid(i, AWhat.size()), AWhat)) return i;
    }
    return -1;
}

// Returns a view into AText, so the caller's text must outlive the result.
QStringView TrimWhiteView(QStringView AText) {
    qsizetype begin = 0;
    qsizetype end = AText.size();
    while (begin < end && IsWhite(AText[begin])) ++begin;
    while (end > begin && IsWhite(AText[end - 1])) --end;
    return AText.mid(begin, end - begin);
}

QString TrimWhiteRight(QStringView AText) {
    qsizetype end = AText.size();
    while (end > 0 && IsWhite(AText[end - 1])) --end;
    return AText.left(end).toString();
}

// Trims in place, so a value that needs no cut costs no copy.
void ChopWhiteRight(QString& VText) {
    qsizetype end = VText.size();
    while (end > 0 && IsWhite(VText[end - 1])) --end;
    VText.truncate(end);
}

// Returns AText.size() when only white space follows APos.
qsizetype SkipWhite(QStringView AText, qsizetype APos) {
    while (APos < AText.size() && IsWhite(AText[APos])) ++APos;
    return APos;
}

// Only space and tab mark a continuation, unlike IsWhite; a line starting with CR or another
// control character begins a new header.
bool IsContinuationLine(const QString& ALine) {
    return !ALine.isEmpty() && (ALine[0] == u' ' || ALine[0] == u'\t');
}

// Reads a quoted parameter value from ARest, whose character at VPos is the opening quote. On
// return VPos stands after the next ";" that follows the value (or at the end). When the closing
// quote is missing the value is empty, and the rest of the text is what is left once every escaping
// backslash was taken out; ARest is replaced by that text so that the ";" search and the following
// parameters see it.
QString ReadQuotedParam(QString& ARest, qsizetype& VPos) {
    QString value;
    qsizetype i = VPos + 1;
    bool closed = false;
    while (i < ARest.size()) {
        const QChar c = ARest[i];
        // A backslash makes the next character literal, whatever it is, and the backslash itself
        // is not kept. A backslash that is the last character falls through to the plain branch.
        if (c == kBackslash && i + 1 < ARest.size()) {
            value += ARest[i + 1];
            i += 2;
        } else if (c == kQuote) {
            closed = true;
            ++i;
            break;
        } else {
            value += c;
            ++i;
        }
    }
    if (!closed) {
        // Every character was copied to value, escaping backslashes dropped; a trailing lone
        // backslash was copied too.
        ARest = value;
        value.clear();
        i = 0;
    }
    // The search starts after the closing quote, so a ";" inside the quotes never ends the
    // parameter. For "\"a;b\"; c=1" the value is a;b and VPos is left before " c=1".
    const qsizetype semicolon = ARest.indexOf(u';', i);
    VPos = semicolon < 0 ? ARest.size() : semicolon + 1;
    return value;
}

}  // namespace

QString TrimWhite(QStringView AText) { return TrimWhiteView(AText).toString(); }

// The sets differ: "." is special only for QuoteRFC822, "[]?=" for MIME and HTTP, and "{}", space
// and tab only for HTTP. QuotePlain adds nothing to the fixed control-character test in
// IsHeaderDelimiter.
QStringView HeaderSpecials(TIdHeaderQuotingType AQuoteType) {
    switch (AQuoteType) {
        case QuotePlain:
            return {};
        case QuoteRFC822:
            return u"()<>@,;:\\\"./";
        case QuoteMIME:
            return u"()<>@,;:\\\"/[]?=";
        case QuoteHTTP:
            return u"()<>@,;:\\\"/[]?={} \t";
    }
    // Reached only for a value outside the enumerators; it is treated like QuotePlain.
    return {};
}

bool IsHeaderDelimiter(QChar AChar, TIdHeaderQuotingType AQuoteType) {
    const char16_t code = AChar.unicode();
    // Control characters, space and DEL delimit under every quoting type; the set only adds to
    // them.
    return code <= 32 || code == 127 || CharIn(HeaderSpecials(AQuoteType), AChar);
}

void HeaderParams::Add(const QString& AName, const QString& AValue, bool AQuoted) {
    // No duplicate check is made; IndexOfName and Value see only the first entry with a given
    // name.
    FItems.push_back(HeaderParam{AName, AValue, AQuoted});
}

// AIndex must be a valid index; it is not checked.
void HeaderParams::Delete(int AIndex) { FItems.erase(FItems.begin() + AIndex); }

// Names are compared ignoring ASCII case, and the first match wins.
int HeaderParams::IndexOfName(QStringView AName) const {
    for (size_t i = 0; i < FItems.size(); ++i) {
        if (SameTextAscii(FItems[i].Name, AName)) return static_cast<int>(i);
    }
    return -1;
}

QString HeaderParams::Value(QStringView AName) const {
    const int index = IndexOfName(AName);
    return index < 0 ? QString() : FItems[static_cast<size_t>(index)].Value;
}

// Returns the text before the first ADelim and, with ADelete, removes that text and the delimiter
// from VInput. For "text/plain; a=1" and ";" the result is "text/plain" and VInput becomes " a=1".
// When ADelim is empty or absent, the whole input is returned and, with ADelete, VInput is
// cleared.
QString CutToken(QString& VInput, const QString& ADelim, bool ADelete, bool ACaseSensitive) {
    qsizetype pos = -1;
    if (!ADelim.isEmpty()) {
        pos = ACaseSensitive ? VInput.indexOf(ADelim) : IndexOfTextAscii(VInput, ADelim);
    }
    if (pos < 0) {
        QString result = VInput;
        if (ADelete) VInput.clear();
        return result;
    }
    QString result = VInput.left(pos);
    if (ADelete) VInput.remove(0, pos + ADelim.size());
    return result;
}

namespace {

// Last 1-based position examined by the FindFirstChar routines, or 0 when there is nothing.
qsizetype LastExamined(QStringView AText, int ALength, int AStartPos) {
    // AStartPos is 1-based; a start outside the text yields 0.
    if (AStartPos < 1 || AStartPos > AText.size()) return 0;
    const qsizetype available = AText.size() - AStartPos + 1;
    // A negative ALength means up to the end. For "abcdef" with ALength 3 and AStartPos 2:
    // available is 5, count 3, and positions 2 to 4 are examined.
    const qsizetype count = ALength < 0 ? available : std::min<qsizetype>(ALength, available);
    return count <= 0 ? 0 : AStartPos + count - 1;
}

}  // namespace

// Returns the 1-based position of the first character found in ASet, or 0 when there is none; an
// empty set never matches.
int FindFirstCharOf(QStringView ASet, QStringView AText, int ALength, int AStartPos) {
    if (ASet.isEmpty()) return 0;
    const qsizetype last = LastExamined(AText, ALength, AStartPos);
    for (qsizetype i = AStartPos; i <= last; ++i) {
        if (CharIn(ASet, AText[i - 1])) return static_cast<int>(i);
    }
    return 0;
}

int FindFirstCharNotOf(QStringView ASet, QStringView AText, int ALength, int AStartPos) {
    const qsizetype last = LastExamined(AText, ALength, AStartPos);
    if (last == 0) return 0;
    // With an empty set every character is "not of" it, so the start position itself is the
    // answer, as long as the range is not empty.
    if (ASet.isEmpty()) return AStartPos;
    for (qsizetype i = AStartPos; i <= last; ++i) {
        if (!CharIn(ASet, AText[i - 1])) return static_cast<int>(i);
    }
    return 0;
}

// With no ";" the whole header, trimmed, is the main value.
QString HeaderMainValue(const QString& AHeader) {
    QString rest = AHeader;
    return TrimWhite(CutToken(rest, QStringLiteral(";")));
}

void SplitHeaderParams(const QString& AHeader, HeaderParams& VParams,
                       TIdHeaderQuotingType AQuoteType) {
    // The list is cleared first, so a reused list never keeps old entries. A header without ";"
    // leaves it empty.
    VParams.Clear();
    const qsizetype mainEnd = AHeader.indexOf(u';');
    if (mainEnd < 0) return;
    // The remainder is walked with a cursor instead of cutting text off its front, so a value with
    // many parameters is parsed in linear time.
    QString rest = AHeader.mid(mainEnd + 1);
    qsizetype pos = 0;
    while (pos < rest.size()) {
        // An unquoted value ends at white space too, so "a=1 ; b=2" leaves " ; b=2": the ";" is
        // skipped with the white space, or "; b" would be taken for the next name. Empty
        // parameters (";;") go the same way.
        while (pos < rest.size() && (IsWhite(rest[pos]) || rest[pos] == u';')) ++pos;
        if (pos >= rest.size()) break;

        QString name;
        // The name runs up to the next "=" after the cursor; with no "=" the rest is taken as a
        // name whose value is empty.
        const qsizetype equals = rest.indexOf(u'=', pos);
        if (equals < 0) {
            name = TrimWhite(QStringView(rest).mid(pos));
            pos = rest.size();
        } else {
            name = TrimWhite(QStringView(rest).mid(pos, equals - pos));
            pos = equals + 1;
        }
        pos = SkipWhite(rest, pos);

        QString value;
        bool quoted = false;
        // Only a quote right after the "=" and its white space starts a quoted value; a quote
        // later on is ordinary text.
        if (pos < rest.size() && rest[pos] == kQuote) {
            quoted = true;
            value = ReadQuotedParam(rest, pos);
        } else {
            // Mailers write boundaries such as ----=_Part_12_34.56 without quotes, so an unquoted
            // boundary runs to the next ";" or white space, "=" and the other specials included.
            const bool boundary = SameTextAscii(name, u"boundary");
            qsizetype end = pos;
            while (end < rest.size() &&
                   !(boundary ? IsWhite(rest[end]) || rest[end] == u';'
                              : IsHeaderDelimiter(rest[end], AQuoteType))) {
                ++end;
            }
            value = rest.mid(pos, end - pos);
            // A ";" is consumed with the value; any other delimiter stays in front of the rest.
            pos = (end < rest.size() && rest[end] == u';') ? end + 1 : end;
        }
        // A quoted empty value (a="") is kept, but an unquoted empty one (a=) is dropped, and so
        // is any entry without a name.
        if (!name.isEmpty() && (quoted || !value.isEmpty())) VParams.Add(name, value, quoted);
    }
}

QString HeaderParamValue(const QString& AHeader, const QString& AParamName,
                         TIdHeaderQuotingType AQuoteType) {
    HeaderParams params;
    SplitHeaderParams(AHeader, params, AQuoteType);
    // Returns an empty string both when the parameter is absent and when its value is empty.
    return params.Value(AParamName);
}

QString ReplaceHeaderParam(const QString& AHeader, const QString& AParamName,
                           const QString& ANewValue, TIdHeaderQuotingType AQuoteType,
                           QString& VOldValue) {
    HeaderParams params;
    SplitHeaderParams(AHeader, params, AQuoteType);
    // The existing parameter keeps its original name spelling and Quoted flag; only the value
    // changes.
    const int index = params.IndexOfName(AParamName);
    VOldValue = index >= 0 ? params.Items(index).Value : QString();

    // The new value is trimmed, so a value of only white space removes the parameter just like an
    // empty one.
    const QString newValue = TrimWhite(ANewValue);
    if (!newValue.isEmpty()) {
        if (index >= 0) {
            params.Items(index).Value = newValue;
        } else {
            // A new parameter is added unquoted at the end; QuoteParamValue still quotes it if its
            // characters need that.
            params.Add(AParamName, newValue, false);
        }
    } else {
        // Removing a parameter that is not present returns AHeader unchanged rather than
        // rebuilding it.
        if (index < 0) return AHeader;
        params.Delete(index);
    }

    QString result = HeaderMainValue(AHeader);
    // With an empty main value nothing is rebuilt, so every parameter is lost and the result is
    // empty.
    if (result.isEmpty()) return result;
    for (int i = 0; i < params.Count(); ++i) {
        const HeaderParam& param = params.Items(i);
        // Each parameter is written anew. For "text/plain" with charset set to "a b" under
        // QuoteMIME the result is text/plain; charset="a b", because a space is a delimiter.
        result += QStringLiteral("; ") + param.Name + u'=' +
                  QuoteParamValue(param.Value, param.Quoted, AQuoteType);
    }
    return result;
}

QString ReplaceHeaderParam(const QString& AHeader, const QString& AParamName,
                           const QString& ANewValue, TIdHeaderQuotingType AQuoteType) {
    QString oldValue;
    return ReplaceHeaderParam(AHeader, AParamName, ANewValue, AQuoteType, oldValue);
}

QString RemoveHeaderParam(const QString& AHeader, const QString& AParamName, QString& VOldValue,
                          TIdHeaderQuotingType AQuoteType) {
    // Removal is a replacement with an empty value, which deletes the parameter.
    return ReplaceHeaderParam(AHeader, AParamName, QString(), AQuoteType, VOldValue);
}

QString RemoveHeaderParam(const QString& AHeader, const QString& AParamName,
                          TIdHeaderQuotingType AQuoteType) {
    QString oldValue;
    return ReplaceHeaderParam(AHeader, AParamName, QString(), AQuoteType, oldValue);
}

// An empty value yields an empty result, never "". Quotes and backslashes are escaped under every
// type, and CR only under RFC822 and MIME; any escape or delimiter forces quotes. For a"b the
// result is "a\"b".
QString QuoteParamValue(const QString& AValue, bool AForceQuotes, TIdHeaderQuotingType AQuoteType) {
    if (AValue.isEmpty()) return QString();
    const bool escapeCR = AQuoteType == QuoteRFC822 || AQuoteType == QuoteMIME;
    bool force = AForceQuotes;
    QString result;
    result.reserve(AValue.size() + 2);
    for (const QChar c : AValue) {
        if (c == kQuote || c == kBackslash || (escapeCR && c == kCR)) {
            result += kBackslash;
            force = true;
        } else if (IsHeaderDelimiter(c, AQuoteType)) {
            force = true;
        }
        result += c;
    }
    if (force) return kQuote + result + kQuote;
    return result;
}

bool HasMediaType(const QString& AHeader, const QString& AMediaType) {
    const QString main = HeaderMainValue(AHeader);
    // A type with "/" must equal the whole main value; a bare type such as "text" must be followed
    // by "/", so it matches "text/plain" but not "text" or "textile/x".
    if (AMediaType.contains(u'/')) return SameTextAscii(main, AMediaType);
    return main.size() > AMediaType.size() && main[AMediaType.size()] == u'/' &&
           SameTextAscii(QStringView(main).left(AMediaType.size()), AMediaType);
}

bool HasAnyMediaType(const QString& AHeader, const QStringList& AMediaTypes) {
    return std::any_of(AMediaTypes.begin(), AMediaTypes.end(),
                       [&](const QString& type) { return HasMediaType(AHeader, type); });
}

bool MainValueIs(const QString& AHeader, const QString& AValue) {
    // The whole main value is compared, ignoring ASCII case; parameters play no part.
    return SameTextAscii(HeaderMainValue(AHeader), AValue);
}

bool MainValueIn(const QString& AHeader, const QStringList& AValues) {
    const QString main = HeaderMainValue(AHeader);
    return std::any_of(AValues.begin(), AValues.end(),
                       [&](const QString& value) { return SameTextAscii(main, value); });
}

// Scans once, remembering the last break candidate outside quotes in breakPos. When the column
// passes AMaxCol and a candidate lies past segmentStart, the segment through that candidate is
// emitted, followed by ABreakStr. An occurrence of ABreakStr already in the text, matched ignoring
// ASCII case, always ends a segment and adds no second break string.
QString WrapHeaderText(const QString& ALine, const QString& ABreakStr, QStringView ABreakChars,
                       int AMaxCol) {
    // Positions count from 1 here; ALine[p - 1] is the character at position p.
    const qsizetype length = ALine.size();
    const qsizetype breakLength = ABreakStr.size();
    const auto at = [&](qsizetype p) { return ALine[p - 1]; };
    const auto copy = [&](qsizetype from, qsizetype count) {
        return QStringView(ALine).mid(from - 1, std::max<qsizetype>(count, 0));
    };

    QString result;
    // Space is reserved beyond the input for the break strings that may be inserted.
    result.reserve(length + length / 8);
    qsizetype column = 1;
    qsizetype pos = 1;
    qsizetype segmentStart = 1;
    qsizetype breakPos = 0;
    QChar quote = u' ';  // a space means outside quotes
    bool existingBreak = false;

    while (pos <= length) {
        const QChar c = at(pos);
        const bool outside = quote == u' ';
        // The first character of ABreakStr is tested before the break characters and quotes, so
        // when it is not the start of a full break string it is treated as plain text.
        if (breakLength > 0 && c == ABreakStr[0]) {
            if (outside) {
                existingBreak = SameTextAscii(copy(pos, breakLength), ABreakStr);
                if (existingBreak) {
                    // The cursor jumps to the last character of the existing break, so the emitted
                    // segment keeps the whole break string.
                    pos += breakLength - 1;
                    breakPos = pos;
                }
            }
        } else if (CharIn(ABreakChars, c)) {
            if (outside) breakPos = pos;
        } else if (c == kQuote) {
            // Inside quotes only the closing quote changes state, so break characters in a quoted
            // string are never candidates.
            if (c == quote) {
                quote = u' ';
            } else if (outside) {
                quote = c;
            }
        }
        ++pos;
        ++column;

        // Cutting happens only outside quotes. breakPos must lie past segmentStart, so a segment
        // without a candidate grows past AMaxCol instead of being cut mid-word.
        if (quote == u' ' && (existingBreak || (column > AMaxCol && breakPos > segmentStart))) {
            // column becomes the 1-based column of the next character, counting the characters
            // already read beyond the cut.
            column = pos - breakPos;
            result += copy(segmentStart, breakPos - segmentStart + 1);
            if (c != kQuote) {
                // Following break characters and line ends are passed over so they do not become
                // the next candidate; a break string is added only when text still follows.
                while (pos <= length &&
                       (CharIn(ABreakChars, at(pos)) || at(pos) == kCR || at(pos) == kLF)) {
                    ++pos;
                }
                if (!existingBreak && pos < length) result += ABreakStr;
            }
            ++breakPos;
            segmentStart = breakPos;
            existingBreak = false;
        }
    }
    // Whatever follows the last cut is copied as it stands.
    if (segmentStart <= length) result += copy(segmentStart, length - segmentStart + 1);
    return result;
}

TIdHeaderList::TIdHeaderList(TIdHeaderQuotingType AQuoteType)
    : FNameValueSeparator(QStringLiteral(": ")),
      FReadSeparator(QStringLiteral(":")),
      FFoldLinesLength(AQuoteType == QuoteHTTP ? INT_MAX : 78),
      FQuoteType(AQuoteType) {}

QString TIdHeaderList::Text() const {
    qsizetype size = 0;
    // Room for each line plus its CR LF is reserved up front, so the text is built without
    // growing.
    for (const QString& line : FLines) size += line.size() + 2;
    QString text;
    text.reserve(size);
    for (const QString& line : FLines) {
        text += line;
        // Every line, the last included, ends with CR LF; an empty list gives an empty string.
        text += QStringLiteral("\r\n");
    }
    return text;
}

void TIdHeaderList::SetNameValueSeparator(const QString& AValue) {
    FNameValueSeparator = AValue;
    // Lines are read by the separator without its trailing white space, so "Name: value" is found
    // under "Name" with ":", and the space is left for the value to skip.
    FReadSeparator = TrimWhiteRight(AValue);
}

qsizetype TIdHeaderList::NameLength(const QString& ALine, QStringView ASeparator) const {
    // The name runs up to the first separator; -1 marks a line with no name, which is also the
    // result when the separator is empty.
    if (ASeparator.isEmpty()) return -1;
    return ALine.indexOf(ASeparator);
}

QString TIdHeaderList::GetName(int AIndex) const {
    const QString& line = FLines.at(AIndex);
    const qsizetype length = NameLength(line, ReadSeparator());
    // A line without the separator, such as a continuation line, has an empty name.
    return length < 0 ? QString() : line.left(length);
}

int TIdHeaderList::IndexOfName(QStringView AName) const {
    const QString& separator = ReadSeparator();
    const qsizetype nameLength = AName.size();
    // With a one-character separator a line's name equals a non-empty AName that holds no
    // separator exactly when the line has the separator right after nameLength characters equal to
    // AName; that test reads only the first characters of each line.
    const bool quick = separator.size() == 1 && !AName.isEmpty() && !CharIn(AName, separator[0]);
    for (int i = 0; i < FLines.size(); ++i) {
        const QString& line = FLines[i];
        if (quick) {
            if (line.size() > nameLength && line[nameLength] == separator[0] &&
                SameTextAscii(QStringView(line).left(nameLength), AName)) {
                return i;
            }
        } else {
            const qsizetype length = NameLength(line, separator);
            if (length >= 0 ? SameTextAscii(QStringView(line).left(length), AName)
                            : AName.isEmpty()) {
                return i;
            }
        }
    }
    return -1;
}

QString TIdHeaderList::LogicalValueAt(int& VIndex) const {
    // An out-of-range index, including the -1 from a failed IndexOfName, gives an empty value and
    // leaves VIndex unchanged.
    if (VIndex < 0 || VIndex >= FLines.size()) return QString();
    const QString& line = FLines[VIndex];
    // VIndex is advanced past the header, and below past its continuation lines, so callers can
    // step through logical headers.
    ++VIndex;
    const QString separator = ReadSeparator();
    const qsizetype nameLength = NameLength(line, separator);
    QStringView rest = QStringView(line);
    if (nameLength >= 0) rest = rest.mid(nameLength + separator.size());
    // For "Subject: hello" followed by "  world", the value is "hello" and, when unfolding,
    // becomes "hello world".
    QString value = rest.mid(SkipWhite(rest, 0)).toString();
    if (FUnfoldLines) {
        // Trailing white space is chopped before each join; leading white space only comes from
        // joining onto an empty value, and the final trim removes it, so the result equals trimming
        // the whole value at every join without re-reading it.
        while (VIndex < FLines.size() && IsContinuationLine(FLines[VIndex])) {
            ChopWhiteRight(value);
            value += u' ';
            value += TrimWhiteView(FLines[VIndex]);
            ++VIndex;
        }
    }
    // Trimmed in place: the value usually needs at most its end cut, and no second copy.
    ChopWhiteRight(value);
    if (!value.isEmpty() && IsWhite(value[0])) return TrimWhite(value);
    return value;
}

void TIdHeaderList::SkipLogicalHeader(int& VIndex) const {
    // Moves VIndex exactly as LogicalValueAt does, without building the value.
    if (VIndex < 0 || VIndex >= FLines.size()) return;
    ++VIndex;
    if (FUnfoldLines) {
        while (VIndex < FLines.size() && IsContinuationLine(FLines[VIndex])) ++VIndex;
    }
}

QString TIdHeaderList::GetValue(QStringView AName) const {
    int index = IndexOfName(AName);
    return LogicalValueAt(index);
}

// Only the first header with this name is touched. A non-empty value replaces it in place or
// appends a new line; an empty value deletes it.
void TIdHeaderList::SetValue(const QString& AName, const QString& AValue) {
    int index = IndexOfName(AName);
    if (!AValue.isEmpty()) {
        if (index < 0) {
            FLines.append(QString());
            index = static_cast<int>(FLines.size()) - 1;
        }
        if (FFoldLines) {
            // The old continuation lines go first, so the new folded pieces are inserted right
            // after index and nothing stale remains between them.
            RemoveContinuationLines(index);
            InsertFolded(AName + FNameValueSeparator + AValue, index);
        } else {
            FLines[index] = AName + FNameValueSeparator + AValue;
        }
    } else if (index >= 0) {
        if (FFoldLines) RemoveContinuationLines(index);
        FLines.removeAt(index);
    }
}

void TIdHeaderList::AddValue(const QString& AName, const QString& AValue) {
    // A header with an empty name or value is not added; otherwise a new line is appended even
    // when the name already exists.
    if (AName.isEmpty() || AValue.isEmpty()) return;
    FLines.append(QString());
    const int index = static_cast<int>(FLines.size()) - 1;
    if (FFoldLines) {
        InsertFolded(AName + FNameValueSeparator + AValue, index);
    } else {
        FLines[index] = AName + FNameValueSeparator + AValue;
    }
}

// Appends the value of every matching header, in order, to ADest without clearing it; unmatched
// headers are stepped over together with their continuation lines.
void TIdHeaderList::Extract(QStringView AName, QStringList& ADest) const {
    const QString separator = ReadSeparator();
    int index = 0;
    while (index < FLines.size()) {
        const QString& line = FLines[index];
        const qsizetype length = NameLength(line, separator);
        const bool match =
            length >= 0 ? SameTextAscii(QStringView(line).left(length), AName) : AName.isEmpty();
        if (match) {
            ADest.append(LogicalValueAt(index));
        } else {
            SkipLogicalHeader(index);
        }
    }
}

void TIdHeaderList::RemoveContinuationLines(int AIndex) {
    const int first = AIndex + 1;
    int end = first;
    while (end < FLines.size() && IsContinuationLine(FLines[end])) ++end;
    // Only the run of space- or tab-led lines directly after AIndex is removed.
    if (end > first) FLines.remove(first, end - first);
}

void TIdHeaderList::InsertFolded(const QString& AText, int AIndex) {
    const QStringList pieces = SplitFolded(AText);
    // SplitFolded always yields at least one piece, so first() is valid; the first piece replaces
    // the line and the rest are inserted after it.
    FLines[AIndex] = pieces.first();
    for (int i = 1; i < pieces.size(); ++i) FLines.insert(AIndex + i, pieces[i]);
}

QStringList TIdHeaderList::SplitFolded(const QString& AText) const {
    static const QString kBreak = QStringLiteral("\r\n ");
    // Text is wrapped with CR LF plus a space at tab, space or comma. After the split on CR LF
    // that space leads the next piece, which therefore reads back as a continuation line.
    const QString wrapped = WrapHeaderText(AText, kBreak, u"\t ,", FFoldLinesLength);
    QStringList pieces;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = wrapped.indexOf(QStringLiteral("\r\n"), start);
        if (end < 0) {
            // Trailing white space is cut from every piece, so no line ends in a blank before its
            // break.
            pieces.append(TrimWhiteRight(QStringView(wrapped).mid(start)));
            break;
        }
        pieces.append(TrimWhiteRight(QStringView(wrapped).mid(start, end - start)));
        start = end + 2;
    }
    return pieces;
}

TIdHeaderQuotingType TIdHeaderList::ParamQuoteType(const QString& AName) const {
    const bool contentField =
        SameTextAscii(AName, u"Content-Type") || SameTextAscii(AName, u"Content-Disposition");
    // Under RFC822 lists the Content-Type and Content-Disposition values use MIME specials, and
    // under MIME lists every other header uses RFC822 specials; HTTP and plain lists keep their
    // own type.
    if (FQuoteType == QuoteRFC822 && contentField) return QuoteMIME;
    if (FQuoteType == QuoteMIME && !contentField) return QuoteRFC822;
    return FQuoteType;
}

QString TIdHeaderList::GetParam(const QString& AName, const QString& AParam) const {
    const QString value = GetValue(AName);
    // A missing or empty header gives an empty result without parsing.
    if (value.isEmpty()) return QString();
    return HeaderParamValue(value, AParam, ParamQuoteType(AName));
}

void TIdHeaderList::SetParam(const QString& AName, const QString& AParam, const QString& AValue) {
    // For a missing header GetValue is empty, so ReplaceHeaderParam returns an empty string and
    // SetValue removes nothing: a parameter cannot be set on a header that does not exist.
    SetValue(AName, ReplaceHeaderParam(GetValue(AName), AParam, AValue, ParamQuoteType(AName)));
}

QString TIdHeaderList::GetAllParams(const QString& AName) const {
    QString value = GetValue(AName);
    // Returns the raw text after the first ";", trimmed, or an empty string when there are no
    // parameters.
    if (!value.contains(u';')) return QString();
    CutToken(value, QStringLiteral(";"));
    return TrimWhite(value);
}

void TIdHeaderList::SetAllParams(const QString& AName, const QString& AValue) {
    const QString value = GetValue(AName);
    // A missing header is left missing; otherwise the main value is kept and every parameter is
    // replaced by AValue as given, or stripped when AValue is empty.
    if (value.isEmpty()) return;
    QString newValue = HeaderMainValue(value);
    if (!AValue.isEmpty()) newValue += QStringLiteral("; ") + AValue;
    SetValue(AName, newValue);
}

// Raw lines are copied, continuation lines included, with no check for names already present.
void TIdHeaderList::AddStrings(const TIdHeaderList& AList) { FLines.append(AList.FLines); }

void TIdHeaderList::AddStdValues(const QStringList& ASrc) {
    for (const QString& entry : ASrc) {
        const qsizetype equals = entry.indexOf(u'=');
        if (equals < 0) continue;  // an entry without "=" has no name
        // Only the first "=" divides, so "a=b=c" adds name a with value b=c; an empty name or
        // value is then dropped by AddValue.
        AddValue(entry.left(equals), entry.mid(equals + 1));
    }
}

void TIdHeaderList::ConvertToStdValues(QStringList& ADest) const {
    int index = 0;
    while (index < FLines.size()) {
        // The name is read before LogicalValueAt moves index. A line without the separator gives
        // "=" followed by its trimmed text; ADest is appended to, not cleared.
        const QString name = GetName(index);
        ADest.append(name + u'=' + LogicalValueAt(index));
    }
}

}  // namespace korvane::mime
