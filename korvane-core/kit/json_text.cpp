/*
 * Appends JSON pieces and whole objects to the end of a caller's string, without building a value
 * tree. An object's members come as a list of keys and writer functions, which is first sorted
 * into an order of indices and then written in that order. MemberKeyOrder keeps that order and the
 * finished key texts between writes, and falls back to sorting afresh when a list's keys differ.
 */
#include "korvane-core/kit/json_text.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "korvane-core/kit/json_key_order.h"

namespace korvane::kit {

// A line break and the indent of the deepest levels the files hold, appended in one piece.
constexpr std::string_view kIndent =
    "\n                                                                "
    "                                                                ";

void append_json_indent(std::string& out, int level) {
  // Level 3 gives n = 7, the break and six spaces; a negative level would wrap to a huge count.
  const size_t n = static_cast<size_t>(level) * 2 + 1;
  if (n <= kIndent.size()) {
    out.append(kIndent.data(), n);
    return;
  }
  out += '\n';
  out.append(n - 1, ' ');
}

void append_json_text(std::string& out, std::string_view s) {
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || c == '"' || c == '\\') {
      append_json_string(out, s);
      return;
    }
  }
  // s must not view out's own bytes, since this resize may move them before the copy.
  const size_t at = out.size();
  out.resize(at + s.size() + 2);
  char* p = out.data() + at;
  *p = '"';
  std::memcpy(p + 1, s.data(), s.size());
  p[s.size() + 1] = '"';
}

void append_json_uuid(std::string& out, const Uuid& id) {
  char s[Uuid::kTextSize + 2];
  s[0] = '"';
  id.to_chars(s + 1);
  s[Uuid::kTextSize + 1] = '"';
  out.append(s, sizeof s);
}

std::vector<uint8_t> member_key_order(std::span<const MemberText> members) {
  // Indices are single bytes, so a list may hold at most 256 members.
  std::vector<uint8_t> order(members.size());
  std::iota(order.begin(), order.end(), uint8_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](uint8_t a, uint8_t b) { return json_key_less(members[a].key, members[b].key); });
  // A repeated key keeps the value set last, as the tree's set does.
  std::vector<uint8_t> out;
  // Equal keys stay in list order, so the last of each run was set last: keys b, a, b sort to 1,
  // 0, 2 and leave 1, 2.
  for (size_t i = 0; i < order.size(); ++i)
    if (i + 1 == order.size() || !json_key_equal(members[order[i]].key, members[order[i + 1]].key))
      out.push_back(order[i]);
  return out;
}

MemberKeyOrder::MemberKeyOrder(std::span<const MemberText> members) : order_(member_key_order(members)) {
  keys_.reserve(members.size());
  key_texts_.reserve(members.size());
  for (const MemberText& m : members) {
    // Only a view is kept, so the key's bytes must outlive this object.
    keys_.push_back(m.key);
    std::string& text = key_texts_.emplace_back();
    append_json_string(text, m.key);
    text += ": ";
  }
}

bool MemberKeyOrder::same_keys(std::span<const MemberText> members) const {
  if (members.size() != keys_.size()) return false;
  for (size_t i = 0; i < members.size(); ++i) {
    const std::string_view a = members[i].key, b = keys_[i];
    // The keys are the list's own texts: most often the very same bytes.
    if (a.size() != b.size() || (a.data() != b.data() && !json_key_equal(a, b))) return false;
  }
  return true;
}

bool MemberKeyOrder::write(std::string& out, int level, std::span<const MemberText> members) const {
  if (!same_keys(members)) return write_members_text(out, level, members, member_key_order(members));
  out += '{';
  for (size_t k = 0; k < order_.size(); ++k) {
    const uint8_t i = order_[k];
    if (k) out += ',';
    append_json_indent(out, level + 1);
    out += key_texts_[i];
    // On failure out keeps the part already written, with its brace still open.
    if (!members[i].write(out, members[i].member, level + 1)) return false;
  }
  if (!order_.empty()) append_json_indent(out, level);
  out += '}';
  return true;
}

bool write_members_text(std::string& out, int level, std::span<const MemberText> members,
                        std::span<const uint8_t> order) {
  JsonTextContainer obj(out, level, '{');
  for (uint8_t i : order) {
    const MemberText& m = members[i];
    if (!m.write(obj.key(m.key), m.member, level + 1)) return false;
  }
  obj.close('}');
  return true;
}

}  // namespace korvane::kit
