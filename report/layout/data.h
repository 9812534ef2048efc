#pragma once
// What a screen hands a report layout: the rows in the order the screen
// fixed, the values in force (named as the globals are), and the project row.

#include "shell/core/dateorder.h"
#include "shell/core/money.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <variant>

namespace report {

// A plain value. Amounts are exact (Money); counts and minutes are whole numbers.
using Value = std::variant<QString, qint64, shell::Money, QDate>;
using Row = QList<Value>;

struct Project {
    QString number;
    QString title;
    QByteArray logo; // picture bytes of POPPJ.LOGO; empty or unreadable: no logo
};

struct Data {
    QStringList fields; // the name of each value of a row, in order
    QList<Row> rows;
    QMap<QString, Value> values; // values in force: "worker", "chgtotal", ...
    Project project;
    shell::DateOrder dateOrder = shell::DateOrder::DayFirst;
};

} // namespace report
