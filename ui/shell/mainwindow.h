#pragma once
// The main window: maximised, blue, titled with the system name, carrying the
// Edit menu. Every screen opens modally in front of it; closing it (also from
// the task bar while a screen is open) or the session ending ends the program
// at once (GOODBYE).

#include "shell/core/context.h"

#include <QMainWindow>
#include <QPointer>

class QAction;
class QMenu;
class QWindow;

namespace shell::ui {

inline const QColor kMainBlue{0, 0, 255};

// GOODBYE: ends the program at once, without a question.
void goodbye(Context& ctx);

enum class EditAction { Cut, Copy, Paste, Clear, SelectAll };

// Performs a standard editing action on a control: line edits (also inside
// editable drop-down lists and spin boxes), text edits and item views. Cut,
// Paste and Clear leave a read-only control alone; Clear removes the selection
// only. False when the control offers no such action.
bool performEditAction(QWidget* target, EditAction action);

// The Edit menu of the main window `from` stands in front of, or else of any
// main window; null when there is none yet.
QMenu* mainEditMenu(const QWidget* from);

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(Context& ctx, QWidget* parent = nullptr);

    // Maximised and centred, the blue background and the system name as title.
    void prepare();
    // Replaces the menu bar by the single Edit pad.
    void installEditMenu();

    QMenu* editMenu() const { return edit_; }

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void addExportItem();
    QAction* addEditItem(const QString& name, const QString& prompt, const QKeySequence& key,
                         const QString& help, EditAction action);

    Context& ctx_;
    QMenu* edit_ = nullptr;
    QPointer<QWidget> lastFocus_;
    QPointer<QWindow> closeWatched_;
};

} // namespace shell::ui
