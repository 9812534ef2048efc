#pragma once
// What every screen and procedure reaches the outside through: the global
// variables, the seams and the data set open. Tests build one of their own
// with scripted seams.

#include "seams/interfaces/app.h"
#include "seams/interfaces/choosers.h"
#include "seams/interfaces/clock.h"
#include "seams/interfaces/messages.h"
#include "seams/interfaces/processes.h"
#include "shell/core/globals.h"

namespace seams {
class Reports;
class Screens;
}

namespace store {
class DataSetHandle;
}

namespace shell {

struct Context {
    Globals& g;
    seams::Messages& messages;
    seams::Clock& clock;
    seams::Choosers& choosers;
    seams::Processes& processes;
    seams::App& app;
    seams::Screens* screens = nullptr; // set where widgets exist
    seams::Reports* reports = nullptr; // set where reports can be shown
    // The data set chosen (store/datasets/handle.h): what screens open and
    // ask whether it has a folder. Set where screens open one.
    store::DataSetHandle* dataset = nullptr;
};

} // namespace shell
