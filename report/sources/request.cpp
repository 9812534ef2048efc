/*
 * Starts a request from the run's globals and finds its project's row; a number that names no
 * project gives an empty row, not the first project's.
 */
#include "report/sources/request.h"

#include "shell/core/globals.h"
#include "store/domain/project.h"

namespace report::sources {

Request ofRun(const shell::Globals& g) {
    Request r;
    r.tempdir = g.tempdir;
    r.project = g.project;
    r.dateOrder = g.dateOrder;
    return r;
}

Project projectRow(const store::Database& db, const Request& r) {
    const auto p =
        r.project.isEmpty() ? store::firstProject(db) : store::findProject(db, r.project);
    return p ? Project{p->number, p->title, p->logo} : Project{};
}

} // namespace report::sources
