#!/usr/bin/env bash
# Gives each role one file name: moves the files of the table below (when the old path is still
# there) and rewrites every mention of an old path in the tracked files: includes, CMake, bench
# target names, comments. Safe to run again on any later state of the tree; it says what it did
# and ends with the source names that still stand in more than one folder.
set -euo pipefail
cd "$(git rev-parse --show-toplevel)"
self="scripts/rename-duplicates.sh"

# old path -> new path, from the repository root.
renames=(
  korvane-app/app/account.h korvane-app/app/account_state.h
  korvane-app/app/requests.h korvane-app/app/frame_requests.h
  korvane-app/app/market_data/footprint.h korvane-app/app/market_data/footprint_downloads.h
  korvane-app/app/market_data/footprint.cpp korvane-app/app/market_data/footprint_downloads.cpp
  korvane-app/app/steps/order_requests.cpp korvane-app/app/steps/order_requests_step.cpp
  korvane-app/chart/chart_state.h korvane-app/chart/chart_view_state.h
  korvane-app/chart/chart_state.cpp korvane-app/chart/chart_view_state.cpp
  korvane-app/chart/overlays/volume_profile.h korvane-app/chart/overlays/volume_profile_overlay.h
  korvane-app/chart/overlays/volume_profile.cpp korvane-app/chart/overlays/volume_profile_overlay.cpp
  korvane-app/chart/toolbar/symbol_search.h korvane-app/chart/toolbar/symbol_search_popup.h
  korvane-app/chart/toolbar/symbol_search.cpp korvane-app/chart/toolbar/symbol_search_popup.cpp
  korvane-app/linking/symbol_picker.h korvane-app/linking/panel_symbol_picker.h
  korvane-app/linking/symbol_picker.cpp korvane-app/linking/panel_symbol_picker.cpp
  korvane-app/tests/linking/symbol_picker_test.cpp korvane-app/tests/linking/panel_symbol_picker_test.cpp
  korvane-app/ui/widgets/settings_modal.h korvane-app/ui/widgets/settings_modal_rows.h
  korvane-app/ui/widgets/settings_modal.cpp korvane-app/ui/widgets/settings_modal_rows.cpp
  korvane-app/workspaces/panel_header.h korvane-app/workspaces/dock_panel_chrome.h
  korvane-app/workspaces/panel_header.cpp korvane-app/workspaces/dock_panel_chrome.cpp
  korvane-app/tests/workspaces/panel_header_test.cpp korvane-app/tests/workspaces/dock_panel_chrome_test.cpp
  korvane-core/feed/twelvedata/profile.h korvane-core/feed/twelvedata/company_profile.h
  korvane-core/feed/twelvedata/profile.cpp korvane-core/feed/twelvedata/company_profile.cpp
  korvane-core/feed/twelvedata/requests.h korvane-core/feed/twelvedata/price_requests.h
  korvane-core/feed/twelvedata/requests.cpp korvane-core/feed/twelvedata/price_requests.cpp
  korvane-core/feed/twelvedata/runtime.h korvane-core/feed/twelvedata/vendor_runtime.h
  korvane-core/feed/twelvedata/runtime.cpp korvane-core/feed/twelvedata/vendor_runtime.cpp
  korvane-script/builtins/moving_averages.h korvane-script/builtins/average_builtins.h
  korvane-script/builtins/moving_averages.cpp korvane-script/builtins/average_builtins.cpp
  korvane-script/builtins/volatility.h korvane-script/builtins/volatility_builtins.h
  korvane-script/builtins/volatility.cpp korvane-script/builtins/volatility_builtins.cpp
  # Benchmarks are named <area>_<subject> (the dock rule in bench/CMakeLists.txt keys on "dock_");
  # a benchmark's peers carry its name.
  bench/binance_stream.cpp bench/feed_binance_stream.cpp
  bench/peers/binance_stream_simdjson.cpp bench/peers/feed_binance_stream_simdjson.cpp
  bench/peers/binance_stream_frames.h bench/peers/feed_binance_stream_frames.h
  bench/dock_area.cpp bench/dock_area_frame.cpp
)

re_escape() { printf '%s' "$1" | sed 's/[][\.*^$()+?{}|]/\\&/g'; }

