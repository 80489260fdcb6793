// Draws the program's pictures (tool bar, attachment icon, program icon, About picture) into the
// folder named on the command line. The PNG files it writes are committed beside it and bundled as
// Qt resources; run it again (target korvane_draw_pictures) after changing a drawing.
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <cstdio>

namespace {

// The shared palette. Every drawing below takes its blues, paper, ink, green and amber from here.
const QColor kBlue(0x2f, 0x6f, 0xb8);
const QColor kDarkBlue(0x1d, 0x48, 0x7a);
const QColor kPaper(0xfb, 0xfb, 0xf7);
const QColor kInk(0x33, 0x3b, 0x45);
const QColor kGreen(0x2e, 0x9d, 0x5b);
const QColor kAmber(0xe8, 0xa3, 0x17);

// Every picture except AboutPicture starts from a premultiplied ARGB image cleared to transparent,
// so corners left unpainted stay see-through in the PNG.
QImage Canvas(int AWidth, int AHeight) {
    QImage image(AWidth, AHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void Smooth(QPainter& APainter) {
    APainter.setRenderHint(QPainter::Antialiasing);
    APainter.setRenderHint(QPainter::SmoothPixmapTransform);
}

// An envelope in ARect: body, flap lines, outline.
void DrawEnvelope(QPainter& APainter, const QRectF& ARect, qreal APen) {
    // APen is the stroke width, the corner radius and the flap's inset from the corners, so one
    // value scales the whole envelope.
    APainter.setPen(QPen(kDarkBlue, APen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    APainter.setBrush(kPaper);
    APainter.drawRoundedRect(ARect, APen, APen);
    QPainterPath flap;
    flap.moveTo(ARect.topLeft() + QPointF(APen, APen));
    // The flap's point sits at 58% of the rect's height. For ReadMbox's rect (top 4, height 22)
    // that is y = 4 + 12.76 = 16.76.
    flap.lineTo(ARect.center().x(), ARect.top() + ARect.height() * 0.58);
    flap.lineTo(ARect.topRight() + QPointF(-APen, APen));
    APainter.setBrush(Qt::NoBrush);
    APainter.drawPath(flap);
}

QImage ReadMbox() {
    QImage image = Canvas(50, 50);
    QPainter p(&image);
    Smooth(p);
    // A tray with an envelope dropping into it and an arrow.
    DrawEnvelope(p, QRectF(9, 4, 32, 22), 2.2);
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    // The arrow's shaft spans x 21..29 from y 24 to 31, and its head spans 16..34 to a tip at (25,
    // 40). The tip ends inside the tray, whose walls start at y 36.
    QPainterPath arrow;
    arrow.moveTo(21, 24);
    arrow.lineTo(29, 24);
    arrow.lineTo(29, 31);
    arrow.lineTo(34, 31);
    arrow.lineTo(25, 40);
    arrow.lineTo(16, 31);
    arrow.lineTo(21, 31);
    arrow.closeSubpath();
    p.drawPath(arrow);
    // An open path with three sides: the tray has no lid, and with NoBrush nothing is filled.
    QPainterPath tray;
    tray.moveTo(5, 36);
    tray.lineTo(5, 46);
    tray.lineTo(45, 46);
    tray.lineTo(45, 36);
    p.setPen(QPen(kInk, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tray);
    return image;
}

QImage Search() {
    QImage image = Canvas(50, 50);
    QPainter p(&image);
    Smooth(p);
    // The handle is drawn first so the lens, drawn after it, covers its inner end.
    p.setPen(QPen(kInk, 6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(30, 30), QPointF(44, 44));
    QRadialGradient glass(QPointF(17, 17), 16);
    glass.setColorAt(0, QColor(0xe6, 0xf1, 0xfc));
    glass.setColorAt(1, QColor(0xb9, 0xd5, 0xf2));
    p.setBrush(glass);
    p.setPen(QPen(kDarkBlue, 4));
    p.drawEllipse(QPointF(21, 21), 14, 14);
    p.setPen(QPen(QColor(255, 255, 255, 200), 2.5, Qt::SolidLine, Qt::RoundCap));
    // drawArc takes angles in sixteenths of a degree. This is a highlight arc starting at 100° and
    // sweeping 70°.
    p.drawArc(QRectF(12, 12, 18, 18), 100 * 16, 70 * 16);
    return image;
}

QImage OpenDb() {
    QImage image = Canvas(50, 50);
    QPainter p(&image);
    Smooth(p);
    const qreal left = 8, width = 34, rim = 9;
    QLinearGradient side(left, 0, left + width, 0);
    side.setColorAt(0, kBlue);
    side.setColorAt(0.5, QColor(0x5d, 0x97, 0xd8));
    side.setColorAt(1, kDarkBlue);
    p.setPen(QPen(kDarkBlue, 2));
    // The disks are drawn from the bottom (disk 2, top 30) up to disk 0 (top 8). Each upper disk
    // is then painted over the one below it. The tops are 8, 19 and 30.
    for (int disk = 2; disk >= 0; --disk) {
        const qreal top = 8 + disk * 11;
        QPainterPath body;
        body.moveTo(left, top + rim / 2);
        body.lineTo(left, top + rim / 2 + 11);
        // Starting at 180° and sweeping 180° traces the lower half of the ellipse, which forms the
        // disk's curved bottom edge.
        body.arcTo(QRectF(left, top + 11, width, rim), 180, 180);
        body.lineTo(left + width, top + rim / 2);
        body.closeSubpath();
        p.setBrush(side);
        p.drawPath(body);
        p.setBrush(QColor(0xa8, 0xc9, 0xee));
        // The lighter cap ellipse is drawn last, so it covers the top edge of the body.
        p.drawEllipse(QRectF(left, top, width, rim));
    }
    return image;
}

QImage Attachment() {
    QImage image = Canvas(16, 16);
    QPainter p(&image);
    Smooth(p);
    // A paper clip, drawn as one stroke, leaning right.
    p.translate(8, 8);
    p.rotate(35);
    p.translate(-8, -8);
    QPainterPath clip;
    clip.moveTo(6, 5);
    clip.lineTo(6, 12);
    clip.arcTo(QRectF(6, 10, 4, 4), 180, 180);
    clip.lineTo(10, 3.5);
    clip.arcTo(QRectF(4, 1, 6, 5), 0, 180);
    clip.lineTo(4, 12.5);
    clip.arcTo(QRectF(4, 10, 8, 5), 180, 180);
    clip.lineTo(12, 6);
    p.setPen(QPen(kInk, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(clip);
    return image;
}

void DrawAppIcon(QPainter& APainter, const QRectF& ARect) {
    QLinearGradient back(ARect.topLeft(), ARect.bottomLeft());
    back.setColorAt(0, QColor(0x4a, 0x8b, 0xd6));
    back.setColorAt(1, kDarkBlue);
    APainter.setPen(Qt::NoPen);
    APainter.setBrush(back);
    // The corner radius is 18% of the width: 43.2 px for the 240 px icon.
    const qreal radius = ARect.width() * 0.18;
    APainter.drawRoundedRect(ARect, radius, radius);
    const qreal w = ARect.width();
    // The envelope and its pen scale with the icon. At w = 240 the envelope is 163.2×110.4 and the
    // pen is 7.2.
    DrawEnvelope(APainter,
                 QRectF(ARect.left() + w * 0.16, ARect.top() + w * 0.27, w * 0.68, w * 0.46),
                 w * 0.03);
    APainter.setPen(Qt::NoPen);
    APainter.setBrush(kAmber);
    APainter.drawEllipse(QPointF(ARect.left() + w * 0.78, ARect.top() + w * 0.28), w * 0.11,
                         w * 0.11);
}

QImage AppIcon() {
    QImage image = Canvas(256, 256);
    QPainter p(&image);
    Smooth(p);
    // An 8 px margin on every side of the 256 px canvas.
    DrawAppIcon(p, QRectF(8, 8, 240, 240));
    return image;
}

QImage AboutPicture() {
    // No transparent fill is needed here, because the gradient below covers the whole image.
    QImage image(137, 299, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    Smooth(p);
    QLinearGradient back(0, 0, 0, 299);
    back.setColorAt(0, QColor(0x3d, 0x7c, 0xc8));
    back.setColorAt(1, QColor(0x16, 0x36, 0x5c));
    p.fillRect(image.rect(), back);
    // Faint envelopes falling behind the icon.
    p.setOpacity(0.18);
    DrawEnvelope(p, QRectF(14, 190, 46, 31), 2);
    DrawEnvelope(p, QRectF(74, 230, 40, 27), 2);
    DrawEnvelope(p, QRectF(40, 262, 34, 23), 2);
    p.setOpacity(1);
    DrawAppIcon(p, QRectF(24, 36, 89, 89));
    return image;
}

bool Save(const QImage& AImage, const QString& AFolder, const char* AName) {
    const QString path = AFolder + u'/' + QString::fromLatin1(AName);
    if (AImage.save(path, "PNG")) return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    // The program takes exactly one argument, the output folder, and exits with 2 otherwise.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // The && chain stops at the first file that cannot be written. Pictures after it are not
    // written, and the program exits with 1.
    const bool ok = Save(ReadMbox(), folder, "read-mbox.png") && Save(Search(), folder, "search.png") &&
                    Save(OpenDb(), folder, "open-db.png") &&
                    Save(Attachment(), folder, "attachment.png") &&
                    Save(AppIcon(), folder, "korvane.png") && Save(AboutPicture(), folder, "about.png");
    return ok ? 0 : 1;
}
