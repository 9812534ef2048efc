#pragma once
// What the invoicing screens take and give back (see seams/widgets/screens.h);
// plain types, no widgets. The wizard and the line views read the snapshot
// their opener has just made in the temporary folder.

#include "seams/interfaces/screenkind.h"
#include "shell/core/money.h"

#include <QString>

namespace invoicing::screen {

// The invoice register, from the main menu.
// Globals: reads tempdir, carrychg; sets invoice, client, picked, chgtotal.
struct Invoices {
    static QString name() { return QStringLiteral("INVOICES"); }
    using Args = seams::NoArgs;
    using Result = seams::Done;
};

// A new invoice header. Gives the new invoice's number (as held) once saved.
// Globals: reads none; sets invoice (cleared when left unsaved), carrychg.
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
// Globals: reads none; sets invoice (cleared when left unsaved).
struct EditInvoice {
    static QString name() { return QStringLiteral("EDITINVOICE"); }
    struct Args {
        QString invoice;
    };
    struct Result {
        QString invoice;
    };
};

// The client's unbilled time moved onto the invoice: the snapshot TMPWIP of
// the client's entries the register has just made, all ticked, with their
// count and total. Accepted once Accept has run.
// Globals: reads tempdir (TMPWIP); sets none.
struct InvoiceWizard {
    static QString name() { return QStringLiteral("INVOICEWIZARD"); }
    struct Args {
        QString invoice;       // as held
        int picked = 0;        // the entries offered
        shell::Money chgtotal; // their charges
        bool carrychg = false; // an amount was typed on the header: it stays to bill
    };
    using Result = seams::Done;
};

// The lines of an invoice, from the snapshot TMPINVD the register has just
// made of them. Printing stores their sum in `chgtotal`.
// Globals: reads tempdir (TMPINVD); sets chgtotal.
struct InvoiceDetls {
    static QString name() { return QStringLiteral("INVOICEDETLS"); }
    struct Args {
        QString invoice; // as held
        QString client;
    };
    using Result = seams::Done;
};

// How the amount billed of an invoice raised before its VAT was recorded is to
// be read, asked when it is first sent (printed or as an e-invoice): as the
// net, VAT added; as the gross, VAT included; or outside VAT, each with the
// net, VAT and gross it gives. Gives the reading confirmed; stores nothing
// (its opener does, once it is given).
// Globals: none.
struct VatReading {
    static QString name() { return QStringLiteral("VATREADING"); }
    enum class Reading { Net, Gross, Outside };
    struct Amounts {
        shell::Money net;
        shell::Money vat;
        shell::Money gross;
    };
    struct Args {
        QString invoice; // as held
        QString currency;
        shell::Money billed;
        Amounts asNet;
        Amounts asGross;
        Amounts outside;
    };
    struct Result {
        Reading reading = Reading::Net;
    };
};

// The invoice `invoice` (as held) written as an e-invoice; accepted once written.
// Globals: none.
struct EInvoice {
    static QString name() { return QStringLiteral("EINVOICE"); }
    struct Args {
        QString invoice;
    };
    using Result = seams::Done;
};

// The payments received against the invoice `invoice` (as held), and a new
// one recorded.
// Globals: none.
struct Payments {
    static QString name() { return QStringLiteral("PAYMENTS"); }
    struct Args {
        QString invoice;
    };
    using Result = seams::Done;
};

// A credit note for the invoice `invoice` (as held). Gives the credit note's
// number once made.
// Globals: none.
struct CreditNote {
    static QString name() { return QStringLiteral("CREDITNOTE"); }
    struct Args {
        QString invoice;
    };
    struct Result {
        QString number;
    };
};

// The invoices of a client, from the snapshot TMPINV the client list has just
// made of them: the client's code and their actual charges.
// Globals: reads tempdir (TMPINV); sets invoice.
struct ClntInv {
    static QString name() { return QStringLiteral("CLNTINV"); }
    struct Args {
        QString client;
        shell::Money chgtotal; // for the print of a chosen invoice's lines
    };
    using Result = seams::Done;
};

// The lines of one of them, from the snapshot TMPINVD the client's invoice
// list has just made of them; leaving stores their sum in TMPINV too.
// Globals: reads tempdir (TMPINVD, TMPINV); sets none.
struct ClntInvD {
    static QString name() { return QStringLiteral("CLNTINVD"); }
    struct Args {
        QString invoice; // as held
        QString client;
        shell::Money chgtotal; // the actual charges of all the client's invoices, for the print
    };
    using Result = seams::Done;
};

} // namespace invoicing::screen
