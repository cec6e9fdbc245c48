/*
 * Keeps each thread's name in thread-local storage and passes a shortened copy to the OS.
 */
#include "korvane-app/platform/thread_name.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace korvane::platform {
namespace {
// A fixed buffer, not std::string: the name is read from fatal-signal handlers.
struct NameSlot {
  char text[128] = {};
  bool set = false;
};
thread_local NameSlot tls_name;
}  // namespace

void set_current_thread_name(std::string_view name) {
  // Longer names are cut to 127 bytes, leaving room for the zero.
  std::size_t n = std::min(name.size(), sizeof(tls_name.text) - 1);
  std::copy_n(name.data(), n, tls_name.text);
  tls_name.text[n] = '\0';
  tls_name.set = true;
  char os_name[16] = {};
  std::copy_n(name.data(), std::min<std::size_t>(name.size(), 15), os_name);
  ::pthread_setname_np(::pthread_self(), os_name);
}

// On Linux the main thread's id equals the process id.
bool is_main_thread() { return ::syscall(SYS_gettid) == ::getpid(); }

std::string current_thread_name() {
  if (tls_name.set) return tls_name.text;
  return is_main_thread() ? "main" : "<unnamed>";
}

}  // namespace korvane::platform
