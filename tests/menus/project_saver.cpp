// Saves the project of a data set as a workstation would: prints "ready",
// waits for a line on stdin, saves, and prints the outcome
// ("created", "exists" or "other").
// Usage: menus_project_saver <data folder> <number> <title>

#include "store/dataset.h"
#include "store/project.h"

#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: menus_project_saver <folder> <number> <title>\n");
        return 2;
    }
    store::Database db = store::openDataSet(QString::fromLocal8Bit(argv[1]));
    std::printf("ready\n");
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    const auto outcome = store::createProject(db, QString::fromLocal8Bit(argv[2]),
                                              QString::fromLocal8Bit(argv[3]), QString(), true);
    const char* word = outcome == store::CreateOutcome::Created         ? "created"
                       : outcome == store::CreateOutcome::AlreadyExists ? "exists"
                                                                        : "other";
    std::printf("%s\n", word);
    std::fflush(stdout);
    return 0;
}
