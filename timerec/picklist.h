#pragma once
// The pick lists of the time-recording screens: a code typed (upper case, up
// to its width) or chosen from a drop-down of code and name, built from the
// tables when the screen opens.

#include <QComboBox>
#include <QList>
#include <QString>
#include <utility>

namespace timerec {

class PickList : public QComboBox {
    Q_OBJECT
public:
    PickList(const QString& name, int width, QWidget* parent = nullptr);
    // Code and name pairs, in code order; the typed text stays as it was.
    void setChoices(const QList<std::pair<QString, QString>>& choices);
    // The code as typed or chosen, upper case, without blanks around it.
    QString code() const;
    void setCode(const QString& code);
};

} // namespace timerec
