// Helpers shared by the store's tests.
#pragma once

#include <QDate>
#include <QString>
#include <QTime>
#include <optional>
#include <ostream>
#include <vector>

#include "store/Filter.h"
#include "store/Table.h"

// Let gtest print texts readably.
inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << AText.toStdString(); }

namespace korvane::store::test {

// Days since 1899-12-30 for "dd/MM/yyyy" or "dd/MM/yyyy hh:mm:ss", as the program writes dates
// under an English (United Kingdom) locale.
inline std::optional<double> ReadTestDateTime(const QString& AText) {
    const QDate date = QDate::fromString(AText.left(10), QStringLiteral("dd/MM/yyyy"));
    if (!date.isValid()) return {};
    QTime time(0, 0);
    if (AText.size() > 10) {
        if (AText[10] != u' ') return {};
        time = QTime::fromString(AText.mid(11), QStringLiteral("hh:mm:ss"));
        if (!time.isValid()) return {};
    }
    return QDate(1899, 12, 30).daysTo(date) + time.msecsSinceStartOfDay() / 86400000.0;
}

inline FilterLocale TestLocale() {
    FilterLocale locale;
    locale.ThousandsSeparator = u',';
    locale.DecimalSeparator = u'.';
    locale.ReadDateTime = ReadTestDateTime;
    return locale;
}

// The integer field `AField` of every visible row, walking from the first row.
inline std::vector<int> WalkIntegers(Table& ATable, const QString& AField) {
    std::vector<int> values;
    for (ATable.First(); !ATable.Eof(); ATable.Next()) values.push_back(ATable.AsInteger(AField));
    return values;
}

}  // namespace korvane::store::test
