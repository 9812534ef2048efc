// Draws the splash picture ui/shell/QUILLON.BMP with the program's version.
// Run when the picture or the version changes:
//   cmake --build build --target make_splash
//   QT_QPA_PLATFORM=offscreen build/make_splash ui/shell/QUILLON.BMP
#include "shell/core/version.h"

#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

// Exits with 2 when no output path is given, 1 when the picture cannot be written and 0 on
// success, so a build step can tell the cases apart.
int main(int argc, char** argv) {
    // Drawing text needs the font system, which exists only once the application object does.
    QGuiApplication app(argc, argv);
    if (argc < 2)
        return 2;
    // The pixels start uninitialised; the gradient fill below covers the whole picture.
    QImage img(480, 280, QImage::Format_RGB888);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, img.height());
    sky.setColorAt(0, QColor(0, 0, 160));
    sky.setColorAt(1, QColor(0, 0, 255));
    p.fillRect(img.rect(), sky);
    p.setPen(QPen(QColor(255, 255, 0), 4));
    // The inset gives a frame of 462 by 262 with its corner at (8, 8).
    p.drawRect(img.rect().adjusted(8, 8, -10, -10));

    QFont title(QStringLiteral("DejaVu Serif"), 54, QFont::Bold);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 50, img.width(), 110), Qt::AlignCenter, QStringLiteral("Quillon"));

    QFont sub(QStringLiteral("DejaVu Sans"), 15);
    p.setFont(sub);
    p.setPen(QColor(255, 255, 0));
    p.drawText(QRect(0, 160, img.width(), 40), Qt::AlignCenter,
               QStringLiteral("Time Recording and Billing"));
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    p.setPen(QColor(200, 200, 255));
    p.drawText(QRect(0, 220, img.width(), 30), Qt::AlignCenter, QStringLiteral("Version ") + shell::programVersion());
    // Painting must be finished before the image is saved.
    p.end();
    return img.save(QString::fromLocal8Bit(argv[1]), "BMP") ? 0 : 1;
}
