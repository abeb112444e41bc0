#!/usr/bin/env bash
# The built library exports exactly createRYX and destroyRYX, and loading it runs no code
# of ours: the only initialisers are the standard library's own stream set-up, which
# every translation unit that includes <iostream> (the SOAP runtime's header does) gets,
# and the address sanitizer's bookkeeping around it in the sanitizer build.
set -euo pipefail
library=$1
exports=$(nm -D --defined-only "$library" | awk '{print $3}' | sort | tr '\n' ' ')
if [ "$exports" != "createRYX destroyRYX " ]; then
  echo "unexpected exports: $exports" >&2
  exit 1
fi
calls=$(objdump -d --no-show-raw-insn "$library" |
  awk '/^[0-9a-f]+ <(_GLOBAL__sub_I_|_Z[0-9]+__static_initialization_and_destruction_0)/ {inside = 1; next}
       /^$/ {inside = 0}
       inside && /(call|jmp) +[0-9a-f]+ </ {print $NF}' | sed 's/[+].*>$/>/' | sort -u)
allowed='^<(_ZNSt8ios_base4InitC1Ev@plt|__cxa_atexit@plt|__asan_before_dynamic_init@plt|__asan_after_dynamic_init@plt|_GLOBAL__sub_I_.*|_Z[0-9]+__static_initialization_and_destruction_0.*)>$'
unexpected=$(printf '%s\n' "$calls" | grep -v -E "$allowed" | grep -v '^$' || true)
if [ -n "$unexpected" ]; then
  echo "initialisers call more than the standard library's stream set-up:" >&2
  echo "$unexpected" >&2
  exit 1
fi
echo "exports: $exports; initialisers call only: $(echo $calls)"
