/*
 * Shows the system picture without a frame until the one-shot timer runs out or the mouse is
 * pressed. Both ways lead through accept() to done(), which stops the timer and brings up the main
 * window. The timer starts only on show, so work done between construction and exec() does not
 * shorten the display.
 */
#include "ui/shell/splash.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

// The picture lives in a static library: its resource must be pulled in.
static void initShellResources() {
    // The macro declares a function of the global namespace, so this wrapper must stay outside
    // shell::ui.
    Q_INIT_RESOURCE(resources);
}

namespace shell::ui {

QPixmap systemPicture() {
    initShellResources();
    return QPixmap(QStringLiteral(":/shell/QUILLON.BMP"));
}

Splash::Splash(QWidget* mainWindow) : QDialog(nullptr), mainWindow_(mainWindow) {
    setObjectName(QStringLiteral("Splash"));
    setWindowTitle(QStringLiteral("Quillon"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setModal(true);

    const QPixmap picture = systemPicture();
    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("Picture"));
    image->setPixmap(picture);
    image->setScaledContents(true);
    image->setAccessibleName(QStringLiteral("Quillon"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(image);
    // A picture that failed to load has an empty size; 480 by 280 still leaves something to click.
    setFixedSize(picture.isNull() ? QSize(480, 280) : picture.size());
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());

    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    timer_->setInterval(kSplashMs);
    connect(timer_, &QTimer::timeout, this, &QDialog::accept);
}

void Splash::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    timer_->start();
}

void Splash::mousePressEvent(QMouseEvent* e) {
    e->accept();
    accept();
}

void Splash::done(int r) {
    timer_->stop();
    QDialog::done(r);
    if (mainWindow_ && !mainWindow_->isVisible())
        mainWindow_->showMaximized();
}

} // namespace shell::ui
