// A password typed into a server entry is never shown back: not in the
// program's texts, not in a server's or libpq's message, not in any line
// quillon-admin prints, whatever form the entry takes and whether it parses.
#include "store/datasets/entry.h"
#include "store/datasets/location.h"
#include "store/datasets/server.h"
#include "tests/support/admin.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kSecret = QStringLiteral("S3cr3t");

// Every way an entry may carry the password, parsing or not.
const QStringList& entries() {
    static const QStringList forms{
        "postgresql://ann:S3cr3tPw@localhost/firm",
        "postgres://ann:S3cr3tPw@db.example/firm?sslmode=require",
        "postgresql://ann:S3cr3tPw@[::1/firm",            // no closing bracket
        "postgresql://ann:S3cr3tPw@localhost:99999/firm", // no such port
        "postgresql://ann:S3cr3t@Pw@localhost/firm",      // "@" in the password
        "postgresql://ann:S3cr3tPw @localhost/firm",      // a space in it
        "postgresql://ann@localhost/firm?password=S3cr3tPw&sslmode=require",
        "postgresql://ann@localhost/firm?sslpassword=S3cr3tPw",
        "postgresql://ann@localhost/firm?pass%77ord=S3cr3tPw",
        "service=firm password=S3cr3tPw",
        "service=firm password = 'S3cr3t Pw'",
        "service=firm sslpassword=S3cr3tPw",
        "service=firm PASSWORD='S3cr3t\\'Pw'",
    };
    return forms;
}

// Entries libpq cannot read, whose messages quote a piece of them, each with
// its secret as typed: no run of four of its characters may be printed.
struct Broken {
    const char* entry;
    const char* secret;
};
const QList<Broken>& brokenEntries() {
    static const QList<Broken> forms{
        {"postgresql://quser:SEC%zzRETa4@127.0.0.1:30929/qdemo", "SEC%zzRETa4"},
        {"postgresql://quser:SECRETa8%00@127.0.0.1:30929/qdemo", "SECRETa8%00"},
        {"postgresql://quser@127.0.0.1:30929/qdemo?password=SEC%zzRETa24", "SEC%zzRETa24"},
        {"postgresql://quser@127.0.0.1/qdemo?sslpassword=SECRETb%0", "SECRETb%0"},
        {"postgresql://quser@127.0.0.1/qdemo?password=SEC%RETc%00&sslmode=require", "SEC%RETc%00"},
        {"postgresql://quser:SE/CRETd%zz@127.0.0.1/qdemo", "SE/CRETd%zz"}, // "/" in it
        {"postgresql://quser:SE@CRETe%zz@127.0.0.1/qdemo", "SE@CRETe%zz"}, // "@" in it
        {"postgresql://quser@127.0.0.1/qdemo?password=SE@CRETf%zz", "SE@CRETf%zz"},
        {"postgresql://quser@127.0.0.1/qdemo?pass%zzword=SECRETg", "SECRETg"},      // its key too
        {"postgresql://quser@127.0.0.1/qdemo?password=SECRETh&SECRETi", "SECRETi"}, // no "="
        {"postgresql://quser:SEC%zzRETj@[::1/qdemo", "SEC%zzRETj"},
        {"postgres://quser:SECRETk%@127.0.0.1/qdemo", "SECRETk%"},
        {"service=qdemo password=SECRETl stray", "SECRETl"}, // "=" missing after a word
        {"service=qdemo password='SECRETm", "'SECRETm"},     // the quote not closed
        {"service=qdemo passwd=SECRETn", "SECRETn"},         // no such keyword
        {"service=qdemo password=SEC\\ RETo bad", "SEC\\ RETo"},
    };
    return forms;
}

// The runs of four characters of `secret` that `text` holds.
QStringList piecesIn(const QString& text, const QString& secret) {
    QStringList found;
    for (qsizetype i = 0; i + 4 <= secret.size(); ++i)
        if (text.contains(secret.mid(i, 4)))
            found << secret.mid(i, 4);
    return found;
}

} // namespace

