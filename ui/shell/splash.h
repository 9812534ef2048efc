#pragma once
// AASPLASH: the system picture, shown without a frame in the middle of the
// desktop and on top of every window, until 2,000 ms have passed or it is
// clicked. When it closes it makes the main window visible.

#include <QDialog>
#include <QPixmap>
#include <QPointer>

class QTimer;

namespace shell::ui {

inline constexpr int kSplashMs = 2000;

// The system picture "QUILLON.BMP".
QPixmap systemPicture();

class Splash : public QDialog {
    Q_OBJECT
public:
    // `mainWindow` (may be null) becomes visible, maximised, when the splash closes.
    explicit Splash(QWidget* mainWindow = nullptr);
    QTimer* timer() const { return timer_; }

    void done(int r) override;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    QPointer<QWidget> mainWindow_;
    QTimer* timer_;
};

} // namespace shell::ui
