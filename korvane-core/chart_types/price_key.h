// Ordering of float price keys in level maps: a total order in which NaN sorts above every
// number and equals any other NaN, so a bad price cannot break the map's ordering.
#pragma once

#include <cmath>

namespace korvane::chart_types {

struct PriceKeyLess {
  bool operator()(float a, float b) const {
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
  }
};

}  // namespace korvane::chart_types
