/*
 * Checks that an address is a plain http or https link, then starts xdg-open with it and leaves a
 * detached thread to collect the child.
 */
#include "korvane-app/platform/web_link.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace korvane::platform {

namespace {

// Only `s` is lowered, so `prefix` must be given in lower case.
bool starts_with_ci(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool is_openable_web_link(std::string_view url) {
  std::string_view rest;
  if (starts_with_ci(url, "https://"))
    rest = url.substr(8);
  else if (starts_with_ci(url, "http://"))
    rest = url.substr(7);
  else
    return false;
  if (rest.empty() || rest.front() == '/') return false;
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7F) return false;
  return true;
}

std::expected<void, std::string> open_web_link(std::string_view url) {
  if (!is_openable_web_link(url)) return std::unexpected(std::string("not an http or https address"));
  std::string arg(url);
  char opener[] = "xdg-open";
  char* argv[] = {opener, arg.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, opener, nullptr, nullptr, argv, environ);
  // posix_spawnp returns the error number itself and need not set errno.
  if (rc != 0) return std::unexpected(std::string(std::strerror(rc)));
  // Reaped off the GUI thread so no zombie is left behind.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  // Success means the opener was started; its exit status is not looked at.
  return {};
}

}  // namespace korvane::platform
