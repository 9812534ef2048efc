#pragma once
// The names of the tables, tags and fields that code outside the schema
// spells: one spelling each, so that a mistyped name fails to build instead of
// failing a seek at run time. The definitions themselves (store/engine/schema.h)
// use the same names.
//
// Views, not QStrings: they are constant from the start, so a namespace-scope
// constant elsewhere may be made from them in any order of start-up.

#include <QLatin1StringView>

namespace store {

namespace tables {
inline constexpr QLatin1StringView kProjects{"POPPJ"};
inline constexpr QLatin1StringView kParams{"POPPM"};
inline constexpr QLatin1StringView kActivities{"POPACT"};
inline constexpr QLatin1StringView kInvoices{"POPINV"};
inline constexpr QLatin1StringView kHolidays{"POPHOL"};
inline constexpr QLatin1StringView kClients{"POPCLNT"};
inline constexpr QLatin1StringView kEmployees{"POPEMP"};
inline constexpr QLatin1StringView kWip{"POPWIP"};
inline constexpr QLatin1StringView kInvoiceLines{"POPINVD"};
inline constexpr QLatin1StringView kPayments{"POPPAY"};
inline constexpr QLatin1StringView kRates{"POPRATE"};
inline constexpr QLatin1StringView kRounding{"POPROUND"};
inline constexpr QLatin1StringView kTimers{"POPTIMER"};
// The data-set list.
inline constexpr QLatin1StringView kDataSets{"DTAFILES"};
} // namespace tables

// The snapshots a screen works on, in the temporary folder, each with the
// structure of the table named in its comment.
namespace snapshots {
inline constexpr QLatin1StringView kWip{"TMPWIP"};           // POPWIP
inline constexpr QLatin1StringView kInvoices{"TMPINV"};      // POPINV
inline constexpr QLatin1StringView kInvoiceLines{"TMPINVD"}; // POPINVD
} // namespace snapshots

// Tags, named after what they order by. A table with one tag names it after
// itself, and so does the clients' first.
namespace tags {
inline constexpr QLatin1StringView kProjects = tables::kProjects;
inline constexpr QLatin1StringView kParams = tables::kParams;
inline constexpr QLatin1StringView kActivities = tables::kActivities;
inline constexpr QLatin1StringView kHolidays = tables::kHolidays;
inline constexpr QLatin1StringView kEmployees = tables::kEmployees;
inline constexpr QLatin1StringView kPayments = tables::kPayments;
inline constexpr QLatin1StringView kRates = tables::kRates;
inline constexpr QLatin1StringView kRounding = tables::kRounding;
inline constexpr QLatin1StringView kTimers = tables::kTimers;
inline constexpr QLatin1StringView kDataSets = tables::kDataSets;
inline constexpr QLatin1StringView kClientsByCode = tables::kClients;
inline constexpr QLatin1StringView kClientsByName{"POPCLNT2"};
inline constexpr QLatin1StringView kInvoicesByCode{"POPINV1"};
inline constexpr QLatin1StringView kInvoicesByClient{"POPINV2"};
inline constexpr QLatin1StringView kInvoicesByClientDate{"POPINV3"};
inline constexpr QLatin1StringView kInvoicesByDate{"POPINV4"};
// POPWIP and POPINVD have the same five tags, numbered after the table.
inline constexpr QLatin1StringView kWipByCode{"POPWIP1"};
inline constexpr QLatin1StringView kWipByClient{"POPWIP2"};
inline constexpr QLatin1StringView kWipByWorker{"POPWIP3"};
inline constexpr QLatin1StringView kWipByInvoice{"POPWIP4"};
inline constexpr QLatin1StringView kWipByActivity{"POPWIP5"};
inline constexpr QLatin1StringView kLinesByCode{"POPINVD1"};
inline constexpr QLatin1StringView kLinesByClient{"POPINVD2"};
inline constexpr QLatin1StringView kLinesByWorker{"POPINVD3"};
inline constexpr QLatin1StringView kLinesByInvoice{"POPINVD4"};
inline constexpr QLatin1StringView kLinesByActivity{"POPINVD5"};
} // namespace tags

// Fields that several tables share or that code outside the store reads.
namespace fields {
inline constexpr QLatin1StringView kCode{"CODE"};
inline constexpr QLatin1StringView kDesc{"DESC"};
inline constexpr QLatin1StringView kName{"NAME"};
inline constexpr QLatin1StringView kPath{"PATH"};
inline constexpr QLatin1StringView kProjTitle{"PROJTITLE"};
inline constexpr QLatin1StringView kChgRate{"CHGRATE"};
// Time entries (POPWIP, POPINVD) and invoices (POPINV).
inline constexpr QLatin1StringView kRefDate{"REFDATE"};
inline constexpr QLatin1StringView kClient{"CLIENT"};
inline constexpr QLatin1StringView kWorker{"WORKER"};
inline constexpr QLatin1StringView kActType{"ACTTYPE"};
inline constexpr QLatin1StringView kRefTime{"REFTIME"};
inline constexpr QLatin1StringView kInvoiceNo{"INVOICENO"};
inline constexpr QLatin1StringView kChgTotal{"CHGTOTAL"};
inline constexpr QLatin1StringView kComments{"COMMENTS"};
inline constexpr QLatin1StringView kChgCalc{"CHGCALC"};
inline constexpr QLatin1StringView kChgActual{"CHGACTUAL"};
} // namespace fields

} // namespace store
