// A password typed into a server entry is never shown back: not in the
// program's texts, not in a server's or libpq's message, not in any line
// quillon-admin prints, whatever form the entry takes and whether it parses.
#include "store/datasets/entry.h"
#include "store/datasets/location.h"
#include "store/datasets/server.h"
#include "tests/support/admin.h"

#include <QDir>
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

} // namespace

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
