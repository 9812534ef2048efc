#pragma once
// The program-wide variables: every value that screens hand to each other or
// that lives for the whole run. One instance exists per run (tests make their
// own); it is handed to every screen and procedure through the context.

#include "shell/core/dateorder.h"
#include "shell/core/money.h"
#include "shell/core/version.h"

#include <QDate>
#include <QString>

namespace shell {

// The line break inside messages (and the configuration file's lines).
inline const QString crlf = QStringLiteral("\r\n");

// What datalocation holds while no data set is open.
inline const QString kNoDataSet = QStringLiteral("MULTIPLE");

// Kept though nothing reads them: `filehandle`, `lastlocation`, `option`,
// `warning`, `date`, `reftime` and `okflg`, the program's documented globals,
// written where the design says (results also travel as screen results).

struct Globals {
    // System and installation
    QString systemname = QStringLiteral("Quillon");
    QString version = programVersion().leftJustified(10); // "1.01" and six blanks
    QString subver = QStringLiteral("H");
    QString whereami; // program folder, trailing separator
    QString windir;   // Windows folder with trailing separator, empty elsewhere
    QString inifile;  // whereami + "Quillon.INI"
    QString tempdir;  // snapshot views; root folder + "TEMP/"
    int filehandle = -1;

    // Command line
    QString doclocation; // list folder
    bool docdefault = true;
    QString fixdays;

    // Configuration file
    QString datalocation = kNoDataSet;
    bool multidata = false;
    QString lastproject;
    QString lastlocation;
    QString base_path;
    QString export_path = QStringLiteral("A:\\");
    QString import_path = QStringLiteral("A:\\");
    QString graph_path = QStringLiteral("C:\\");
    QString printername = QStringLiteral("DEFAULT");
    QString zippath;
    QString zipexe;
    QString smtpprog;
    QString smtpserver;
    QString smtpname;

    // Data-set list
    QString dtafile = QStringLiteral("QlonFiles");
    int option = 0;
    bool warning = true;

    // The open data set
    QString project;
    QString projtitle;
    QString inhibitdays;
    bool inhibithols = true;
    bool backupwarning = true;
    QString userid = QStringLiteral("C");
    QDate date;

    // Hand-over values between screens
    QString client;
    QString worker;
    QString invoice;
    QString acttype;
    Money chgtotal;
    int hrstotal = 0;
    int reftime = 0;
    int picked = 0;
    bool carrychg = false;
    bool okflg = false;
    QDate begweek;
    QDate endweek;
    qint64 lastclickt = 0;

    // Run-wide settings
    DateOrder dateOrder = DateOrder::DayFirst; // switched by project selection
    QDate startDate;                           // the day the program started (F8)
};

} // namespace shell
