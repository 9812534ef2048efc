#pragma once
// The invoice register's floor: the page it shows first, the last 50 invoices
// and one more, read with sqlite3 with the fields of its columns and of the
// status, the status of each worked out as of `today`, the cells made texts
// and the same widgets shown over them on plain Qt (listfloor.h).
#include "listfloor.h"
#include "rawsqlite.h"

#include <QCheckBox>
#include <QDate>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace benchdata {

class InvoicePageFloor {
public:
    InvoicePageFloor(sqlite3* db, QDate today)
        : page_(db, "SELECT CODE,REFDATE,CLIENT,CHGCALC,CHGACTUAL,PAIDAMT,COMMENTS,"
                    "VATTREAT,GROSSAMT,CREDITAMT,CREDITOF,DUEDATE FROM POPINV "
                    "WHERE _DELETED = 0 ORDER BY CODE DESC, rowid DESC LIMIT 51"),
          today_(today.toString(Qt::ISODate).toStdString()) {}

    void show() {
        ListRows rows;
        rows.headings = {QStringLiteral("Invoice No"),    QStringLiteral("Ref. Date"),
                         QStringLiteral("Client"),        QStringLiteral("Total WIP"),
                         QStringLiteral("Actual Charge"), QStringLiteral("Status")};
        while (page_.step() == SQLITE_ROW) {
            const long long paid = cents(5), credited = cents(9);
            const long long owed = cents(8) - paid - credited;
            const std::string due = reinterpret_cast<const char*>(sqlite3_column_text(page_.s, 11));
            const char* status = !text(10).trimmed().isEmpty()  ? "Credit note"
                                 : owed < 0                     ? "Credit due"
                                 : owed == 0                    ? "Paid"
                                 : !due.empty() && today_ > due ? "Overdue"
                                 : paid || credited             ? "Part paid"
                                                                : "Unpaid";
            const QString date = text(1);
            rows.rows.push_back({text(0).trimmed(),
                                 date.mid(8, 2) + QLatin1Char('/') + date.mid(5, 2) +
                                     QLatin1Char('/') + date.left(4),
                                 text(2).trimmed(), money(cents(3)), money(cents(4)),
                                 QLatin1String(status)});
            if (rows.rows.size() == 1)
                rows.comment = text(6);
        }
        page_.reset();
        if (rows.rows.size() > 50)
            rows.rows.pop_back(); // the one more: there are invoices before the page
        std::reverse(rows.rows.begin(), rows.rows.end());
        showListFloor(QStringLiteral("Invoices"), new QCheckBox(QStringLiteral("&Unpaid only")),
                      rows,
                      {QStringLiteral("&Add Invoice"), QStringLiteral("&Edit Invoice"),
                       QStringLiteral("&Delete Invoice"), QStringLiteral("&Invoice Details"),
                       QStringLiteral("Print Preview"), QStringLiteral("Print In&voice"),
                       QStringLiteral("Pa&yments..."), QStringLiteral("Credit &Note...")});
    }

private:
    QString text(int c) const {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(page_.s, c)));
    }
    long long cents(int c) const { return std::llround(sqlite3_column_double(page_.s, c) * 100); }
    static QString money(long long c) {
        return QStringLiteral("%1.%2").arg(c / 100).arg(std::abs(c % 100), 2, 10, QLatin1Char('0'));
    }

    Stmt page_;
    std::string today_;
};

} // namespace benchdata
