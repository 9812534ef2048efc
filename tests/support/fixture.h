#pragma once
// A run of the program in a temporary folder: its own globals, scripted
// messages and screens (anything unscripted fails the test), a fixed clock,
// scripted choosers, recorded processes, a recorded end of the program, and
// the handle on the data set its globals name.

#include "seams/testing/reports.h"
#include "seams/testing/scripted.h"
#include "seams/widgets/screens.h"
#include "shell/core/context.h"
#include "store/datasets/handle.h"

#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace testsupport {

class Fixture {
public:
    Fixture();
    virtual ~Fixture();

    // A path inside the temporary folder; folders end with "/".
    QString path(const QString& relative) const;
    // Creates the folder (and parents) and returns its path with a trailing "/".
    QString folder(const QString& relative) const;

    QTemporaryDir tmp;
    shell::Globals g;
    seams::testing::ScriptedMessages messages;
    seams::testing::FixedClock clock;
    seams::testing::ScriptedChoosers choosers;
    seams::testing::RecordingProcesses processes;
    seams::testing::RecordingApp app;
    seams::Screens screens;
    seams::testing::RecordingReports reports;
    store::DataSetHandle dataset{g.datalocation, g.systemname};
    shell::Context ctx;
};

// The same as a gtest fixture.
class ScreenTest : public ::testing::Test, public Fixture {};

// The control of a screen by its object name; a missing one fails the test.
template <class T = QWidget> T* control(const QWidget& screen, const QString& name) {
    T* w = screen.findChild<T*>(name);
    if (!w)
        ADD_FAILURE() << "no control " << name.toStdString() << " on "
                      << screen.objectName().toStdString();
    return w;
}

// Every message scripted by the test must have been shown by now. The fixture
// checks this again when it is torn down; the macro is for a point midway.
#define EXPECT_ALL_ANSWERED(fx) EXPECT_TRUE((fx).messages.allAnswered()) << "a scripted message was not shown"

} // namespace testsupport
