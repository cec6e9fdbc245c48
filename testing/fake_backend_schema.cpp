/*
 * Lower-cases schema SQL, strips its line comments and scans it with regular expressions for
 * tables with their columns, function names and byte bounds. read_backend_schema handles creates,
 * adds and drops in text order, so a later drop column undoes an earlier add, and then makes two
 * more passes for the bounds. Statements inside a loop carry a placeholder or variable for the
 * table, which loop_names resolves from the nearest array before them. backend_schema runs the two
 * linked-in SQL texts through this once and keeps the result.
 */
#include "testing/fake_backend_schema.h"

#include <cctype>
#include <regex>
#include <vector>

extern "C" const unsigned char korvane_backend_schema_sql[];
extern "C" const unsigned long long korvane_backend_schema_sql_size;
extern "C" const unsigned char korvane_backend_scripts_schema_sql[];
extern "C" const unsigned long long korvane_backend_scripts_schema_sql_size;

namespace korvane::testing {

namespace {

// The patterns below match only a-z, and "%I" reaches them as "%i", so everything is lower-cased
// here. A comment becomes one newline, which keeps the words on both sides apart.
std::string without_comments(std::string_view sql) {
  std::string out;
  out.reserve(sql.size());
  for (std::size_t i = 0; i < sql.size(); ++i) {
    if (sql[i] == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      while (i < sql.size() && sql[i] != '\n') ++i;
      out += '\n';
      continue;
    }
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(sql[i])));
  }
  return out;
}

std::string unquote(std::string s) {
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
  return s;
}

// The names of "array['a', 'b']" of the last loop opened before `at`.
std::vector<std::string> loop_names(const std::string& sql, std::size_t at) {
  // Searching backwards from the statement picks the closest preceding array when the text has
  // several loops. With no array the list is empty and the caller records nothing.
  const std::size_t open = sql.rfind("array[", at);
  std::vector<std::string> names;
  if (open == std::string::npos) return names;
  const std::size_t close = sql.find(']', open);
  static const std::regex quoted("'([a-z0-9_]+)'");
  const std::string list = sql.substr(open, close - open);
  for (std::sregex_iterator it(list.begin(), list.end(), quoted), end; it != end; ++it) names.push_back((*it)[1]);
  return names;
}

// The column names of a table body "(a type, b type, primary key (a), ...)".
std::vector<std::string> body_columns(const std::string& sql, std::size_t open) {
  std::vector<std::string> cols;
  // Counts only parentheses nested inside the body, so the comma in "numeric(10, 2)" does not end
  // a column.
  int depth = 0;
  std::string item;
  auto flush = [&] {
    std::size_t b = item.find_first_not_of(" \t\r\n");
    if (b != std::string::npos) {
      std::size_t e = item.find_first_of(" \t\r\n", b);
      const std::string first = unquote(item.substr(b, e - b));
      // An entry starting with one of these words is a table constraint: "a int, primary key (a)"
      // yields just "a".
      static const std::set<std::string> constraints = {"primary",    "unique",  "check",
                                                        "constraint", "foreign", "exclude"};
      if (!constraints.contains(first)) cols.push_back(first);
    }
    item.clear();
  };
  for (std::size_t i = open + 1; i < sql.size(); ++i) {
    const char c = sql[i];
    if (c == '(') ++depth;
    if (c == ')') {
      if (depth == 0) break;
      --depth;
    }
    if (c == ',' && depth == 0) {
      flush();
      continue;
    }
    item += c;
  }
  flush();
  return cols;
}

}  // namespace

