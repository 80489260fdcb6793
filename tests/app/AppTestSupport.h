// Fakes for the main window's tests: dialogs answered by the test, a fixed clock, lock states set
// by the test, and a few rows for the message table.
#pragma once

#include <QDateTime>
#include <QStringList>
#include <deque>
#include <functional>

#include "app/WindowServices.h"
#include "store/MessageTables.h"
#include "widgets/Dialogs.h"

namespace korvane::app::testing {

class FakeDialogs : public widgets::Dialogs {
public:
    FakeDialogs() { widgets::SetDialogs(this); }
    ~FakeDialogs() override { widgets::SetDialogs(nullptr); }

    bool AskYesNo(QWidget*, const QString& AText) override {
        Questions << AText;
        if (Answers.empty()) return false;
        const bool answer = Answers.front();
        Answers.pop_front();
        return answer;
    }
    void ShowMessage(QWidget*, const QString& AText) override {
        Messages << AText;
        if (OnMessage) OnMessage(AText);
    }
    void ShowError(QWidget*, const QString& AText) override { Errors << AText; }
    std::optional<QString> OpenFile(QWidget*, const widgets::OpenFileSettings& ASettings) override {
        Opened.push_back(ASettings);
        if (OnOpenFile) OnOpenFile();
        return FileToOpen;
    }

    std::deque<bool> Answers;  // answers to AskYesNo, in order; No when none is left
    std::optional<QString> FileToOpen;
    std::function<void()> OnOpenFile;
    std::function<void(const QString&)> OnMessage;
    QStringList Questions;
    QStringList Messages;
    QStringList Errors;
    std::vector<widgets::OpenFileSettings> Opened;
};

class FixedClock : public WallClock {
public:
    QDateTime Now() const override { return Time; }
    QDateTime Time;
};

class SetKeyStates : public KeyStateSource {
public:
    explicit SetKeyStates(LockStates* AStates) : FStates(AStates) {}
    LockStates Read() override { return *FStates; }

private:
    LockStates* FStates;  // owned by the test, outlives the window
};

struct Row {
    int Id;
    QString From;
    QString Subject;
    QString Date;
    QString Size;
    int Anexo;
};

inline void AppendRow(store::CdsMens& ATable, const Row& ARow) {
    ATable.Append();
    ATable.cds_mensID.SetAsInteger(ARow.Id);
    ATable.cds_mensFrom.SetAsString(ARow.From);
    ATable.cds_mensassunto.SetAsString(ARow.Subject);
    ATable.cds_menspara.SetAsString(QStringLiteral("Team <team@example.net>"));
    ATable.cds_mensdataenvio.SetAsString(ARow.Date);
    ATable.cds_menstamanho.SetAsString(ARow.Size);
    ATable.cds_mensanexo.SetAsInteger(ARow.Anexo);
    ATable.Post();
}

}  // namespace korvane::app::testing
