#pragma once
// FINDDATA, "Find Project": searches the data-set list by description. Opened
// with the record number of the picker's current row (0: none); its result
// code is the record number of the row found, or 0 when it closed without one.

#include "shell/ui/form.h"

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
    FindData(shell::Context& ctx, qint64 currentRecno);

private:
    void search(bool fromCurrent);
    Match mode() const;

    qint64 current_ = 0;
    QLabel* message_ = nullptr;
    shell::ui::Field* desc_ = nullptr;
    QRadioButton* starts_ = nullptr;
    QRadioButton* ends_ = nullptr;
    QRadioButton* contains_ = nullptr;
};

} // namespace registry
