#!/usr/bin/env bash
# Runs the example host against the stand-in back office with the sample data, on a free
# 127.0.0.1 port, and prints what the host got and what the library logged. Fails unless
# both queries succeed with real records, and if a secret shows up in any output.
#
#   demo-run.sh BACKOFFICE HOST LIBRYX LOGGER_DIR DATA_FILE
#
# scripts/demo calls it after building; the test suite calls it on the built tree.
set -euo pipefail
if [ "$#" -ne 5 ]; then
  echo "usage: $0 BACKOFFICE HOST LIBRYX LOGGER_DIR DATA_FILE" >&2
  exit 2
fi
backoffice=$1 host=$2 library=$3 logger_dir=$4 data=$5

work=$(mktemp -d)
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# A fresh password for this run, handed over in environment variables only.
password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
export RYX_BACKOFFICE_PASSWORD=$password

mkfifo "$work/ready"
"$backoffice" --data "$data" --port 0 --user demo >"$work/ready" 2>"$work/backoffice.log" &
server_pid=$!
exec 3<"$work/ready"
if ! read -r -t 30 -u 3 ready || [[ "$ready" != "listening on "* ]]; then
  echo "demo: the back office did not start:" >&2
  cat "$work/backoffice.log" >&2
  exit 1
fi
port=${ready#listening on }
url="http://127.0.0.1:$port"
echo "== stand-in back office with $(basename "$data") at $url"

status=0
LD_LIBRARY_PATH="$logger_dir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" RYX_PASSWORD=$password \
  "$host" --library "$library" --url "$url" --user demo --logger1 "$work/ryx.log" \
  --entitlement ENT-1001 --activation ACT-1001-A --device DEV-0003 --page-size 2 \
  >"$work/host.out" 2>"$work/host.err" || status=$?

echo "== what the example host got"
cat "$work/host.out"
if [ -s "$work/host.err" ]; then cat "$work/host.err" >&2; fi
echo "== what the library logged (through the example logger)"
cat "$work/ryx.log" 2>/dev/null || echo "(no log)"

kill -TERM "$server_pid"
server_status=0
wait "$server_pid" || server_status=$?
server_pid=
echo "== what the back office answered"
cat "$work/backoffice.log"

failed=0
for f in "$work"/host.out "$work"/host.err "$work"/ryx.log "$work"/backoffice.log; do
  if [ -f "$f" ] && grep -qF "$password" "$f"; then
    echo "demo: FAILED: the password shows in $(basename "$f")" >&2
    failed=1
  fi
done
if [ "$status" -ne 0 ]; then
  echo "demo: FAILED: the host reported an error (exit $status)" >&2
  failed=1
fi
for record in 'entitlement "ENT-1001"' 'line item "ACT-1001-B"' 'term: "30 DAYS"' \
              'device "DEV-0001"' 'device "DEV-0002"' 'device "DEV-0003"' '"rack" = "B3"'; do
  if ! grep -qF "$record" "$work/host.out"; then
    echo "demo: FAILED: the host did not print $record" >&2
    failed=1
  fi
done
if [ "$server_status" -ne 0 ]; then
  echo "demo: FAILED: the back office did not stop cleanly (exit $server_status)" >&2
  failed=1
fi
exit "$failed"
