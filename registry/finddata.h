#pragma once
// FINDDATA, "Find Project": searches the data-set list by description, from
// the picker's current row; gives the row found (registry/kinds.h).

#include "ui/shell/form.h"

#include <QStringList>
#include <functional>
#include <optional>

class QLabel;
class QRadioButton;

namespace registry {

// Match modes of WORKS_OUT.
enum class Match { Starts = 1, Ends = 2, Contains = 3 };

// The index of the first description from `start` on that matches `target`,
// or nullopt at the end of the list (the search never wraps round). With
// `skipStart` the row at `start` is passed over when it matches itself.
// `examined` hears the running count of rows looked at.
std::optional<int> searchDescriptions(const QStringList& descriptions, int start, bool skipStart,
                                      Match mode, const QString& target,
                                      const std::function<void(int examined)>& examined = {});

// The progress line: "Searching..." and the count right-aligned in eight.
QString searchingText(int examined);

class FindData : public shell::ui::Screen {
    Q_OBJECT
public:
    FindData(shell::Context& ctx, std::optional<qint64> current);

private:
    void search(bool fromCurrent);
    Match mode() const;

    std::optional<qint64> current_;
    QLabel* message_ = nullptr;
    shell::ui::Field* desc_ = nullptr;
    QRadioButton* starts_ = nullptr;
    QRadioButton* ends_ = nullptr;
    QRadioButton* contains_ = nullptr;
};

} // namespace registry
