#pragma once
// The searchable symbol combo box of the order forms: a text field with a drop-down of the
// caller's symbols ("Your symbols") and 80 well-known instruments ("Suggestions"), moved through
// with the arrow keys or the mouse and picked with Enter or a click.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>
#include "korvane-core/market/suggested_symbols.h"

#include "korvane-app/ui/theme.h"

namespace korvane::chart::toolbar {

using market::suggested_symbols;
using market::SuggestedSymbol;

struct SymbolPickerRow {
  std::string symbol;  // upper case
  std::string name;
  std::string category;  // "TRACKED" for the caller's symbols
  bool tracked = false;
};
// The caller's symbols (upper-cased, once each) matching the query, then suggestions matching
// by symbol or name until the list holds 32 rows.
std::vector<SymbolPickerRow> symbol_picker_rows(std::string_view field_text, std::span<const std::string> tracked);
// "•" for the caller's rows, else E, S, I, F, C, X by category, "·" for any other.
std::string_view symbol_picker_kind_mark(const SymbolPickerRow& row);
// The highlight after this frame's keys: Down, then Up, each once however often pressed.
std::size_t move_picker_highlight(std::size_t highlight, std::size_t rows, bool down, bool up);

// Draws the picker; returns the picked symbol in the frame of the pick.
std::optional<std::string> symbol_picker(const ui::ThemeColors& theme, std::string_view id_text, std::string& text,
                                         std::string_view hint, float width, std::span<const std::string> tracked);

}  // namespace korvane::chart::toolbar
