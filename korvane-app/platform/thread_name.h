#pragma once
// Names of our own threads, as fatal-error reports show them. The OS thread name is also
// set (cut to what the kernel keeps) so debuggers and `top` agree.
#include <string>
#include <string_view>

namespace korvane::platform {

void set_current_thread_name(std::string_view name);
// The name given with set_current_thread_name; else "main" on the process's main thread
// and "<unnamed>" on any other.
std::string current_thread_name();
bool is_main_thread();

}  // namespace korvane::platform