# Rewrites `from` to `to` in the given files where `from` stands as a whole path: not glued to
# a longer name on either side (a "/" before it is allowed only when `slash_ok` is set).
changed_files=()
rewrite() {
  local from="$1" to="$2" slash_ok="$3"
  shift 3
  [ $# -gt 0 ] || return 0
  local left='(^|[^A-Za-z0-9_./-]|\}/)'
  [ "$slash_ok" = 1 ] && left='(^|[^A-Za-z0-9_.-])'
  local pat
  pat="${left}$(re_escape "$from")(\$|[^A-Za-z0-9_])"
  local f hits=()
  for f in "$@"; do
    [ "$f" = "$self" ] && continue
    [ -f "$f" ] || continue
    if grep -qE "$pat" "$f"; then
      # Twice: a match consumes the character after it, so "a.h a.h" needs a second pass.
      sed -i -E "s#${pat}#\\1${to}\\2#g; s#${pat}#\\1${to}\\2#g" "$f"
      hits+=("$f")
    fi
  done
  if [ ${#hits[@]} -gt 0 ]; then
    echo "  \"$from\" -> \"$to\" in ${#hits[@]} file(s): ${hits[*]}"
    changed_files+=("${hits[@]}")
  fi
}

tracked_with() { git grep -lF -e "$1" -- . ":!$self" 2>/dev/null || true; }

for ((i = 0; i < ${#renames[@]}; i += 2)); do
  old="${renames[i]}" new="${renames[i + 1]}"
  old_tracked=0
  git ls-files --error-unmatch -- "$old" >/dev/null 2>&1 && old_tracked=1
  if [ "$old_tracked" = 1 ] && [ -e "$new" ]; then
    echo "left alone: both $old and $new exist" >&2
    continue
  elif [ "$old_tracked" = 1 ]; then
    mkdir -p "$(dirname "$new")"
    git mv -- "$old" "$new"
    echo "moved $old -> $new"
    case "$new" in *.cpp | *.h) changed_files+=("$new") ;; esac
  elif [ -e "$new" ]; then
    echo "already moved: $new"
  else
    echo "not in this tree: $old (nothing to move)"
  fi

  # The path from the root, as includes and most mentions spell it.
  mapfile -t files < <(tracked_with "$old")
  rewrite "$old" "$new" 1 "${files[@]}"

  # Paths that a CMake file spells relative to its own folder (${CMAKE_CURRENT_SOURCE_DIR}/...).
  while IFS= read -r cm; do
    dir="$(dirname "$cm")"
    [ "$dir" = . ] && continue
    case "$old" in "$dir"/*) rewrite "${old#"$dir"/}" "${new#"$dir"/}" 0 "$cm" ;; esac
  done < <(git ls-files -- 'CMakeLists.txt' '*/CMakeLists.txt' '*.cmake')

  # The benchmarks include from their own folder, and each file is a target bench_<name>.
  case "$old" in
    bench/*)
      mapfile -t files < <(git ls-files -- bench)
      rewrite "${old#bench/}" "${new#bench/}" 0 "${files[@]}"
      ;;
  esac
  case "$old" in
    bench/*/*) ;;
    bench/*.cpp)
      from="bench_$(basename "$old" .cpp)" to="bench_$(basename "$new" .cpp)"
      mapfile -t files < <(tracked_with "$from")
      rewrite "$from" "$to" 1 "${files[@]}"
      ;;
  esac
done

# Includes are sorted within their block: a renamed one may now belong elsewhere.
mapfile -t cxx < <(printf '%s\n' "${changed_files[@]}" | grep -E '\.(cpp|h)$' | sort -u || true)
if [ ${#cxx[@]} -gt 0 ]; then
  if command -v clang-format-14 >/dev/null 2>&1; then
    existing=()
    for f in "${cxx[@]}"; do [ -f "$f" ] && existing+=("$f"); done
    [ ${#existing[@]} -gt 0 ] && clang-format-14 -i --style=file "${existing[@]}"
    echo "formatted ${#existing[@]} changed C++ file(s)"
  else
    echo "clang-format-14 not found: format the changed files before committing" >&2
  fi
fi

# Old paths still spelled some other way (by folder and name, e.g. in prose) are for a person
# to judge.
for ((i = 0; i < ${#renames[@]}; i += 2)); do
  old="${renames[i]}"
  short="$(basename "$(dirname "$old")")/$(basename "$old")"
  git grep -nF -e "$short" -- . ":!$self" 2>/dev/null | sed "s|^|  still mentions $short: |" || true
done

# main.cpp stays the entry of each program (the terminal and the doubles).
echo "source names still in more than one folder:"
git ls-files '*.cpp' '*.h' | grep -v /tests/ | xargs -n1 basename | sort | uniq -d |
  sed 's/^main\.cpp$/main.cpp (the entry of each program: kept)/; s/^/  /'
