#pragma once
// Running a report layout: what screens call.

#include "report/layout/data.h"
#include "report/layout/document.h"
#include "shell/core/context.h"

#include <memory>

namespace report {

// The layout `name` over the rows, laid out on A4 until a preview or printer
// asks for other paper. A firm's override that is there but cannot be used is
// explained (naming the file and why) and the shipped layout is used.
std::unique_ptr<Document> prepare(shell::Context& ctx, const QString& name, Data data);

// Prepares the report and shows it through the reports seam; returns once the
// preview is closed (the calling screen stays open).
void run(shell::Context& ctx, const QString& name, Data data);

// The message for an override passed over.
QString overrideProblemText(const QString& file, const QString& why);

} // namespace report
