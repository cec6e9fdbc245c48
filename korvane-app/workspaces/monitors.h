#pragma once
// The computer's monitors, in the order the system reports them.
#include <vector>

#include "korvane-app/workspaces/workspace_model.h"

namespace korvane::workspaces {

// Never fails: an enumeration error is logged (korvane::display) and gives an empty list.
std::vector<Monitor> list_monitors();
// "Display 1 (1920×1080 @ 0,0 · primary)"
std::string monitor_caption(const Monitor& m);

}  // namespace korvane::workspaces
