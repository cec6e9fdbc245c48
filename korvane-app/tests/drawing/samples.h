/*
 * Builds one Shape for each alternative of ShapeVariant. all_samples expands an index sequence
 * into make_sample calls, and each of these lets visit_fields hand the members of its kind to a
 * new SampleFiller. Values come from the filler's counter, so they depend on the order of the
 * fields: adding or moving one changes the values after it in that kind, but not in other kinds.
 */
#pragma once
// One filled drawing of every kind, for the golden fixtures and the round trips.

#include <cstdio>
#include <utility>

#include "korvane-app/drawing/shape.h"

namespace korvane::drawing::testing {

// The kind becomes the last two hex digits, 10 giving 0a. The buffer holds the 36 characters and
// the terminator, so a kind above 255 would be cut short and its id would no longer be unique.
inline ShapeId sample_id(std::size_t kind) {
  char text[37];
  std::snprintf(text, sizeof(text), "00000000-0000-4000-8000-0000000000%02zx", kind);
  return *ShapeId::parse(text);
}

// Fills every field from a running counter so that each kind's text shows every member.
struct SampleFiller {
  int n = 0;

  // Left alone, so the id set by make_sample survives the visit.
  void operator()(std::string_view, ShapeId&) {}
  void operator()(std::string_view, WorldPoint& p) { p = point(); }
  void operator()(std::string_view, float& v) { v = 1.5f + static_cast<float>(n++); }
  void operator()(std::string_view, double& v) { v = 20.25 + n++; }
  void operator()(std::string_view, std::uint32_t& v) { v = 3u + static_cast<std::uint32_t>(n++); }
  void operator()(std::string_view, bool& v) { v = (n++ % 2) == 0; }
  void operator()(std::string_view, std::string& v) { v = "Say \"hi\"\n\u0645\u0631\u062d\u0628\u0627"; }
  void operator()(std::string_view, ColorRgba& c) { c = {0.1f, 0.2f, 0.3f, 1.0f}; }
  void operator()(std::string_view, LineStyle& s) { s = line_style(); }
  void operator()(std::string_view, ShapeStyle& s) {
    s.line = line_style();
    if (n++ % 2 == 0) s.fill_color = ColorRgba{1.0f, 0.0f, 0.0f, 0.5f};
    s.fill_alpha = 0.2f;
  }
  void operator()(std::string_view, PointList& v) { v = {point(), point()}; }
  template <std::size_t N>
  void operator()(std::string_view, std::array<WorldPoint, N>& v) {
    for (WorldPoint& p : v) p = point();
  }
  void operator()(std::string_view, StrokeBreaks& v) { v = {0, 2}; }
  void operator()(std::string_view, TextList& v) { v = {"1", "2"}; }
  void operator()(std::string_view, FibLevelList& v) {
    v = {FibLevel{0.0f, "0%", true, {1.0f, 1.0f, 1.0f, 1.0f}},
         FibLevel{0.618f, "61.8%", false, {0.4f, 0.8f, 1.0f, 1.0f}}};
  }
  void operator()(std::string_view, WyckoffPhaseList& v) {
    v = {WyckoffPhase{"PS", point(), {0.9f, 0.5f, 0.1f, 1.0f}}};
  }
  void operator()(std::string_view, Side& s) { s = (n++ % 2) == 0 ? Side::Buy : Side::Sell; }

  WorldPoint point() {
    const int k = n++;
    return WorldPoint{10.5 + k, 100.25f + static_cast<float>(k)};
  }
  LineStyle line_style() {
    LineStyle s;
    // The dash uses the counter before the step and the label flag the counter after it: from 0
    // they are dash 0 and false, from 1 dash 1 and true.
    s.dash = static_cast<LineDash>(n++ % 3);
    s.show_label = (n % 2) == 0;
    return s;
  }
};

template <std::size_t I>
Shape make_sample() {
  std::variant_alternative_t<I, ShapeVariant> kind{};
  kind.id = sample_id(I);
  SampleFiller fill;
  visit_fields(kind, fill);
  return Shape{std::in_place_index<I>, std::move(kind)};
}

template <std::size_t... I>
std::vector<Shape> make_samples(std::index_sequence<I...>) {
  return {make_sample<I>()...};
}

// Element k is a drawing of kind k.
inline std::vector<Shape> all_samples() { return make_samples(std::make_index_sequence<kShapeKindCount>{}); }

}  // namespace korvane::drawing::testing
