/*
 * Builds the About dialog in code. A fixed-width picture sits on the left, and a column on the
 * right holds the title, version, purpose, maker and contact labels above an Ok button. The dialog
 * has a fixed size.
 */
#include "app/UFAbout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvane::app {

TFAbout::TFAbout(QWidget* AParent) : QDialog(AParent) {
    setObjectName(QStringLiteral("FAbout"));
    setWindowTitle(QStringLiteral("About"));
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    // The picture is read from Qt's resource system. A missing resource gives a null pixmap and an
    // empty label.
    picture->setPixmap(QPixmap(QStringLiteral(":/korvane/about.png")));
    picture->setFixedWidth(137);
    picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    auto* title = new QLabel(QStringLiteral("Korvane"), this);
    title->setObjectName(QStringLiteral("Label3"));
    QFont titleFont = title->font();
    // The title is scaled from the label's own font, so it follows the desktop's font size at 1.8
    // times that size.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.8);
    titleFont.setBold(true);
    title->setFont(titleFont);
    auto* version = new QLabel(QString::fromUtf16(kVersionText), this);
    version->setObjectName(QStringLiteral("Label1"));
    QFont bold = version->font();
    bold.setBold(true);
    version->setFont(bold);
    auto* purpose = new QLabel(QStringLiteral("A reader for the mailbox files of a Gmail backup."), this);
    purpose->setWordWrap(true);
    auto* maker = new QLabel(QStringLiteral("Made by the Korvane developers."), this);
    maker->setObjectName(QStringLiteral("Label2"));
    auto* contact = new QLabel(QStringLiteral("Questions and reports: the project's issue tracker."), this);
    contact->setObjectName(QStringLiteral("Label4"));
    contact->setWordWrap(true);
    auto* ok = new QPushButton(QStringLiteral("Ok"), this);
    ok->setObjectName(QStringLiteral("Button1"));
    ok->setCursor(Qt::PointingHandCursor);
    // Being the default button, Ok also answers Enter; its click accepts and closes the dialog.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* text = new QVBoxLayout;
    text->setContentsMargins(16, 16, 16, 16);
    text->setSpacing(8);
    text->addWidget(title);
    text->addWidget(version);
    text->addSpacing(8);
    text->addWidget(purpose);
    text->addSpacing(8);
    text->addWidget(maker);
    text->addWidget(contact);
    // The stretch pushes the button row to the bottom of the column, however short the texts are.
    text->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    text->addLayout(buttons);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(picture);
    // Stretch factor 1 gives the text column all the spare width, while the picture keeps its 137
    // pixels.
    layout->addLayout(text, 1);
    // The window cannot be resized, so the texts wrap within the width left beside the picture.
    setFixedSize(430, 299);
}

}  // namespace korvane::app