// An entry shown from its parts: each secret as "***", the rest as typed;
// a message about it keeps what is not secret, whatever libpq quotes.
TEST(Secrets, AnEntryIsShownFromItsPartsAndMessagesLoseEveryPieceOfItsSecret) {
    struct Case {
        const char* entry;
        const char* shown;
    };
    for (const Case& c : {
             Case{"postgresql://quser:SEC%zzRETa4@127.0.0.1:30929/qdemo",
                  "postgresql://quser:***@127.0.0.1:30929/qdemo"},
             Case{"postgresql://quser@127.0.0.1/qdemo?password=SEC%zz&sslmode=require",
                  "postgresql://quser@127.0.0.1/qdemo?password=***&sslmode=require"},
             Case{"postgresql://quser:SE@CR%zz@127.0.0.1/qdemo",
                  "postgresql://quser:***@127.0.0.1/qdemo"},
             Case{"service=qdemo password = 'SE C\\'RET' sslmode=require",
                  "service=qdemo password = *** sslmode=require"},
             Case{"service=qdemo stray", "service=qdemo ***"},
             Case{"postgresql://quser@127.0.0.1:5432/qdemo?sslmode=require",
                  "postgresql://quser@127.0.0.1:5432/qdemo?sslmode=require"},
             Case{"/data/firm/", "/data/firm/"},
         }) {
        SCOPED_TRACE(c.entry);
        const store::EntryMask mask(QString::fromUtf8(c.entry));
        EXPECT_EQ(mask.shown(), QString::fromUtf8(c.shown));
    }
    const store::EntryMask mask(QStringLiteral("postgresql://quser:SEC%zzRETa4@db.example/qdemo"));
    struct Said {
        const char* text;
        const char* masked;
    };
    for (const Said& s : {
             Said{"invalid percent-encoded token: \"SEC%zzRETa4\"",
                  "invalid percent-encoded token: \"***\""},
             Said{"bad token \"zzRETa4@db\" near \"SEC%\"", "bad token \"***\" near \"***\""},
             Said{"at \"quser:SEC%zzRETa4@db.example\"", "at \"quser:***@db.example\""},
             Said{"postgresql://quser:SEC%zzRETa4@db.example/qdemo: no route to db.example",
                  "postgresql://quser:***@db.example/qdemo: no route to db.example"},
             Said{"could not translate host name \"db.example\" for user \"quser\"",
                  "could not translate host name \"db.example\" for user \"quser\""},
         }) {
        SCOPED_TRACE(s.text);
        EXPECT_EQ(mask.apply(QString::fromUtf8(s.text)), QString::fromUtf8(s.masked));
    }
    // Decoded, as a server may say it back.
    const store::EntryMask encoded(QStringLiteral("postgresql://quser:SECRET%41x@h/qdemo"));
    EXPECT_EQ(encoded.apply(QStringLiteral("password \"SECRETAx\" refused")),
              QStringLiteral("password \"***\" refused"));
}

// The masking itself: no secret left, the rest of the text kept.
TEST(Secrets, EveryPasswordFormIsMaskedAndTheRestKept) {
    for (const QString& e : entries()) {
        SCOPED_TRACE(e.toStdString());
        const QString shown = store::withoutPassword(e);
        EXPECT_FALSE(shown.contains(kSecret)) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("***")));
        EXPECT_TRUE(shown.contains(QStringLiteral("firm")));
        // Quoted inside someone's message, on a line with more after it.
        const QString quoted = store::withoutPassword(
            QStringLiteral("invalid entry \"%1\": see the manual; user@example.org").arg(e));
        EXPECT_FALSE(quoted.contains(kSecret)) << quoted.toStdString();
    }
    struct Kept {
        const char* text;
    };
    for (const Kept& k : {Kept{"postgresql://ann@localhost:5432/firm?sslmode=require"},
                          Kept{"postgresql:///firm?host=/run/pg&port=5433"}, Kept{"service=firm"},
                          Kept{"/data/firm/"}, Kept{"POPWIP: CODE = ?"}}) {
        EXPECT_EQ(store::withoutPassword(QString::fromUtf8(k.text)), QString::fromUtf8(k.text));
    }
    // A store error (the program shows these) masks its message and statement.
    const store::Error e(1, QStringLiteral("cannot open postgresql://ann:S3cr3tPw@h/firm"),
                         QStringLiteral("open service=firm password=S3cr3tPw"));
    EXPECT_FALSE(e.message().contains(kSecret));
    EXPECT_FALSE(e.statement().contains(kSecret));
}

