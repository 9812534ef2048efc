/*
 * Copies the globals into a plain Request and finds the project row that producers attach to their
 * data; what isn't copied, such as today and workerName, keeps its default.
 */
#include "report/sources/request.h"

#include "shell/core/globals.h"
#include "store/domain/project.h"

namespace report::sources {

Request fromGlobals(const shell::Globals& g) {
    Request r;
    r.tempdir = g.tempdir;
    r.project = g.project;
    r.dateOrder = g.dateOrder;
    r.worker = g.worker;
    r.client = g.client;
    r.invoice = g.invoice;
    r.acttype = g.acttype;
    r.activity = g.acttype;
    r.chgtotal = g.chgtotal;
    r.hrstotal = g.hrstotal;
    r.begweek = g.begweek;
    r.endweek = g.endweek;
    return r;
}

Project projectRow(const store::Database& db, const Request& r) {
    const auto p =
        r.project.isEmpty() ? store::firstProject(db) : store::findProject(db, r.project);
    // A project that isn't found gives an empty row, not an error.
    return p ? Project{p->number, p->title, p->logo} : Project{};
}

} // namespace report::sources
