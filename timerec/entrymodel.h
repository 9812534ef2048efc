#pragma once
// A short list of time entries held in hand (the week of time entry, a
// snapshot view of one client or employee) for the house grid: read-only
// cells, dates in the data set's order, times as hours and minutes.

#include "shell/core/globals.h"
#include "store/domain/timerec.h"

#include <QAbstractTableModel>

namespace timerec {

enum class EntryColumn { Code, Date, Client, Employee, Activity, Comments, Time, Rate, Charge };

class EntryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        EntryColumn what;
        QString title;
        int width; // characters
    };
    EntryModel(const shell::Globals& g, QList<Column> columns, QObject* parent = nullptr);

    void setEntries(QList<store::TimeEntry> entries);
    const QList<store::TimeEntry>& entries() const { return entries_; }
    const store::TimeEntry* entryAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

private:
    QString text(const store::TimeEntry& e, EntryColumn what) const;

    const shell::Globals& g_;
    QList<Column> columns_;
    QList<store::TimeEntry> entries_;
};

} // namespace timerec
