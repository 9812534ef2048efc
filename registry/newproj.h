#pragma once
// NEWPROJ, "New Database": registers a new entry in the data-set list under the
// base folder, or sends the user back to the picker to enter one by hand. It
// gives the way chosen and the new entry (registry/kinds.h); the outcome is
// also left in `option`.

#include "platform/os/paths.h"
#include "ui/shell/form.h"
#include "ui/shell/recordform.h"

class QLabel;
class QPushButton;
class QRadioButton;

namespace registry {

// The abbreviation as a folder name: trailing blanks dropped, then DOS_FILE.
// Made only of characters that a folder name cannot hold, it comes back as blanks.
QString cleanAbbreviation(const QString& typed);

// The data folder for a cleaned abbreviation: base_path + abbreviation +
// separator, or base_path alone when the abbreviation is blank.
QString newDataPath(const QString& basePath, const QString& cleaned,
                    platform::PathStyle style = platform::nativeStyle());

class NewProj : public shell::ui::Screen {
    Q_OBJECT
public:
    explicit NewProj(shell::Context& ctx);

protected:
    void reject() override;

private:
    void optionChanged();
    void leaveSubDir();
    void select();
    std::optional<shell::ui::Refusal> add();

    QRadioButton* option1_ = nullptr;
    QRadioButton* option2_ = nullptr;
    QLabel* explain_ = nullptr;
    shell::ui::Field* subDir_ = nullptr;
    shell::ui::Field* desc_ = nullptr;
    shell::ui::Field* dataPath_ = nullptr;
    QPushButton* select_ = nullptr;
    shell::ui::RecordForm* form_ = nullptr;
    qint64 added_ = 0;
};

} // namespace registry
