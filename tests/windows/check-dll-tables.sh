#!/usr/bin/env bash
# check-dll-tables.sh OBJDUMP RYX.dll LOGGER.dll...: RYX.dll exports exactly createRYX and
# destroyRYX, each logger DLL exactly create and destroy, and every one imports only
# Windows system DLLs (the C++ runtime, winpthreads and OpenSSL are linked in).
set -euo pipefail
objdump=$1; shift
system_dlls='^(ADVAPI32|CRYPT32|KERNEL32|msvcrt|USER32|WS2_32|bcrypt|ntdll)\.dll$'
status=0
check() {
  local dll=$1 expected=$2 table exports imports unexpected
  table=$("$objdump" -p "$dll")
  exports=$(printf '%s\n' "$table" |
    awk '/\[Ordinal\/Name Pointer\] Table/ {inside = 1; next} inside && /^\t\[ *[0-9]+\]/ {print $NF; next} inside {inside = 0}' |
    sort | tr '\n' ' ')
  imports=$(printf '%s\n' "$table" | sed -n 's/^\tDLL Name: //p' | sort -u)
  unexpected=$(printf '%s\n' "$imports" | grep -v -i -E "$system_dlls" || true)
  if [ "$exports" != "$expected" ]; then
    echo "$(basename "$dll"): exports '$exports', expected '$expected'" >&2
    status=1
  fi
  if [ -n "$unexpected" ]; then
    echo "$(basename "$dll"): imports non-system DLLs: $(echo $unexpected)" >&2
    status=1
  fi
  echo "$dll: exports $exports; imports $(echo $imports)"
}
check "$1" "createRYX destroyRYX "
shift
for logger in "$@"; do check "$logger" "create destroy "; done
exit $status
