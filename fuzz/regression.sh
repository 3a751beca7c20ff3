#!/usr/bin/env bash
# Runs every fuzz target over its seed corpus (fuzz/corpus/<name>/) and saved crashers
# (fuzz/crashers/<name>/), each input once, then a short bounded mutation run. One line per
# target, then one summary line; a failing target's log follows its line.
set -euo pipefail
build=${1:-build/fuzz}
here=$(cd "$(dirname "$0")" && pwd)
targets=0 inputs_total=0 failed=()
for bin in "$build"/fuzz_*; do
  [ -x "$bin" ] || continue
  name=$(basename "$bin"); name=${name#fuzz_}
  targets=$((targets + 1))
  inputs=()
  for d in "$here/corpus/$name" "$here/crashers/$name"; do
    [ -d "$d" ] && while IFS= read -r -d '' f; do inputs+=("$f"); done < <(find "$d" -type f -print0)
  done
  inputs_total=$((inputs_total + ${#inputs[@]}))
  if [ ${#inputs[@]} -gt 0 ] && ! "$bin" -runs=1 "${inputs[@]}" >/dev/null 2>"$build/$name.log"; then
    echo "$name: FAILED on a saved input (${#inputs[@]} saved)"
    cat "$build/$name.log"
    failed+=("$name")
    continue
  fi
  work=$(mktemp -d)
  [ -d "$here/corpus/$name" ] && cp -r "$here/corpus/$name/." "$work/" 2>/dev/null || true
  if "$bin" -max_total_time=20 -rss_limit_mb=2048 -timeout=10 "$work" >/dev/null 2>"$build/$name.log"; then
    echo "$name: ${#inputs[@]} saved inputs, mutation run clean"
  else
    echo "$name: FAILED in the mutation run"
    tail -n 40 "$build/$name.log"
    failed+=("$name")
  fi
  rm -rf "$work"
done
if [ ${#failed[@]} -eq 0 ]; then
  echo "fuzz regression: $targets targets, $inputs_total saved inputs, all clean"
else
  echo "fuzz regression: $targets targets, $inputs_total saved inputs, ${#failed[@]} failed: ${failed[*]}"
  exit 1
fi
