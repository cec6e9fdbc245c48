#pragma once
// libcurl, opened on first use (see kit/shared_library.h): the functions the HTTP client and the
// crash-report client call.
#include <curl/curl.h>

#include <expected>
#include <string>

namespace korvane::net {

struct CurlLibrary {
  decltype(&::curl_global_init) global_init = nullptr;  // done once, by the loader
  decltype(&::curl_easy_init) easy_init = nullptr;
  decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&::curl_easy_setopt) easy_setopt = nullptr;
  decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&::curl_easy_strerror) easy_strerror = nullptr;
  decltype(&::curl_multi_init) multi_init = nullptr;
  decltype(&::curl_multi_cleanup) multi_cleanup = nullptr;
  decltype(&::curl_multi_setopt) multi_setopt = nullptr;
  decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
  decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
  decltype(&::curl_multi_perform) multi_perform = nullptr;
  decltype(&::curl_multi_poll) multi_poll = nullptr;
  decltype(&::curl_multi_wakeup) multi_wakeup = nullptr;
  decltype(&::curl_multi_info_read) multi_info_read = nullptr;
  decltype(&::curl_slist_append) slist_append = nullptr;
  decltype(&::curl_slist_free_all) slist_free_all = nullptr;
};

// Loaded and globally initialised once, on whichever thread asks first (the others wait). The
// same answer every time: the library, or why it cannot be used.
std::expected<const CurlLibrary*, std::string> curl_library();

}  // namespace korvane::net
