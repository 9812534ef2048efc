#pragma once
// How worked time is billed (POPROUND): the data set's rule (the row without
// a client) and a client's own, which wins where set. None, the default, bills
// the time as worked; otherwise each entry is rounded up, or to the nearest
// (a half unit up, never below one unit), in units of 6, 10, 15 or 30
// minutes, and then raised to the minimum per entry. Only new entries are rounded: a rule set later
// leaves the time of those already saved.

#include "store/engine/database.h"

#include <QString>
#include <optional>

namespace store {

enum class Rounding { None, Up, Nearest };

struct RoundingRule {
    Rounding rounding = Rounding::None;
    int unit = 0;    // minutes: 6, 10, 15 or 30; 0 with None
    int minimum = 0; // minutes billed at least for an entry of any time
    bool operator==(const RoundingRule&) const = default;
};

// The minutes billed for `worked` minutes under the rule: 0 stays 0, as does
// anything under None.
qint64 billedMinutes(const RoundingRule& rule, qint64 worked);

// Why a rule cannot be kept; empty when it can (the unit one of the four,
// the minimum from 0 to 24 hours; None takes neither).
QString checkRoundingRule(const RoundingRule& rule);

// The rule in force for an entry of `client`: its own, else the data set's,
// else None. One statement.
RoundingRule roundingRuleFor(const Database& db, const QString& client);
// The rule stored for the client (blank: the data set's); nullopt when none.
std::optional<RoundingRule> storedRoundingRule(const Database& db, const QString& client);
// Keeps the rule of the client (blank: the data set's), replacing any;
// nullopt removes it, so that the data set's applies again (or None).
// Throws store::Error with checkRoundingRule's message, or when the client is
// not on file.
void setRoundingRule(Database& db, const QString& client, const std::optional<RoundingRule>& rule);

// "none", "up to 6 minutes", "to the nearest 15 minutes, at least 30 minutes".
QString roundingText(const RoundingRule& rule);

} // namespace store
