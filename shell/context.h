#pragma once
// What every screen and procedure reaches the outside through: the global
// variables and the seams. Tests build one of their own with scripted seams.

#include "seams/app.h"
#include "seams/choosers.h"
#include "seams/clock.h"
#include "seams/messages.h"
#include "seams/processes.h"
#include "shell/globals.h"

namespace seams {
class Reports;
class Screens;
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
};

} // namespace shell
