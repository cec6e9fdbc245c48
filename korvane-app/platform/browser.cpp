#include "korvane-app/platform/browser.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace korvane::platform {

std::expected<void, std::string> open_url_in_browser(const std::string& url) {
  if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0) return std::unexpected("not a web address");
  std::string prog = "xdg-open";
  std::string arg = url;
  char* argv[] = {prog.data(), arg.data(), nullptr};
  pid_t pid = 0;
  if (const int rc = ::posix_spawnp(&pid, prog.c_str(), nullptr, nullptr, argv, environ); rc != 0)
    return std::unexpected(std::string("xdg-open: ") + std::strerror(rc));
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(std::string("xdg-open: ") + std::strerror(errno));
  }
  // An opener ended by a signal has no exit code and is reported as -1; exit code 3 gives
  // "xdg-open exited with status 3".
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return std::unexpected("xdg-open exited with status " +
                           std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1));
  return {};
}

}  // namespace korvane::platform
