#pragma once
// What a firm is owed: the aged debt (AGEDDEBT), a client's reminder of its
// overdue invoices (REMINDER), and a credit note as it is sent (CREDITNOTE).

#include "report/layout/data.h"
#include "store/engine/database.h"

#include <QDate>
#include <optional>

namespace report::sources {

// The age bands of an amount outstanding by days past its due date.
enum class AgeBand { NotDue, Days30, Days60, Days90, Over90 };
AgeBand ageBand(QDate due, QDate today);
QString ageBandText(AgeBand band); // "Not yet due", "1-30 days", ...

// The rows of AGEDDEBT: one per invoice with a balance, by client then
// number (CLIENT, CLIENTNAME, INVOICE, REFDATE, DUEDATE, DAYS, OUTSTANDING,
// then the amount in its band's column NOTDUE, DUE30, DUE60, DUE90, OVER90,
// and BAND); a balance owed back to the client is a negative amount, so each
// client's total is what it owes net. The values today, open (the invoices
// owed) and credits (the balances owed back). Read in one read transaction.
report::Data agedDebt(const store::Database& db, QDate today, shell::DateOrder order);

// The rows of REMINDER: the client's overdue invoices (INVOICE, REFDATE,
// DUEDATE, DAYS, OUTSTANDING) and, when there are any, the balances it is
// owed back (negative, DAYS 0), so the total asks for what it owes net; the
// firm's and client's details and the bank as an invoice carries them, today
// and the total. nullopt: no such client.
std::optional<report::Data> reminder(const store::Database& db, const QString& client, QDate today,
                                     shell::DateOrder order);

// The credit note as INVOICE lays out an invoice, with what it corrects
// (creditof, creditof.date). nullopt: no such credit note.
std::optional<report::Data> creditNote(const store::Database& db, const QString& number,
                                       shell::DateOrder order);

} // namespace report::sources
