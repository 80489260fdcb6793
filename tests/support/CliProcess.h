// Running a program built with the tests (the korvane-cli executable) the way a user would, and
// reading the files it leaves behind.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace korvane::test_support {

struct ProcessResult {
    int status = -1;  // the exit code; -1 when the program crashed or did not finish in time
    QByteArray out;
    QByteArray err;
};

// Runs AProgram with AArguments in the time zone UTC and waits for it for up to a minute.
ProcessResult RunProgram(const QString& AProgram, const QStringList& AArguments);

// The bytes of the file AName, or the text "<missing " + AName + ">" when it cannot be read, so
// that a missing file compares unequal to any expected content and names itself in the failure.
QByteArray ReadFileOrMarker(const QString& AName);

}  // namespace korvane::test_support
