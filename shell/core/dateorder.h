#pragma once
// The order dates are shown and typed in: a data set's setting, which the
// global variables carry for the run.

namespace shell {

enum class DateOrder { DayFirst, MonthFirst };

} // namespace shell
