#!/usr/bin/env bash
# The command line of ryx-backoffice: help is an answer (exit 0, on stdout, naming the
# password variable); a wrong command line is an error (exit 2, usage on stderr).
set -uo pipefail
server=$1
failed=0
check() {  # check EXPECTED_STATUS STREAM PATTERN ARG...
  local expected=$1 stream=$2 pattern=$3 status
  shift 3
  "$server" "$@" >"$work/out" 2>"$work/err"
  status=$?
  if [ "$status" -ne "$expected" ]; then
    echo "FAILED: ryx-backoffice $* exits $status, expected $expected" >&2
    failed=1
  fi
  if ! grep -qF -- "$pattern" "$work/$stream"; then
    echo "FAILED: ryx-backoffice $* prints no '$pattern' on $stream" >&2
    failed=1
  fi
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
check 0 out RYX_BACKOFFICE_PASSWORD --help
check 0 out "usage: ryx-backoffice" -h
check 0 out "usage: ryx-backoffice" --data missing.txt --help
check 2 err "unknown option: --bogus" --bogus value
check 2 err "usage: ryx-backoffice" --bogus
check 2 err "--data is required"
exit "$failed"
