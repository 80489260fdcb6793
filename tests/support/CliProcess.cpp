/*
 * Starts a program with the inherited environment plus TZ=UTC, waits up to 60 seconds, and
 * collects its exit code and both output streams; a second helper returns a file's bytes or a
 * marker text naming the file.
 */
#include "tests/support/CliProcess.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

namespace korvane::test_support {

ProcessResult RunProgram(const QString& AProgram, const QStringList& AArguments) {
    QProcess process;
    process.setProgram(AProgram);
    process.setArguments(AArguments);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    process.setProcessEnvironment(environment);
    process.start();
    ProcessResult result;
    // A failed start or a timeout returns the default result: status -1 and no output.
    if (!process.waitForFinished(60000)) return result;
    // A crash also gives -1, so a program that exits normally with code -1 looks the same as one
    // that crashed.
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

QByteArray ReadFileOrMarker(const QString& AName) {
    QFile file(AName);
    if (!file.open(QIODevice::ReadOnly)) return "<missing " + AName.toUtf8() + ">";
    return file.readAll();
}

}  // namespace korvane::test_support
