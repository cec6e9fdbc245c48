#pragma once
// The tables, columns and procedures of the backend's schema (backend/schema.sql and
// backend/scripts_schema.sql, built into the double), so the double refuses what the real
// service would not find.
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::testing {

// A check that a text column holds at most `max_bytes` bytes.
struct ByteBound {
  std::string column, constraint;
  std::size_t max_bytes = 0;
};

struct BackendSchemaNames {
  std::map<std::string, std::set<std::string>> tables;  // table -> its columns
  std::set<std::string> functions;
  std::map<std::string, std::vector<ByteBound>> byte_bounds;  // table -> its bounded columns
};

// Reads the names out of schema SQL as backend/ writes it: "create table [if not exists]
// public.t (...)" (also made in a loop over "array['a', 'b']" with "public.%I"), "alter table
// public.t add|drop column", "create [or replace] function public.f(", and the byte bounds
// "alter table public.t add constraint c check (octet_length(col) <= n)" (in a loop, the
// constraint named "t || '_suffix'") and "public.bound_text_column('t', 'col', n)" (the
// constraint "t_col_size"; in a loop, the table the loop variable).
BackendSchemaNames read_backend_schema(std::string_view sql);

// backend/*.sql of this build, read once.
const BackendSchemaNames& backend_schema();

}  // namespace korvane::testing
