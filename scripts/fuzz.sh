#!/bin/sh
# scripts/fuzz.sh [SECONDS_PER_TARGET]
# Runs every fuzz target of build-fuzz/ on its seed corpus for the given time
# (default 400 s each: about an hour for all), then prints, per target, the
# executions, their rate, the coverage reached and whether it found anything. A crash
# input is kept under build-fuzz/bin/fuzz-artifacts/<target>/.
set -u
seconds=${1:-400}
here=$(cd "$(dirname "$0")/.." && pwd)
bin=$here/build-fuzz/bin
summary=$(mktemp)
failed=0
for target in "$bin"/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  log=$here/build-fuzz/$name.log
  echo "== $name: $seconds s"
  if "$here/fuzz/run_fuzz_target.sh" "$target" "$here/fuzz/corpus/$name" "$seconds" >"$log" 2>&1; then
    verdict="nothing found"
  else
    verdict="FOUND A FAULT (see $log)"
    failed=1
  fi
  execs=$(grep -a -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -1 | awk '{print $2}')
  rate=$(grep -a -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | tail -1 | awk '{print $2}')
  cov=$(grep -a -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -1)
  printf '%-18s %12s executions %8s exec/s  %-22s %s\n' "$name" "${execs:-?}" "${rate:-?}" "${cov:-?}" "$verdict" >>"$summary"
done
echo
cat "$summary"
rm -f "$summary"
exit $failed
