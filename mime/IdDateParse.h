// Reading the Date header of a message into a local date-time.
//
// A date-time is a double counting days since 1899-12-30 00:00; the fraction is the time of day
// (one hour is 1/24). Zone offsets are held the same way, as signed fractions of a day. Parsing
// never raises on bad input: a value that cannot be read gives 0. The result is moved to local
// time with the offset the local zone had at the message's own instant, so daylight saving time
// is applied as it was on that date.
#pragma once

#include <QString>
#include <QTimeZone>

#include "mime/IdException.h"

namespace korvane::mime {

inline constexpr char kFailedToRetreiveTimeZoneInfoText[] =
    "Failed attempting to retrieve time zone information.";

class EIdFailedToRetreiveTimeZoneInfo : public EIdException {
public:
    EIdFailedToRetreiveTimeZoneInfo()
        : EIdException(QString::fromLatin1(kFailedToRetreiveTimeZoneInfoText)) {}
};

// The zone dates are converted to: the system zone (read once, honouring TZ) unless another was
// set with SetLocalTimeZone. Setting an invalid QTimeZone() goes back to the system zone. Meant
// for start-up (and tests); safe from any thread, also while messages are decoded on others.
QTimeZone LocalTimeZone();
void SetLocalTimeZone(const QTimeZone& AZone);

// The Date header value (empty when the header is missing) as a local date-time, 0 when it cannot
// be read. A value without a readable zone counts as UTC. Raises EIdFailedToRetreiveTimeZoneInfo
// only when a date was read and the local zone is not valid.
double DateHeaderToLocalDateTime(const QString& AValue);
double DateHeaderToLocalDateTime(const QString& AValue, const QTimeZone& ALocalZone);

// Reads the date and time as written, not moved by any zone; on success AText is left holding
// what followed them (the zone). On failure ADateTime is 0 and AText is unchanged.
bool ParseDateHeaderText(QString& AText, double& ADateTime);

// The ISO 8601 form on its own: yyyy[-mm[-dd[Thh:mm[:ss[.fff]]]]] followed by the zone, which is
// left in AText. False (ADateTime 0, AText unchanged) when the text is not in that form or holds
// an invalid date or time; ParseDateHeaderText treats the second case as a failure of the whole
// parse rather than trying the mail form.
bool ParseIsoDateTimeForm(QString& AText, double& ADateTime);

// Offset from UTC of a zone written as +hhmm, -hhmm, +hh:mm, +hh or a zone name; only the first
// word counts. 0 for anything unreadable.
double ZoneOffsetFromText(const QString& AText);

// The offset text (+hhmm or -hhmm) of a zone name, "-0000" for an unknown name. The US names
// EST, EDT, CST and CDT have the values internet mail gives them.
QString ZoneNameToOffsetText(const QString& AName);

// Local time minus UTC, as a fraction of a day: in ALocalZone at the UTC date-time AUtcDateTime,
// or in LocalTimeZone() now. Raise EIdFailedToRetreiveTimeZoneInfo when the zone is not valid.
double LocalUtcOffsetAt(double AUtcDateTime, const QTimeZone& ALocalZone);
double CurrentLocalUtcOffset();

// 1..7 for SUN..SAT (case ignored), 0 otherwise.
int WeekdayNumber(const QString& AText);
// 1..12 from the first matching name of the month-name table (several languages, abbreviated and
// full; case ignored, accented capitals included), 0 when none matches or AText is empty.
int MonthNumber(const QString& AText);

}  // namespace korvane::mime
