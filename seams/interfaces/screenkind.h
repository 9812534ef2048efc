#pragma once
// The parts of a screen's kind that are no widgets: what a kind without
// arguments takes and what a kind without a result gives. A kind is a struct
// with `static QString name()`, `Args` and `Result` (see seams/widgets/screens.h).
//
// Each kind's `Globals:` line names the global variables its screen reads and
// sets itself, leaving out datalocation, systemname and crlf, which nearly
// every screen reads, and what the screen base reads for every screen.

namespace seams {

struct NoArgs {};
// The Result of a kind that gives nothing but having been accepted.
struct Done {};

} // namespace seams
