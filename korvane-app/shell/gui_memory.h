#pragma once
// The GUI toolkit's memory of a context (window places and sizes, table columns) kept in a file
// by the kit's reads and writes, never by the toolkit's own: the kit refuses a FIFO or a device
// under the name before any open and replaces the file whole.

#include <filesystem>

namespace korvane::shell {

// Reads the current context's memory from `path`. A missing file, or anything there that is not
// a regular file of a sane size, leaves the context starting afresh; what is there is set aside
// ("<name>.oversized-<unix ms>", "<name>.not-a-file-<unix ms>") and the next save puts a file in
// its place.
void load_gui_memory(const std::filesystem::path& path);

// Writes the current context's memory to `path` whole; false when the write failed or the text
// is larger than a read takes (the file is then left as it was).
bool save_gui_memory(const std::filesystem::path& path);

// Saves when the toolkit asks to, as often as it would save its own file (its saving rate after
// a change). Called once a frame, after the frame has begun.
void save_gui_memory_when_wanted(const std::filesystem::path& path);

}  // namespace korvane::shell
