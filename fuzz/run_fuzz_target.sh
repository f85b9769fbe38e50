#!/bin/sh
# run_fuzz_target.sh TARGET CORPUS SECONDS [libFuzzer options...]
# Runs one fuzz target on its seed corpus (and dictionary) for a bounded time. New inputs it
# finds go to a temporary folder, so the repository's corpus only changes by
# hand; a crash input is kept in the build folder and printed.
set -u
target=$1; corpus=$2; seconds=$3; shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
artifacts=$(dirname "$target")/fuzz-artifacts/$(basename "$target")/
mkdir -p "$artifacts"
# A dictionary of the target's message words, when it has one.
dict=$(dirname "$0")/$(basename "$target").dict
[ -f "$dict" ] && set -- -dict="$dict" "$@"
# The target's own libFuzzer options, one a line ('#' starts a comment), when it has them.
options=$(dirname "$0")/$(basename "$target").options
if [ -f "$options" ]; then
  for opt in $(grep -v '^[[:space:]]*#' "$options"); do set -- "$opt" "$@"; done
fi
# AddressSanitizer keeps 256 MB of freed blocks and a 30-frame stack for every
# allocation by default; on these targets, which allocate a little for every
# field they read, that bookkeeping cost more than the code under test. Even
# 16 MB of freed blocks was slow: each new allocation came from memory that had
# left the caches long ago (a third of fuzz_stats' time went to those misses).
# A 1 MB quarantine still catches a use after free of anything freed within the
# same input and the few before it. Options already in the environment take
# precedence.
export ASAN_OPTIONS="quarantine_size_mb=1:malloc_context_size=4:thread_local_quarantine_size_kb=64${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$artifacts" "$@" "$work" "$corpus"
