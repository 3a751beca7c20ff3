#!/usr/bin/env bash
# Runs every fuzz target over its seed corpus (fuzz/corpus/<name>/) and saved crashers
# (fuzz/crashers/<name>/), each input once, then a short bounded mutation run.
set -euo pipefail
build=${1:-build/fuzz}
here=$(cd "$(dirname "$0")" && pwd)
status=0
for bin in "$build"/fuzz_*; do
  [ -x "$bin" ] || continue
  name=$(basename "$bin"); name=${name#fuzz_}
  inputs=()
  for d in "$here/corpus/$name" "$here/crashers/$name"; do
    [ -d "$d" ] && while IFS= read -r -d '' f; do inputs+=("$f"); done < <(find "$d" -type f -print0)
  done
  echo "== $name: ${#inputs[@]} saved inputs"
  if [ ${#inputs[@]} -gt 0 ]; then
    "$bin" -runs=1 "${inputs[@]}" >/dev/null 2>"$build/$name.log" || { cat "$build/$name.log"; status=1; continue; }
  fi
  work=$(mktemp -d)
  [ -d "$here/corpus/$name" ] && cp -r "$here/corpus/$name/." "$work/" 2>/dev/null || true
  "$bin" -max_total_time=20 -rss_limit_mb=2048 -timeout=10 "$work" >/dev/null 2>"$build/$name.log" \
    || { tail -n 40 "$build/$name.log"; status=1; }
  rm -rf "$work"
done
exit $status
