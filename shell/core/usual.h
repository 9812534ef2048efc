#pragma once
// The general error handler and the tolerated-failure pattern.
//
// An unexpected failure is a seams::Failure (or another exception) that
// travels up to the standing handler, which reports it and ends the program;
// printer failures are explained and passed over. An operation whose failure
// is tolerated goes through tolerate(), and the caller then checks its effect
// (the file is gone, the folder exists) itself.

#include "seams/interfaces/failure.h"
#include "shell/core/context.h"

#include <QString>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace shell {

// The text of the general error report, every line ended by CR LF. The
// procedure and line items appear only when given.
QString usualReport(int number, const QString& message, const QString& statement,
                    const std::optional<QString>& procedure = std::nullopt,
                    std::optional<int> line = std::nullopt);

// The explanation shown instead of the report when printing failed.
QString printingMessage(const QString& systemName);

// A failure of the printer driver: explained, not fatal.
bool isPrinterError(const QString& message);

// The message shown when a wait for other workstations passed its limit.
QString busyMessage(const QString& operation);

// The standing handler: a printer error shows the printing message (title
// "Problem") and returns; a busy data set is told (title "Busy") and the user
// carries on; anything else shows the report (title "Error") and ends the
// program. Callers return right after it.
void usual(Context& ctx, const seams::Failure& failure);
// For exceptions that carry no number, procedure or line of their own: the
// place of the handler that caught it stands in.
void usual(Context& ctx, const std::exception& error,
           seams::SourceLocation where = seams::SourceLocation::current());

// Performs one operation whose failure is tolerated, swallowing any exception
// it throws. Returns false when it threw or returned false, true otherwise;
// callers still judge the outcome by its effect.
template <class F> bool tolerate(F&& operation) noexcept {
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
            std::forward<F>(operation)();
            return true;
        } else {
            return static_cast<bool>(std::forward<F>(operation)());
        }
    } catch (...) {
        return false;
    }
}

} // namespace shell
