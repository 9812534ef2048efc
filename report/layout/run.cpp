/*
 * Turns a named layout and a set of rows into a document and shows it in the preview. The layout
 * is chosen against the rows first, an override passed over is explained to the user, and only
 * then do layout and rows move into the document.
 */
#include "report/layout/run.h"

#include "seams/interfaces/failure.h"
#include "seams/interfaces/reports.h"

// Resources of a static library are registered by hand, outside any namespace.
static void initLayouts() {
    Q_INIT_RESOURCE(layouts);
}

namespace report {

QString overrideProblemText(const QString& file, const QString& why) {
    return QStringLiteral("The report layout %1 cannot be used: %2.\r\n"
                          "The standard layout is used instead.")
        .arg(file, why);
}

std::unique_ptr<Document> prepare(shell::Context& ctx, const QString& name, Data data) {
    initLayouts();
    // Must come before the move of data below, as the layout is checked against these rows.
    Chosen chosen = chooseLayout(name, ctx.g.whereami, data);
    if (!chosen.problem.isEmpty())
        ctx.messages.ok(overrideProblemText(overridePath(ctx.g.whereami, name), chosen.problem),
                        QStringLiteral("Report Layout"), seams::Icon::Exclamation);
    return std::make_unique<Document>(name, std::move(chosen.layout), std::move(data));
}

void run(shell::Context& ctx, const QString& name, Data data) {
    if (!ctx.reports)
        throw seams::Failure(0, QStringLiteral("No report preview in this run"));
    const std::unique_ptr<Document> document = prepare(ctx, name, std::move(data));
    ctx.reports->preview(*document);
}

} // namespace report