// Every entry is refused before anything is reached, with libpq's own words
// where it cannot read the entry, and sslpassword like password.
TEST(Secrets, EveryEntryCarryingAPasswordIsRefused) {
    for (const QString& e : entries()) {
        SCOPED_TRACE(e.toStdString());
        try {
            store::server::parse(e);
            ADD_FAILURE() << "accepted";
        } catch (const store::LocationError& error) {
            EXPECT_FALSE(error.message().contains(kSecret)) << error.message().toStdString();
        }
    }
}

// Every entry libpq cannot read fed to every command that takes a data set,
// in each place it takes one: no piece of the secret in anything printed.
TEST(Secrets, NoCommandPrintsAPieceOfThePasswordOfAnEntryLibpqCannotRead) {
    QTemporaryDir tmp;
    const QString home = tmp.filePath(QStringLiteral("HOME"));
    const QString data = tmp.filePath(QStringLiteral("DATA"));
    QDir().mkpath(home);
    QDir().mkpath(data);
    const QString out = tmp.filePath(QStringLiteral("out"));
    const QString sheet = tmp.filePath(QStringLiteral("clients.csv"));
    {
        QFile f(sheet);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("CODE,NAME\r\nACME,Acme\r\n");
    }
    for (const Broken& b : brokenEntries()) {
        const QString e = QString::fromUtf8(b.entry);
        const QString secret = QString::fromUtf8(b.secret);
        const QList<QStringList> commands{
            {"create", e},
            {"pack", e},
            {"upgrade", e},
            {"check", e},
            {"copy", e, data},
            {"copy", data, e},
            {"demo", e, "--seed", "7"},
            {"backup", e, "--to", data},
            {"restore", e, "--from", data},
            {"export", e, "clients", "--format", "csv"},
            {"export", e, "wip", "--format", "xlsx", "--out", out},
            {"report", e, "ALLWIP", "--pdf", out},
            {"einvoice", e, "--invoice", "1", "--format", "cii"},
            {"payment", e, "--invoice", "1", "--amount", "1.00", "--date", "2024-03-11"},
            {"credit-note", e, "--invoice", "1"},
            {"import", e, "clients", "--from", sheet},
            {"import-tables", data, e},
            {"import-tables", e, data},
            {"check", e, "extra"},
        };
        for (const QStringList& args : commands) {
            SCOPED_TRACE(args.join(u' ').toStdString());
            const testsupport::AdminRun r =
                testsupport::runAdmin(QStringLiteral(QUILLON_ADMIN), args, home, 60000);
            EXPECT_NE(r.code, 0);
            EXPECT_FALSE(r.err.isEmpty());
            const QString printed = (r.out + r.err).join(u'\n');
            EXPECT_EQ(piecesIn(printed, secret), QStringList()) << printed.toStdString();
        }
    }
}

// Every form fed to every command: nothing quillon-admin prints holds it.
TEST(Secrets, NoCommandOfQuillonAdminPrintsThePassword) {
    QTemporaryDir tmp;
    const QString home = tmp.filePath(QStringLiteral("HOME"));
    const QString data = tmp.filePath(QStringLiteral("DATA"));
    QDir().mkpath(home);
    QDir().mkpath(data);
    const QString pdf = tmp.filePath(QStringLiteral("out.pdf"));
    for (const QString& e : entries()) {
        const QList<QStringList> commands{
            {"create", e},
            {"pack", e},
            {"upgrade", e},
            {"check", e},
            {"check", e, "extra"},
            {"copy", e},
            {"copy", e, data},
            {"copy", data, e},
            {"demo", e},
            {"demo", e, "--seed"},
            {"backup", e, "--to", data},
            {"restore", e, "--from", data},
            {"export", e, "wip", "--format", "csv"},
            {"report", e, "ALLWIP", "--pdf", pdf},
            {e},
        };
        for (const QStringList& args : commands) {
            SCOPED_TRACE(args.join(u' ').toStdString());
            const testsupport::AdminRun r =
                testsupport::runAdmin(QStringLiteral(QUILLON_ADMIN), args, home, 60000);
            EXPECT_NE(r.code, 0);
            EXPECT_FALSE(r.err.isEmpty());
            for (const QString& line : r.out + r.err)
                EXPECT_FALSE(line.contains(kSecret)) << line.toStdString();
        }
    }
}
