// Header lines and header values.
//
// `TIdHeaderList` holds the header block of a message or of a MIME part as it stood in the file,
// one entry per physical line without its line break. A line that starts with a space or a TAB
// continues the line before it; a line and its continuation lines form one logical header. Fields
// are looked up by name without regard to ASCII letter case, the first of equal names winning;
// values are unfolded on reading and folded (`WrapHeaderText`) on writing.
//
// The free routines take a header value apart: its main value (the text before the first ";") and
// its parameters (the "; name=value" pairs after it, values optionally in double quotes with
// backslash escapes), and rebuild a value after a parameter was replaced or removed.
//
// Nothing here raises on malformed header text: a line without a colon has an empty name, a
// parameter list that cannot be parsed yields fewer or odd entries, an unterminated quoted value
// reads as empty.
//
// Conventions of this unit: names compare with ASCII case folding; "white space" in trimming is
// every character with a code up to 32; positions returned by `FindFirstCharOf` and
// `FindFirstCharNotOf` count from 1, 0 meaning none.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

namespace korvane::mime {

// Quoting rules for parameters: which characters end an unquoted value and force quotes when a
// value is written back.
enum TIdHeaderQuotingType { QuotePlain, QuoteRFC822, QuoteMIME, QuoteHTTP };

// The special characters of a quoting type (without the control characters, space and DEL that
// every delimiter set also holds).
QStringView HeaderSpecials(TIdHeaderQuotingType AQuoteType);

// True when AChar ends an unquoted parameter value under AQuoteType: a code up to 32, DEL, or one
// of the type's specials.
bool IsHeaderDelimiter(QChar AChar, TIdHeaderQuotingType AQuoteType);

// One parameter of a header value. `Quoted` tells whether the value was written in double quotes.
struct HeaderParam {
    QString Name;
    QString Value;
    bool Quoted = false;
};

// Ordered parameters of one header value; duplicates are kept, lookups find the first entry whose
// name equals the asked name ignoring case.
class HeaderParams {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    const HeaderParam& Items(int AIndex) const { return FItems.at(static_cast<size_t>(AIndex)); }
    HeaderParam& Items(int AIndex) { return FItems.at(static_cast<size_t>(AIndex)); }
    void Add(const QString& AName, const QString& AValue, bool AQuoted);
    void Delete(int AIndex);
    void Clear() { FItems.clear(); }
    // Index of the first entry named AName, or -1.
    int IndexOfName(QStringView AName) const;
    // Value of the first entry named AName, or empty text.
    QString Value(QStringView AName) const;

private:
    std::vector<HeaderParam> FItems;
};

// Returns the text of VInput before the first occurrence of ADelim (all of it when there is none).
// With ADelete, VInput becomes the text after the delimiter (empty when there is none). An empty
// delimiter is never found.
QString CutToken(QString& VInput, const QString& ADelim, bool ADelete = true,
                 bool ACaseSensitive = true);

// Position (from 1) of the first character of AText, from AStartPos on and over at most ALength
// characters (-1: to the end), that is in ASet / that is not in ASet; 0 when none qualifies.
// `FindFirstCharOf` returns 0 for an empty set; `FindFirstCharNotOf` returns AStartPos for an
// empty set when there is anything to examine.
int FindFirstCharOf(QStringView ASet, QStringView AText, int ALength = -1, int AStartPos = 1);
int FindFirstCharNotOf(QStringView ASet, QStringView AText, int ALength = -1, int AStartPos = 1);

// AText without the white space (codes up to 32) at either end.
QString TrimWhite(QStringView AText);

// The text before the first ";" of a header value, trimmed.
QString HeaderMainValue(const QString& AHeader);

// Replaces the content of VParams with the parameters of AHeader (everything after its first ";").
// An unquoted value ends at the first delimiter of AQuoteType, except that of a parameter named
// "boundary" (ignoring case), which ends only at ";" or white space.
void SplitHeaderParams(const QString& AHeader, HeaderParams& VParams,
                       TIdHeaderQuotingType AQuoteType);

// Value of the first parameter named AParamName (ignoring case), without quotes and escapes; empty
// when it is absent or empty.
QString HeaderParamValue(const QString& AHeader, const QString& AParamName,
                         TIdHeaderQuotingType AQuoteType);

// Sets parameter AParamName of AHeader to ANewValue (trimmed), or removes it when that is empty,
// and returns the rebuilt value: the main value followed by "; name=value" for every parameter,
// quoted where needed. Removing an absent parameter returns AHeader unchanged; an empty main value
// gives empty text. VOldValue receives the parameter's previous value (empty when absent).
QString ReplaceHeaderParam(const QString& AHeader, const QString& AParamName,
                           const QString& ANewValue, TIdHeaderQuotingType AQuoteType,
                           QString& VOldValue);
QString ReplaceHeaderParam(const QString& AHeader, const QString& AParamName,
                           const QString& ANewValue, TIdHeaderQuotingType AQuoteType);

// `ReplaceHeaderParam` with an empty new value.
QString RemoveHeaderParam(const QString& AHeader, const QString& AParamName, QString& VOldValue,
                          TIdHeaderQuotingType AQuoteType);
QString RemoveHeaderParam(const QString& AHeader, const QString& AParamName,
                          TIdHeaderQuotingType AQuoteType);

// A parameter value as written in a rebuilt header: backslash before double quote, backslash and
// (for QuoteRFC822 and QuoteMIME) CR; in double quotes when AForceQuotes is set, when something was
// escaped or when the value holds a delimiter of AQuoteType. Empty stays empty.
QString QuoteParamValue(const QString& AValue, bool AForceQuotes, TIdHeaderQuotingType AQuoteType);

// AMediaType with a "/" ("text/plain") must equal the main value; without one ("text") the main
// value must start with it and a "/". Case is ignored.
bool HasMediaType(const QString& AHeader, const QString& AMediaType);
bool HasAnyMediaType(const QString& AHeader, const QStringList& AMediaTypes);

// The main value equals AValue / one of AValues, ignoring case.
bool MainValueIs(const QString& AHeader, const QString& AValue);
bool MainValueIn(const QString& AHeader, const QStringList& AValues);

// Folds ALine by inserting ABreakStr after a break character once the column passes AMaxCol.
// The break falls after the last break character seen before the column passed the maximum; text
// inside double quotes is never broken, a line without a usable break character is never broken,
// and a break string already in the text is kept without adding another.
QString WrapHeaderText(const QString& ALine, const QString& ABreakStr, QStringView ABreakChars,
                       int AMaxCol);

class TIdHeaderList {
public:
    explicit TIdHeaderList(TIdHeaderQuotingType AQuoteType);

