#pragma once
// What the invoicing screens take and give back (see seams/widgets/screens.h);
// plain types, no widgets. The wizard and the three line views work from the
// globals the register or the client list sets (invoice, client, chgtotal,
// picked, carrychg) and from the snapshots in the temporary folder.

#include "seams/interfaces/screenkind.h"

#include <QString>

namespace invoicing::screen {

// The invoice register, from the main menu.
struct Invoices {
    static QString name() { return QStringLiteral("INVOICES"); }
    using Args = seams::NoArgs;
    using Result = seams::Done;
};

// A new invoice header. Gives the new invoice's number (as held) once saved.
struct AddInvoice {
    static QString name() { return QStringLiteral("ADDINVOICE"); }
    struct Args {
        QString client; // the default client: that of the register's current invoice
    };
    struct Result {
        QString invoice;
    };
};

// An invoice header changed. Gives its number once saved.
struct EditInvoice {
    static QString name() { return QStringLiteral("EDITINVOICE"); }
    struct Args {
        QString invoice;
    };
    struct Result {
        QString invoice;
    };
};

// The client's unbilled time moved onto the invoice (`invoice`, `client`,
// `picked`, `chgtotal`, `carrychg`; the snapshot TMPWIP).
struct InvoiceWizard {
    static QString name() { return QStringLiteral("INVOICEWIZARD"); }
    using Args = seams::NoArgs;
    using Result = seams::Done;
};

// The lines of the invoice `invoice` (the snapshot TMPINVD).
struct InvoiceDetls {
    static QString name() { return QStringLiteral("INVOICEDETLS"); }
    using Args = seams::NoArgs;
    using Result = seams::Done;
};

// The invoice `invoice` (as held) written as an e-invoice; accepted once written.
struct EInvoice {
    static QString name() { return QStringLiteral("EINVOICE"); }
    struct Args {
        QString invoice;
    };
    using Result = seams::Done;
};

// The payments received against the invoice `invoice` (as held), and a new
// one recorded.
struct Payments {
    static QString name() { return QStringLiteral("PAYMENTS"); }
    struct Args {
        QString invoice;
    };
    using Result = seams::Done;
};

// A credit note for the invoice `invoice` (as held). Gives the credit note's
// number once made.
struct CreditNote {
    static QString name() { return QStringLiteral("CREDITNOTE"); }
    struct Args {
        QString invoice;
    };
    struct Result {
        QString number;
    };
};

// The invoices of the client `client` (the snapshot TMPINV).
struct ClntInv {
    static QString name() { return QStringLiteral("CLNTINV"); }
    using Args = seams::NoArgs;
    using Result = seams::Done;
};

// The lines of one of them (`invoice`; the snapshot TMPINVD).
struct ClntInvD {
    static QString name() { return QStringLiteral("CLNTINVD"); }
    using Args = seams::NoArgs;
    using Result = seams::Done;
};

} // namespace invoicing::screen