BackendSchemaNames read_backend_schema(std::string_view text) {
  const std::string sql = without_comments(text);
  BackendSchemaNames out;
  // A single alternation keeps the statements in text order. Group 1 is a created table, 2 to 4 an
  // altered table with its action and column, 5 a function.
  static const std::regex statement(
      R"(create\s+table\s+(?:if\s+not\s+exists\s+)?public\.("?[a-z0-9_%]+"?)\s*\()"
      R"(|alter\s+table\s+(?:if\s+exists\s+)?public\.([a-z0-9_]+)\s+(add|drop)\s+column\s+(?:if\s+(?:not\s+)?exists\s+)?([a-z0-9_]+))"
      R"(|create\s+(?:or\s+replace\s+)?function\s+public\.([a-z0-9_]+)\s*\()");
  for (std::sregex_iterator it(sql.begin(), sql.end(), statement), end; it != end; ++it) {
    const std::smatch& m = *it;
    const auto at = static_cast<std::size_t>(m.position(0));
    if (m[1].matched) {
      const std::string name = unquote(m[1]);
      // The create table alternative ends with the opening parenthesis, so the last matched
      // character is where the body starts.
      const auto cols = body_columns(sql, at + static_cast<std::size_t>(m.length(0)) - 1);
      const std::vector<std::string> names = name == "%i" ? loop_names(sql, at) : std::vector<std::string>{name};
      for (const auto& t : names) out.tables[t].insert(cols.begin(), cols.end());
    } else if (m[2].matched) {
      auto& cols = out.tables[m[2]];
      if (m[3] == "add")
        cols.insert(m[4]);
      else
        cols.erase(m[4]);
    } else if (m[5].matched) {
      out.functions.insert(m[5]);
    }
  }
  static const std::regex bound(
      R"(alter\s+table\s+public\.(%i|[a-z0-9_]+)\s+add\s+constraint\s+(%i|[a-z0-9_]+)\s+check\s*\(\s*)"
      R"(octet_length\s*\(\s*([a-z0-9_]+)\s*\)\s*<=\s*([0-9]+)\s*\))");
  static const std::regex suffix(R"(^[^;]*?\|\|\s*'([a-z0-9_]+)')");
  for (std::sregex_iterator it(sql.begin(), sql.end(), bound), end; it != end; ++it) {
    const std::smatch& m = *it;
    const auto at = static_cast<std::size_t>(m.position(0));
    const std::vector<std::string> tables = m[1] == "%i" ? loop_names(sql, at) : std::vector<std::string>{m[1]};
    std::string constraint_suffix;
    if (m[2] == "%i") {
      std::smatch s;
      // The suffix stands behind the matched check, so a short stretch after it is searched, no
      // further than the first semicolon. For table "a" and "t || '_len'" the constraint is
      // "a_len"; when no suffix is found it is the table name alone.
      const std::string rest = sql.substr(at + static_cast<std::size_t>(m.length(0)), 200);
      if (std::regex_search(rest, s, suffix)) constraint_suffix = s[1];
    }
    for (const auto& t : tables)
      out.byte_bounds[t].push_back(
          {m[3], m[2] == "%i" ? t + constraint_suffix : std::string(m[2]), std::stoul(std::string(m[4]))});
  }
  // "public.bound_text_column('t', 'c', n)", or in a loop "(t, 'c', n)": the check "t_c_size".
  static const std::regex bound_call(
      R"(public\.bound_text_column\s*\(\s*('[a-z0-9_]+'|[a-z_]+)\s*,\s*'([a-z0-9_]+)'\s*,\s*([0-9]+)\s*\))");
  for (std::sregex_iterator it(sql.begin(), sql.end(), bound_call), end; it != end; ++it) {
    const std::smatch& m = *it;
    const std::string first = m[1];
    // A quoted first argument is a literal table name; a bare word is the loop variable.
    const std::vector<std::string> tables = first.front() == '\''
                                                ? std::vector<std::string>{first.substr(1, first.size() - 2)}
                                                : loop_names(sql, static_cast<std::size_t>(m.position(0)));
    for (const auto& t : tables)
      out.byte_bounds[t].push_back({m[2], t + "_" + std::string(m[2]) + "_size", std::stoul(std::string(m[3]))});
  }
  return out;
}

const BackendSchemaNames& backend_schema() {
  static const BackendSchemaNames names = [] {
    std::string sql(reinterpret_cast<const char*>(korvane_backend_schema_sql), korvane_backend_schema_sql_size);
    // Without this newline a line comment ending the first text would swallow the first line of
    // the second.
    sql += '\n';
    sql.append(reinterpret_cast<const char*>(korvane_backend_scripts_schema_sql),
               korvane_backend_scripts_schema_sql_size);
    return read_backend_schema(sql);
  }();
  return names;
}

}  // namespace korvane::testing
