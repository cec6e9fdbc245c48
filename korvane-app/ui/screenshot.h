#pragma once
// Chart screenshots: the Ctrl+Shift+S request, the pixels of the chart's own texture read
// back from the GPU (rows flipped to top-down), the proposed file name and the PNG file.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "korvane-app/shell/keys.h"
#include "korvane-app/shell/shell.h"

namespace korvane::ui {

// Ctrl and Shift held and a press of S (repeats count) among the frame's key events.
bool screenshot_requested(std::span<const shell::KeyEvent> events);

// "korvane-chart-<symbol>-<%Y%m%d-%H%M%S>.png"; characters outside [A-Za-z0-9._-] in the
// symbol become '_' (so "BTC/USDT" cannot name a folder); an empty symbol is left out.
std::string screenshot_file_name(std::string_view symbol, std::chrono::system_clock::time_point utc);

// RGBA rows of a bottom-up GL texture made top-down.
void flip_rows(shell::Image& image);
// The texture's level 0 as RGBA, rows top-down. Needs a current GL context.
std::expected<shell::Image, std::string> read_texture_rgba(std::uint32_t texture, std::uint32_t width,
                                                           std::uint32_t height);
// The same at the texture's own size.
std::expected<shell::Image, std::string> read_texture_rgba(std::uint32_t texture);
// Writes `image` as a PNG; "dimensions don't match pixel count" when the buffer is not
// width x height x 4 bytes.
std::expected<void, std::string> write_png(const std::filesystem::path& path, const shell::Image& image);

// Where to save: a save dialog (title, filter, proposed name) giving a path or nothing when
// cancelled. The default runs zenity when present, else proposes the downloads folder.
using SaveDialog = std::function<std::optional<std::filesystem::path>(std::string_view proposed_name)>;
SaveDialog default_save_dialog();
// The same with a title and one filter (name, extension without the dot).
SaveDialog save_dialog(std::string title, std::string filter_name, std::string extension);

// Which file to open (an empty title keeps the dialog's own; one filter); none when cancelled
// or when no dialog program is there.
using OpenDialog = std::function<std::optional<std::filesystem::path>()>;
OpenDialog open_dialog(std::string title, std::string filter_name, std::string extension);

// Asks for a path and writes the image there; logs under korvane_app::screenshot::native.
// Returns the path written.
std::optional<std::filesystem::path> save_chart_screenshot(const shell::Image& image, std::string_view symbol,
                                                           const SaveDialog& dialog);

}  // namespace korvane::ui
