/*
 * Rethrows the stored exception so that the catch clauses can sort it by type; an empty pointer or
 * a thrown null char pointer falls through to the fixed text.
 */
#include "korvane-core/kit/panic_text.h"

namespace korvane::kit {

std::string panic_payload_text(std::exception_ptr payload) {
  try {
    if (payload) std::rethrow_exception(payload);
  } catch (const std::exception& e) {
    return e.what();
  } catch (const std::string& s) {
    return s;
  } catch (const char* s) {
    if (s) return s;
  } catch (...) {
  }
  return "<non-string panic payload>";
}

}  // namespace korvane::kit
