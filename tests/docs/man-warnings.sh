#!/usr/bin/env bash
# The configured man page renders without a warning of man or groff, in the
# default layout and with man's --warnings. Without man there is nothing to
# render with: the test is skipped (status 77) and says so.
set -euo pipefail
page=$1
if ! command -v man >/dev/null; then
  echo "skipped: man is not installed"
  exit 77
fi
[ -s "$page" ] || { echo "no man page at $page"; exit 1; }
status=0
for flags in "" "--warnings"; do
  # shellcheck disable=SC2086 # an empty flag must vanish
  said=$(MANWIDTH=80 man $flags -l "$page" 2>&1 >/dev/null) || status=1
  if [ -n "$said" ]; then
    echo "man $flags -l $page:"
    echo "$said"
    status=1
  fi
done
exit $status