    // The physical lines.
    int Count() const { return static_cast<int>(FLines.size()); }
    const QString& Strings(int AIndex) const { return FLines.at(AIndex); }
    void SetStrings(int AIndex, const QString& ALine) { FLines[AIndex] = ALine; }
    const QStringList& Lines() const { return FLines; }
    void Add(const QString& ALine) { FLines.append(ALine); }
    void Insert(int AIndex, const QString& ALine) { FLines.insert(AIndex, ALine); }
    void Delete(int AIndex) { FLines.removeAt(AIndex); }
    void Clear() { FLines.clear(); }
    // Every line followed by CR LF.
    QString Text() const;

    // The text before the first ":" of the line at AIndex, untrimmed; empty without a colon.
    QString GetName(int AIndex) const;
    QString Names(int AIndex) const { return GetName(AIndex); }
    // Index of the first line whose name equals AName ignoring case, or -1.
    int IndexOfName(QStringView AName) const;

    // The first header named AName, unfolded and trimmed; empty when there is none.
    QString GetValue(QStringView AName) const;
    QString Values(QStringView AName) const { return GetValue(AName); }
    // Replaces the first header named AName (folding the new line), appends it when absent, or
    // removes it with its continuation lines when AValue is empty.
    void SetValue(const QString& AName, const QString& AValue);
    // Appends a header even when one of that name exists; nothing when either text is empty.
    void AddValue(const QString& AName, const QString& AValue);
    // Appends the unfolded value of every header named AName to ADest, in order.
    void Extract(QStringView AName, QStringList& ADest) const;

    // One parameter of header AName. Content-Type and Content-Disposition use the MIME quoting
    // rules on a list made with QuoteRFC822; every other header uses RFC 822 rules on a list made
    // with QuoteMIME.
    QString GetParam(const QString& AName, const QString& AParam) const;
    void SetParam(const QString& AName, const QString& AParam, const QString& AValue);
    // Everything after the first ";" of header AName, trimmed.
    QString GetAllParams(const QString& AName) const;
    // Keeps the main value of header AName and replaces what follows it ("; " + AValue, or nothing
    // for an empty AValue). Does nothing when the header is absent or empty.
    void SetAllParams(const QString& AName, const QString& AValue);

    // Appends the lines of another header list as they are.
    void AddStrings(const TIdHeaderList& AList);
    // Appends each "name=value" entry of ASrc as a header (`AddValue`); the name ends at the first
    // "=".
    void AddStrings(const QStringList& ASrc) { AddStdValues(ASrc); }
    void AddStdValues(const QStringList& ASrc);
    // Appends every logical header to ADest as one "name=value" entry, the value unfolded.
    void ConvertToStdValues(QStringList& ADest) const;

    const QString& NameValueSeparator() const { return FNameValueSeparator; }
    void SetNameValueSeparator(const QString& AValue);
    bool UnfoldLines() const { return FUnfoldLines; }
    void SetUnfoldLines(bool AValue) { FUnfoldLines = AValue; }
    bool FoldLines() const { return FFoldLines; }
    void SetFoldLines(bool AValue) { FFoldLines = AValue; }
    int FoldLength() const { return FFoldLinesLength; }
    void SetFoldLength(int AValue) { FFoldLinesLength = AValue; }
    TIdHeaderQuotingType QuoteType() const { return FQuoteType; }

private:
    // The separator searched when reading: `NameValueSeparator` without trailing white space,
    // kept up to date by SetNameValueSeparator (every lookup needs it).
    const QString& ReadSeparator() const { return FReadSeparator; }
    // Length of the name of ALine, or -1 when it has no separator.
    qsizetype NameLength(const QString& ALine, QStringView ASeparator) const;
    QString LogicalValueAt(int& VIndex) const;
    void SkipLogicalHeader(int& VIndex) const;
    void RemoveContinuationLines(int AIndex);
    void InsertFolded(const QString& AText, int AIndex);
    QStringList SplitFolded(const QString& AText) const;
    TIdHeaderQuotingType ParamQuoteType(const QString& AName) const;

    QStringList FLines;
    QString FNameValueSeparator;
    QString FReadSeparator;
    bool FUnfoldLines = true;
    bool FFoldLines = true;
    int FFoldLinesLength;
    TIdHeaderQuotingType FQuoteType;
};

}  // namespace korvane::mime
