/*
 * Provides the platform implementation of Dialogs with Qt message boxes and a file dialog, kept as
 * a function-local static, and a global pointer that, when set, replaces it for every caller of
 * CurrentDialogs. ShowDefaultError formats its text with DefaultErrorText and sends it through
 * whichever implementation is current.
 */
#include "widgets/Dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "common/Exception.h"

namespace korvane::widgets {

namespace {

class PlatformDialogs : public Dialogs {
public:
    bool AskYesNo(QWidget* AParent, const QString& AText) override {
        return QMessageBox::question(AParent, Title(), AText,
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    }
    void ShowMessage(QWidget* AParent, const QString& AText) override {
        QMessageBox::information(AParent, Title(), AText);
    }
    void ShowError(QWidget* AParent, const QString& AText) override {
        QMessageBox::critical(AParent, Title(), AText);
    }
    std::optional<QString> OpenFile(QWidget* AParent, const OpenFileSettings& ASettings) override {
        QFileDialog dialog(AParent, ASettings.Title);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setNameFilter(ASettings.NameFilter);
        dialog.setDefaultSuffix(ASettings.DefaultSuffix);
        // A missing InitialDir, or one that is not a folder, falls back to the home folder.
        dialog.setDirectory(QFileInfo(ASettings.InitialDir).isDir() ? ASettings.InitialDir
                                                                    : QDir::homePath());
        // Cancel gives nullopt; an accepted dialog with no selection gives an empty string, which
        // is distinct from cancel.
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        const QStringList files = dialog.selectedFiles();
        return files.isEmpty() ? QString() : files.first();
    }

private:
    static QString Title() { return QString::fromUtf16(kApplicationTitle); }
};

PlatformDialogs& Platform() {
    // Created on first use and kept until the program exits.
    static PlatformDialogs dialogs;
    return dialogs;
}

Dialogs* gCurrent = nullptr;

}  // namespace

QString DefaultErrorText(const QString& AMessage) {
    // Appends a full stop only when the last character's code is above that of '.', so "Disk full"
    // becomes "Disk full." while "Failed!" ('!' is below '.') and "Done." stay as they are; empty
    // text stays empty.
    if (!AMessage.isEmpty() && AMessage.back().unicode() > u'.') return AMessage + u'.';
    return AMessage;
}

QString ExceptionMessage(const std::exception& AError) {
    // A korvane::Exception supplies its own message text; any other exception's what() is read as
    // UTF-8.
    if (const auto* own = dynamic_cast<const korvane::Exception*>(&AError)) return own->Message();
    return QString::fromUtf8(AError.what());
}

// A null pointer means no test has installed its own dialogs, so the platform's are used.
Dialogs& CurrentDialogs() { return gCurrent != nullptr ? *gCurrent : Platform(); }

void SetDialogs(Dialogs* ADialogs) { gCurrent = ADialogs; }

void ShowDefaultError(QWidget* AParent, const QString& AMessage) {
    CurrentDialogs().ShowError(AParent, DefaultErrorText(AMessage));
}

}  // namespace korvane::widgets
