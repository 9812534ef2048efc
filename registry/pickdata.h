#pragma once
// PICKDATA, "Pick Database": the workstation's list of data sets. Its only
// result is `datalocation`, the folder to open (empty: leave the program).

#include "platform/os/paths.h"
#include "ui/shell/form.h"
#include "ui/shell/grid.h"
#include "ui/shell/recordform.h"
#include "store/datasets/datasetlist.h"
#include "store/grid/gridmodel.h"

#include <QList>
#include <memory>
#include <optional>

class QLabel;
class QLayout;
class QPushButton;
class QToolButton;

namespace registry {

// True when the path, leading blanks ignored, lies on drive A: or B:.
bool onFloppyDrive(const QString& path);

// What a data path becomes when its field is left: trailing blanks dropped and
// a separator appended unless it already ends in a folder end (so "C:" stays).
QString leftDataPath(const QString& text, platform::PathStyle style = platform::nativeStyle());

class PickData : public shell::ui::Screen {
    Q_OBJECT
public:
    // Opens the list as the picker needs it (folder and container made when
    // missing, maintenance when nobody else uses it). When the list cannot be
    // used, shows why, ends the program and returns nullptr.
    static std::unique_ptr<PickData> open(shell::Context& ctx);

    ~PickData() override;

    bool editing() const { return form_->editing(); }
    // The record number of the current row; nullopt when no row is current.
    std::optional<qint64> currentRecno() const;

protected:
    void activated() override;
    void closeClicked() override;

private:
    PickData(shell::Context& ctx, store::DataSetList list, store::ListUse use);

    void makeGrid(QLabel* heading);
    QLayout* makeWorkstationInfo();
    QLayout* makeControls();
    void layOut(QLabel* heading, QLayout* info, QLayout* fields);
    void connectControls();
    void refresh(std::optional<qint64> current);
    void rowChanged();
    void makeForm();
    // Back to browsing with the edited row current, the grid refreshed and focused.
    void leaveEditMode();
    // Another workstation deleted the row this screen was working on.
    void rowGone();

    void add();
    void edit();
    std::optional<shell::ui::Refusal> save(const shell::ui::RecordForm& form);
    void chooseFolder();
    void remove();
    void select();
    void find();

    store::DataSetList list_;
    std::optional<store::ListUse> use_;
    store::GridModel* model_ = nullptr;
    shell::ui::RecordForm* form_ = nullptr;
    qint64 editRecno_ = 0;

    shell::ui::Grid* grid_ = nullptr;
    shell::ui::Field* desc_ = nullptr;
    shell::ui::Field* dataPath_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QPushButton* editButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QPushButton* abortButton_ = nullptr;
    QPushButton* getDataPath_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    QPushButton* selectButton_ = nullptr;
    QPushButton* findButton_ = nullptr;
    QToolButton* quit_ = nullptr;
};

} // namespace registry
