/*
 * Turns a GL texture into a PNG file at a path that a dialog supplies. read_texture_rgba returns
 * the pixels with the top row first; save_chart_screenshot then proposes a name, asks the
 * SaveDialog for a path and hands both image and path to write_png. The dialogs run zenity as a
 * child process and block the calling thread until it closes; without it, saving falls back to the
 * downloads folder and opening gives nothing. Only the read-back needs a current GL context.
 */
#include "korvane-app/ui/screenshot.h"

#include <cstring>

#include <epoxy/gl.h>
#include <fmt/chrono.h>
#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <spdlog/spdlog.h>
#include "korvane-app/platform/known_folders.h"

#include "korvane-core/kit/atomic_file.h"
#include "korvane-core/kit/log.h"

// POSIX leaves this declaration to the program. It is passed on so that zenity inherits the
// environment, DISPLAY included.
extern char** environ;

namespace korvane::ui {

namespace {
constexpr std::string_view kScreenshotLog = "korvane_app::screenshot::native";

bool executable_on_path(const char* name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string_view rest(path);
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    // For "/usr/bin:/bin" the colon is at 8, so the first candidate lies in "/usr/bin" and 9
    // characters are then dropped. Without a colon, substr takes all that is left.
    const std::filesystem::path candidate = std::filesystem::path(rest.substr(0, colon)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    // Needed to end the loop: npos + 1 wraps to 0, so the last entry would never be removed.
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return false;
}

// zenity with an argument vector (no shell); its standard output is the chosen path.
std::optional<std::filesystem::path> zenity_file_selection(bool save, std::string_view proposed, std::string_view title,
                                                           std::string_view filter) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child, standard output becomes the pipe's write end, and the read end, which only the
  // parent uses, is closed.
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  std::vector<std::string> args = {"zenity", "--file-selection"};
  if (save) {
    args.push_back("--save");
    args.push_back("--confirm-overwrite");
  }
  if (!title.empty()) args.push_back("--title=" + std::string(title));
  args.push_back("--file-filter=" + std::string(filter));
  if (!proposed.empty()) args.push_back("--filename=" + std::string(proposed));
  // These pointers lead into the strings of args, which must therefore stay unchanged until the
  // spawn. The closing null marks the end of the vector.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "zenity", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  // The parent's write end had to be closed first: read reports the end only when no writer is
  // left, so the loop below would otherwise wait forever.
  std::string out;
  if (spawned == 0) {
    char buf[512];
    ssize_t n = 0;
    while ((n = ::read(pipe_fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  if (spawned != 0) return std::nullopt;
  // Waiting comes after the pipe is drained, since a child blocked on a full pipe would never
  // exit. It also reaps the child, so no zombie stays behind.
  int status = 0;
  ::waitpid(pid, &status, 0);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  // Zenity exits with a nonzero status when the user cancels; that, a death by signal and an empty
  // answer all count as no choice.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || out.empty()) return std::nullopt;
  return std::filesystem::path(out);
}
}  // namespace

bool screenshot_requested(std::span<const shell::KeyEvent> events) {
  for (const auto& e : events)
    if (e.pressed && e.key == shell::Key::S && e.mods.ctrl && e.mods.shift) return true;
  return false;
}

std::string screenshot_file_name(std::string_view symbol, std::chrono::system_clock::time_point utc) {
  // Every byte outside the plain set becomes an underscore, so "BTC/USD" gives "BTC_USD" and no
  // subfolder. A character of two UTF-8 bytes gives two underscores.
  std::string safe;
  for (char c : symbol) {
    const bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    safe += ok ? c : '_';
  }
  // A name made only of dots would climb out of the folder.
  if (!safe.empty() && safe.find_first_not_of('.') == std::string::npos) safe.assign(safe.size(), '_');
  // Cut to whole seconds because fmt would otherwise print the clock's fraction after the seconds.
  const std::string time = fmt::format("{:%Y%m%d-%H%M%S}", std::chrono::floor<std::chrono::seconds>(utc));
  if (safe.empty()) return fmt::format("korvane-chart-{}.png", time);
  return fmt::format("korvane-chart-{}-{}.png", safe, time);
}

void flip_rows(shell::Image& image) {
  const std::size_t row = static_cast<std::size_t>(image.width) * 4;
  // A buffer that does not fit the dimensions is left as it is, as the row pointers below would
  // run past its end.
  if (row == 0 || image.rgba.size() != row * image.height) return;
  std::vector<std::uint8_t> tmp(row);
  // Swaps from the outside in: with 5 rows, 0 goes with 4 and 1 with 3, while row 2 stays.
  for (std::uint32_t y = 0; y < image.height / 2; ++y) {
    std::uint8_t* a = image.rgba.data() + y * row;
    std::uint8_t* b = image.rgba.data() + (image.height - 1 - y) * row;
    std::memcpy(tmp.data(), a, row);
    std::memcpy(a, b, row);
    std::memcpy(b, tmp.data(), row);
  }
}

std::expected<shell::Image, std::string> read_texture_rgba(std::uint32_t texture, std::uint32_t width,
                                                           std::uint32_t height) {
  if (texture == 0 || width == 0 || height == 0) return std::unexpected("no chart texture to read");
  shell::Image image;
  image.width = width;
  image.height = height;
  image.rgba.resize(static_cast<std::size_t>(width) * height * 4);
  // Binding and pack alignment are global to the context. Both are put back before the error
  // check, so a failed read leaves them as found too.
  GLint previous = 0, pack = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
  glBindTexture(GL_TEXTURE_2D, texture);
  // The buffer has no gaps between rows. Under an alignment of 8, a row of 3 pixels would take 16
  // bytes instead of 12 and the read would overrun it.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
  glPixelStorei(GL_PACK_ALIGNMENT, pack);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  if (const GLenum err = glGetError(); err != GL_NO_ERROR)
    return std::unexpected(fmt::format("texture read-back failed (GL error 0x{:X})", err));
  // GL delivers the bottom row first, whereas an image file starts at the top.
  flip_rows(image);
  return image;
}

std::expected<shell::Image, std::string> read_texture_rgba(std::uint32_t texture) {
  if (texture == 0) return std::unexpected("no chart texture to read");
  // The sizes start at 0, so a query that sets nothing is caught by the check below.
  GLint previous = 0, width = 0, height = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  if (width <= 0 || height <= 0) return std::unexpected("no chart texture to read");
  return read_texture_rgba(texture, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
}

std::expected<void, std::string> write_png(const std::filesystem::path& path, const shell::Image& image) {
  const std::uint64_t expected_bytes = static_cast<std::uint64_t>(image.width) * image.height * 4;
  // Dividing back by the width reveals a product that wrapped in 64 bits; the zero test stands
  // first to keep that division valid. The last bound keeps the row stride, width times 4, within
  // an int.
  if (image.width == 0 || image.height == 0 || expected_bytes / 4 / image.width != image.height ||
      expected_bytes != image.rgba.size() || image.width > 0x7FFFFFFF / 4)
    return std::unexpected("dimensions don't match pixel count");
  if (path.extension() != ".png" && path.extension() != ".PNG")
    return std::unexpected(fmt::format("no image encoder for the extension of {}", path.string()));
  // Encoded in memory and written by the kit: never half a file, never through a link to a device.
  std::string png;
  // The encoder may deliver its output in several pieces, so each is appended to the string passed
  // as context.
  const auto append = [](void* out, void* data, int size) {
    static_cast<std::string*>(out)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
  };
  if (!stbi_write_png_to_func(append, &png, static_cast<int>(image.width), static_cast<int>(image.height), 4,
                              image.rgba.data(), static_cast<int>(image.width * 4)))
    return std::unexpected(fmt::format("could not encode {}", path.string()));
  if (auto written = kit::write_file_atomic(path, png); !written)
    return std::unexpected(fmt::format("could not write {}: {}", path.string(), written.error()));
  return {};
}

// The extension must stay one that write_png accepts.
SaveDialog default_save_dialog() { return save_dialog("Save chart screenshot", "PNG image", "png"); }

SaveDialog save_dialog(std::string title, std::string filter_name, std::string extension) {
  // Zenity expects the label, a bar and the pattern, as in "PNG image | *.png".
  const std::string filter = filter_name + " | *." + extension;
  // Title and filter are captured by value because the returned callable outlives this call. The
  // check for zenity runs anew at each use.
  return [title, filter](std::string_view proposed) -> std::optional<std::filesystem::path> {
    if (executable_on_path("zenity") && std::getenv("DISPLAY") != nullptr)
      return zenity_file_selection(true, proposed, title, filter);
    auto dir = platform::downloads_dir();
    if (!dir) return std::nullopt;
    std::error_code ec;
    std::filesystem::create_directories(*dir, ec);
    // Nobody is asked on this way; the time in the proposed name keeps shots from different
    // seconds apart.
    return *dir / std::string(proposed);
  };
}

OpenDialog open_dialog(std::string title, std::string filter_name, std::string extension) {
  const std::string filter = filter_name + " | *." + extension;
  return [title, filter]() -> std::optional<std::filesystem::path> {
    // Without a dialog program there is no file to guess: nothing is opened.
    if (!executable_on_path("zenity") || std::getenv("DISPLAY") == nullptr) return std::nullopt;
    // An empty proposal adds no filename argument, and false leaves out the save and overwrite
    // options.
    return zenity_file_selection(false, {}, title, filter);
  };
}

std::optional<std::filesystem::path> save_chart_screenshot(const shell::Image& image, std::string_view symbol,
                                                           const SaveDialog& dialog) {
  auto log = kit::logger(kScreenshotLog);
  // The name is stamped before the dialog opens, so it tells when the screenshot was asked for,
  // not when the choice was confirmed.
  const auto path = dialog(screenshot_file_name(symbol, std::chrono::system_clock::now()));
  if (!path) {
    log->info("Screenshot save dialog cancelled");
    return std::nullopt;
  }
  if (auto written = write_png(*path, image); !written) {
    log->error("Screenshot save failed: {}", written.error());
    return std::nullopt;
  }
  log->info("Screenshot saved: {}", path->string());
  // Reached only after the file was written, so a returned path always stands for a finished save.
  return path;
}

}  // namespace korvane::ui
