#pragma once
// The house behaviours every screen shares, built once: yellow focus
// background, upper-case code fields, select-all on entry, overwrite typing,
// F8 types the start date, a caption-less close button that answers Esc, and
// "becoming active" again after a nested screen closes.

#include "shell/context.h"

#include <QColor>
#include <QDialog>
#include <QLineEdit>
#include <QString>

class QAbstractButton;
class QLabel;
class QPushButton;
class QToolButton;
class QApplication;

namespace shell::ui {

inline const QColor kFocusYellow{255, 255, 0};
inline const QColor kScreenGrey{216, 208, 200};

// A line edit in overwrite mode (typing replaces the character after the
// cursor), optionally forcing upper case and selecting everything on entry.
class Field : public QLineEdit {
    Q_OBJECT
public:
    enum class Case { AsTyped, Upper };
    explicit Field(QWidget* parent = nullptr);
    void setCase(Case c);
    void setSelectAllOnEntry(bool on) { selectAll_ = on; }
    // On leaving, return to this background instead of white.
    void setLeaveColour(const QColor& c);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    Case case_ = Case::AsTyped;
    bool selectAll_ = false;
};

class Screen : public QDialog {
    Q_OBJECT
public:
    // `name` is the screen's name (objectName), `title` its window title.
    Screen(Context& ctx, const QString& name, const QString& title, QWidget* parent = nullptr);

    // Opens a nested screen by name and, when it closes, lets this screen
    // become active again.
    int openScreen(const QString& name, const QVariant& arg = {});

protected:
    // Runs when the screen is first shown and again after every nested screen
    // opened through openScreen closes.
    virtual void activated() {}

    // Builders that apply the house behaviours; every control gets its object name.
    Field* field(const QString& name, int maxLength, Field::Case c = Field::Case::AsTyped,
                 bool selectAllOnEntry = false);
    QPushButton* button(const QString& name, const QString& caption);
    // The picture button without caption that closes the screen; Esc presses it.
    QToolButton* closeButton(const QString& name = QStringLiteral("Quit"),
                             const QString& accessibleName = QStringLiteral("Close"));
    // A label that names `buddy` for the keyboard and for screen readers.
    QLabel* labelFor(const QString& text, QWidget* buddy);

    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

    Context& ctx;

private:
    QToolButton* escButton_ = nullptr;
    bool shownOnce_ = false;
};

// Installs what applies to every focusable control (the yellow focus
// background and F8) on the application.
void installFormBehaviours(QApplication& app, const Globals& g);

} // namespace shell::ui
