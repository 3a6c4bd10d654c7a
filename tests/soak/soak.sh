#!/usr/bin/env bash
# Soak: one Pimbrel process runs a script again and again, "Run now"
# (SIGUSR1) every 50 ms, each run a RUNDOS and a COPYNEW; its memory and
# descriptors after run 100 and after the last run are printed, and the
# soak fails when they grew. Not part of the default test run:
#   tests/soak/soak.sh [BUILD [RUNS]]      (build, 2000 runs)
set -euo pipefail
build=${1:-build}
runs=${2:-2000}
program=$(realpath "$build/pimbrel")
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir "$work/src" "$work/dst"
for i in $(seq 1 20); do head -c 4096 /dev/urandom > "$work/src/f$i"; done
printf 'GOTODIR;%s;\r\nRUNDOS;echo;run;\r\nCOPYNEW;src;..\\dst;*.*;\r\nREPEAT;60;\r\n' "$work" > "$work/soak.pmb"
cd "$work"
"$program" --console soak.pmb > soak.log 2>&1 &
pid=$!
runsDone() { grep -c '^Repeat after' soak.log || true; }
sample() {
  local rss fds
  rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
  fds=$(ls "/proc/$pid/fd" | wc -l)
  echo "$rss $fds"
}
next=1
while [ "$(runsDone)" -lt "$runs" ]; do
  kill -0 "$pid" || { echo "soak: the program ended"; tail soak.log; exit 1; }
  done=$(runsDone)
  if [ "$done" -ge 100 ] && [ -z "${early:-}" ]; then early=$(sample); fi
  if [ "$done" -ge "$next" ]; then
    kill -USR1 "$pid"
    next=$((done + 1))
  fi
  sleep 0.05
done
late=$(sample)
read -r rss100 fds100 <<<"$early"
read -r rssEnd fdsEnd <<<"$late"
echo "after run 100:  VmRSS ${rss100} kB, ${fds100} descriptors"
echo "after run $runs: VmRSS ${rssEnd} kB, ${fdsEnd} descriptors"
lines=$(wc -l < soak.log)
echo "log: $lines lines; runs: $(runsDone); copies checked: $(cmp -s src/f1 dst/f1 && echo ok)"
# The log itself grows with every run (the window keeps its lines): allow
# it, and nothing more.
[ "$fdsEnd" -le "$fds100" ] || { echo "soak: descriptors grew"; exit 1; }
allowed=$((rss100 + lines / 10 + 4096))
[ "$rssEnd" -le "$allowed" ] || { echo "soak: memory grew past the log's own (${allowed} kB)"; exit 1; }
echo "soak: flat"
