/*
 * Fills a table of libcurl function pointers at run time and shares it with the whole process: the
 * first call opens the library, binds the names and runs libcurl's global setup, and later calls
 * reuse that outcome, success or failure.
 */
#include "korvane-core/net/curl_library.h"

#include "korvane-core/kit/shared_library.h"

namespace korvane::net {

namespace {

std::expected<CurlLibrary, std::string> load() {
  auto curl = kit::open_library_functions<CurlLibrary>({"libcurl.so.4"}, [](kit::SharedLibrary& lib, CurlLibrary& c) {
    // Each string must name the function its member is typed for, since the compiler cannot check
    // the pair; a member left out here stays null.
    lib.bind(c.easy_init, "curl_easy_init");
    lib.bind(c.easy_cleanup, "curl_easy_cleanup");
    lib.bind(c.easy_setopt, "curl_easy_setopt");
    lib.bind(c.easy_getinfo, "curl_easy_getinfo");
    lib.bind(c.easy_strerror, "curl_easy_strerror");
    lib.bind(c.multi_init, "curl_multi_init");
    lib.bind(c.multi_cleanup, "curl_multi_cleanup");
    lib.bind(c.multi_setopt, "curl_multi_setopt");
    lib.bind(c.multi_add_handle, "curl_multi_add_handle");
    lib.bind(c.multi_remove_handle, "curl_multi_remove_handle");
    lib.bind(c.multi_perform, "curl_multi_perform");
    lib.bind(c.multi_poll, "curl_multi_poll");
    lib.bind(c.multi_wakeup, "curl_multi_wakeup");
    lib.bind(c.multi_info_read, "curl_multi_info_read");
    lib.bind(c.slist_append, "curl_slist_append");
    lib.bind(c.slist_free_all, "curl_slist_free_all");
    lib.bind(c.global_init, "curl_global_init");
  });
  if (!curl) return curl;
  // Runs before the table is handed out, so no caller can create a handle ahead of global setup. A
  // code of 2 gives "libcurl did not initialise (error 2)".
  if (const CURLcode code = curl->global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK)
    return std::unexpected("libcurl did not initialise (error " + std::to_string(static_cast<int>(code)) + ")");
  return curl;
}

}  // namespace

std::expected<const CurlLibrary*, std::string> curl_library() {
  static const std::expected<CurlLibrary, std::string> loaded = load();
  if (!loaded) return std::unexpected(loaded.error());
  // Points into the static above, so callers may keep the pointer but must not free it.
  return &*loaded;
}

}  // namespace korvane::net
