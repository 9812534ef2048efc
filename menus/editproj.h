#pragma once
// EDITPROJ: the settings of one data set — title, report logo, working days,
// back-up warning, date display format and weekly hours limit.

#include "ui/shell/form.h"
#include "ui/shell/recordform.h"

#include <array>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;

namespace menus {

// The stored non-working list from the seven days Sunday to Saturday
// (true = working): "SUN," ... "SAT," for each day that is not working,
// "NONE" when every day is.
QString nonWorkingList(const std::array<bool, 7>& working);

// The weekly hours limit as stored: a whole number right-aligned in five.
QString maxHoursText(int hours);

class EditProj : public shell::ui::Screen {
    Q_OBJECT
public:
    EditProj(shell::Context& ctx, const QString& project, QWidget* parent = nullptr);

private:
    void makeLogoPage(QWidget* page1);
    void makeSettingsPage(QWidget* page2);
    void layOut(QLabel* heading);
    // The project's row and the data set's settings into the controls.
    void load(const QString& project);
    void dayToggled(int day);
    void showDay(int day);
    void showLogo(const QByteArray& picture);
    void changeLogoClicked();
    void bindForm();
    std::optional<shell::ui::Refusal> saveSettings(const shell::ui::RecordForm& form);

    QString number_;
    int noDays_ = 0;

    shell::ui::Field* projectNo_ = nullptr;
    shell::ui::Field* projTitle_ = nullptr;
    QTabWidget* pf1_ = nullptr;
    QPushButton* changeLogo_ = nullptr;
    QLabel* logo_ = nullptr;
    std::array<QPushButton*, 7> days_{};
    std::array<QLabel*, 7> dayLabels_{};
    shell::ui::Field* noDaysBox_ = nullptr;
    QCheckBox* backUpWarning_ = nullptr;
    QGroupBox* dateFormat_ = nullptr;
    QButtonGroup* dateOptions_ = nullptr;
    QRadioButton* european_ = nullptr;
    QRadioButton* us_ = nullptr;
    shell::ui::Field* hrs_ = nullptr;
    QPushButton* save_ = nullptr;
    QToolButton* quit_ = nullptr;
    shell::ui::RecordForm* form_ = nullptr;
};

} // namespace menus
