// What every window of the program shows in a box of its own: questions, messages, errors and the
// file-open dialog. Windows go through the current `Dialogs`, so that tests answer them without a
// modal loop; the program uses the platform's boxes.
//
// The application's default error display: a message box titled with the application title,
// holding the error's message with a full stop appended when its last character has a code above
// that of the full stop. Every slot runs its body through RunShowingErrors, so that no exception
// crosses the event loop.
#pragma once

#include <QString>
#include <QWidget>
#include <exception>
#include <optional>

namespace korvane::widgets {

// The application title of the default error display and of message boxes.
inline constexpr char16_t kApplicationTitle[] = u"Korvane";

// The text the default error display shows for AMessage.
QString DefaultErrorText(const QString& AMessage);

// The message of any exception as shown to the user.
QString ExceptionMessage(const std::exception& AError);

// Settings of a file-open dialog.
struct OpenFileSettings {
    QString Title;
    QString InitialDir;  // a folder that does not exist is ignored
    // Name filters as Qt writes them, for example "Mbox(*.Mbox) (*.mbox)".
    QString NameFilter;
    // Appended to a chosen name that has no extension (without the dot).
    QString DefaultSuffix;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // A question with the buttons Yes and No; true for Yes.
    virtual bool AskYesNo(QWidget* AParent, const QString& AText) = 0;
    // A message with an OK button, titled with the application title.
    virtual void ShowMessage(QWidget* AParent, const QString& AText) = 0;
    // The default error display (its text already made by DefaultErrorText).
    virtual void ShowError(QWidget* AParent, const QString& AText) = 0;
    // The chosen file, or nothing when cancelled.
    virtual std::optional<QString> OpenFile(QWidget* AParent, const OpenFileSettings& ASettings) = 0;
};

// The dialogs in use: the platform's unless a test installed others.
Dialogs& CurrentDialogs();
// Installs ADialogs (null restores the platform's); ADialogs must outlive its use.
void SetDialogs(Dialogs* ADialogs);

// Shows AMessage through the default error display.
void ShowDefaultError(QWidget* AParent, const QString& AMessage);

// Runs ABody; an exception it raises is shown by the default error display. True when ABody ended
// normally.
template <typename F>
bool RunShowingErrors(QWidget* AParent, F&& ABody) {
    try {
        ABody();
        return true;
    } catch (const std::exception& error) {
        ShowDefaultError(AParent, ExceptionMessage(error));
    } catch (...) {
        ShowDefaultError(AParent, QStringLiteral("Unknown error"));
    }
    return false;
}

}  // namespace korvane::widgets
