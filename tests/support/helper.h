#pragma once
// The side of a helper program that a test runs as another workstation
// (tests/support/child.h is the test's side): lines on stdout at the points a
// test waits for, a line on stdin to go on, and the exit status of its work.

#include <QCoreApplication>
#include <QStringList>
#include <exception>
#include <functional>
#include <iostream>
#include <string>

namespace testsupport::helper {

// One line on stdout, at once (the test is waiting for it).
inline void say(const QString& text) {
    std::cout << text.toStdString() << std::endl;
}

// Until the test sends a line or closes stdin.
inline void waitForLine() {
    std::string line;
    std::getline(std::cin, line);
}

// Runs `work` on the program's arguments (the program name first): its exit
// status; 2 with fewer than `minArgs` arguments after the program name; 3,
// with the message on stderr, when it throws.
inline int run(int argc, char** argv, int minArgs,
               const std::function<int(const QStringList& args)>& work) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < minArgs + 1)
        return 2;
    try {
        return work(args);
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return 3;
    }
}

} // namespace testsupport::helper
