// One-line text of a condition for the alert list, the edit window and the import dialog.
// Built from fixed abbreviations and glyphs; the same in every UI language.
#pragma once

#include <string>

#include "korvane-app/alerts/alert_condition.h"

namespace korvane::alerts {

std::string condition_summary(const AlertCondition& condition);

}  // namespace korvane::alerts
