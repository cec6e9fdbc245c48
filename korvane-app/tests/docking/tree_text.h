/*
 * Turns dock trees into compact strings that tests compare in one step. dock_text joins the
 * surfaces, tree_text starts at the root and node_text recurses through the child indices 2i+1 and
 * 2i+2.
 */
#pragma once
// A dock tree as short text for table tests: H0.65(L,R) / V0.5(T,B) splits, leaves as
// [Chart1,*Dom0,Positions] with the active tab starred when the leaf has several.

#include <string>

#include "korvane-app/docking/dock_state.h"
#include "korvane-core/kit/json_writer.h"

namespace korvane::docking::testing {

inline std::string panel_text(const PanelId& p) {
  std::string s(panel_stored_name(p.kind));
  if (has_instance(p.kind)) s += std::to_string(p.instance);
  return s;
}

inline std::string node_text(const Tree& t, size_t i) {
  // A split whose children lie past the array's end prints "?" instead of reading out of bounds.
  if (i >= t.nodes.size()) return "?";
  const Node& n = t.nodes[i];
  switch (n.kind) {
    case NodeKind::Empty:
      return "_";
    case NodeKind::Leaf: {
      std::string s = "[";
      for (size_t k = 0; k < n.tabs.size(); ++k) {
        if (k) s += ",";
        if (n.tabs.size() > 1 && k == n.active) s += "*";
        s += panel_text(n.tabs[k]);
      }
      return s + "]";
    }
    default: {
      std::string s = n.kind == NodeKind::Horizontal ? "H" : "V";
      // The float is widened to double, so 0.65f prints as 0.6499999761581421, while 0.5 and 0.75
      // are exact and stay short.
      s += kit::format_f64(n.fraction);
      return s + "(" + node_text(t, 2 * i + 1) + "," + node_text(t, 2 * i + 2) + ")";
    }
  }
}

// "-" marks a tree without nodes, unlike the "Empty" that dock_text prints for an empty surface.
inline std::string tree_text(const Tree& t) { return t.nodes.empty() ? "-" : node_text(t, 0); }

inline std::string dock_text(const DockState& d) {
  std::string s;
  for (size_t i = 0; i < d.surfaces.size(); ++i) {
    if (i) s += " | ";
    const Surface& sf = d.surfaces[i];
    s += sf.kind == SurfaceKind::Empty ? "Empty" : tree_text(sf.tree);
  }
  return s;
}

}  // namespace korvane::docking::testing
