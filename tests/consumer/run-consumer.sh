#!/usr/bin/env bash
# Builds the consumer project (tests/consumer/project) the way a host project uses RYX,
# and runs it against the stand-in back office:
#
#   run-consumer.sh find_package|pkg-config  RYX_BUILD RYX_TREE BACKOFFICE DATA [EXAMPLE_HOST]
#       installs RYX_BUILD into a fresh prefix (cmake --install), checks what landed there,
#       and builds the consumer against that prefix (pkg-config: with the build's compiler
#       and with clang++); pkg-config also runs EXAMPLE_HOST, which loads the installed
#       library at run time, by libRYX.so.2 and by libRYX.so.
#   run-consumer.sh add_subdirectory  -  RYX_TREE BACKOFFICE DATA
#       builds the consumer with RYX_TREE inside its own build.
#
# Environment: RYX_CONSUMER_CXX the C++ compiler, RYX_CONSUMER_FLAGS extra compile and
# link flags (the sanitizers of the build under test).
set -euo pipefail
if [ "$#" -lt 5 ]; then
  sed -n '2,14p' "$0" >&2
  exit 2
fi
route=$1 ryx_build=$2 ryx_tree=$3 backoffice=$4 data=$5 example_host=${6:-}
here=$(cd "$(dirname "$0")/project" && pwd)
cxx=${RYX_CONSUMER_CXX:-c++}
flags=${RYX_CONSUMER_FLAGS:-}
version=$(sed -n 's/^#define RYX_VERSION_STRING "\(.*\)"$/\1/p' "$ryx_tree/include/ryx/version.h")
major=${version%%.*}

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
fail() {
  echo "run-consumer ($route): FAILED: $*" >&2
  exit 1
}
# Runs a step with its output in a log, shown when it fails.
step() {
  local name=$1
  shift
  if ! "$@" >"$work/$name.log" 2>&1; then
    cat "$work/$name.log" >&2
    fail "$name: $*"
  fi
}

cmake_flags=(-DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ -n "$flags" ]; then
  cmake_flags+=(-DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags"
                -DCMAKE_SHARED_LINKER_FLAGS="$flags")
fi

# What `cmake --install` must put under the prefix, and the links of the library's names.
check_prefix() {
  local prefix=$1 f
  for f in include/ryx/ryx.h include/ryx/version.h include/ryx/logger.h \
           lib/cmake/RYX/RYXConfig.cmake lib/cmake/RYX/RYXConfigVersion.cmake \
           lib/cmake/RYX/RYXTargets.cmake lib/pkgconfig/ryx.pc share/doc/RYX/LICENSE \
           "lib/libRYX.so.$version"; do
    [ -f "$prefix/$f" ] || fail "cmake --install did not install $f"
  done
  [ "$(readlink "$prefix/lib/libRYX.so")" = "libRYX.so.$major" ] ||
    fail "lib/libRYX.so does not link to libRYX.so.$major"
  [ "$(readlink "$prefix/lib/libRYX.so.$major")" = "libRYX.so.$version" ] ||
    fail "lib/libRYX.so.$major does not link to libRYX.so.$version"
  readelf -d "$prefix/lib/libRYX.so.$version" | grep -qF "Library soname: [libRYX.so.$major]" ||
    fail "the SONAME of the installed library is not libRYX.so.$major"
}

# The consumer asks for the library by its SONAME, whatever name it was linked with.
check_needed() {
  readelf -d "$1" | grep -qF "Shared library: [libRYX.so.$major]" ||
    fail "$(basename "$1") does not need libRYX.so.$major"
}

case $route in
  find_package|pkg-config)
    prefix=$work/prefix
    step install cmake --install "$ryx_build" --prefix "$prefix"
    check_prefix "$prefix"
    ;;
esac

case $route in
  find_package)
    step configure cmake -S "$here" -B "$work/build" "${cmake_flags[@]}" \
      -DCMAKE_PREFIX_PATH="$prefix"
    step build cmake --build "$work/build"
    consumers=("$work/build/ryx-consumer")
    # The version file takes the same major version, no newer than the installed one.
    for wanted in "$major" "$version"; do
      step "configure-$wanted" cmake -S "$here" -B "$work/build-$wanted" "${cmake_flags[@]}" \
        -DCMAKE_PREFIX_PATH="$prefix" -DRYX_CONSUMER_REQUIRE="$wanted"
    done
    for refused in "$((major - 1))" "$((major + 1))" "$major.999"; do
      if cmake -S "$here" -B "$work/build-$refused" "${cmake_flags[@]}" \
           -DCMAKE_PREFIX_PATH="$prefix" -DRYX_CONSUMER_REQUIRE="$refused" \
           >"$work/refused.log" 2>&1; then
        fail "find_package(RYX $refused) accepted version $version"
      fi
      tr -s ' \n' '  ' <"$work/refused.log" |
        grep -qF "compatible with requested version \"$refused\"" || {
        cat "$work/refused.log" >&2
        fail "find_package(RYX $refused) failed for another reason than the version"
      }
    done
    run_env=()
    ;;
  pkg-config)
    export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH=
    [ "$(pkg-config --modversion ryx)" = "$version" ] || fail "pkg-config --modversion ryx is not $version"
    [ "$(pkg-config --variable=prefix ryx)" = "$prefix" ] ||
      fail "ryx.pc names the prefix $(pkg-config --variable=prefix ryx), not $prefix"
    # The link line of the README, with the build's compiler in C++17 and, unless the
    # sanitizers' runtime must match the library's, clang++ in C++20 on the same libstdc++.
    compilers=("$cxx:c++17")
    [ -n "$flags" ] || compilers+=("clang++:c++20")
    consumers=()
    for entry in "${compilers[@]}"; do
      compiler=${entry%%:*} standard=${entry##*:}
      consumer=$work/ryx-consumer-$(basename "$compiler")
      # shellcheck disable=SC2046,SC2086
      step "compile-$(basename "$compiler")" "$compiler" -std="$standard" \
        -Wall -Wextra -pedantic -Werror $flags \
        -o "$consumer" "$here/main.cpp" $(pkg-config --cflags --libs ryx)
      consumers+=("$consumer")
    done
    run_env=(LD_LIBRARY_PATH="$prefix/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}")
    ;;
  add_subdirectory)
    step configure cmake -S "$here" -B "$work/build" "${cmake_flags[@]}" \
      -DRYX_CONSUMER_RYX_TREE="$ryx_tree"
    # Inside another project RYX builds its library only: no tests, tools or examples.
    [ ! -e "$work/build/ryx/tests" ] && [ ! -e "$work/build/ryx/tools" ] &&
      [ ! -e "$work/build/ryx/examples" ] || fail "RYX added its tests, tools or examples"
    step build cmake --build "$work/build" -j 4 --target ryx-consumer
    consumers=("$work/build/ryx-consumer")
    run_env=()
    ;;
  *)
    fail "unknown route $route"
    ;;
esac
for consumer in "${consumers[@]}"; do check_needed "$consumer"; done

password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
mkfifo "$work/ready"
RYX_BACKOFFICE_PASSWORD=$password "$backoffice" --data "$data" --port 0 --user consumer \
  >"$work/ready" 2>"$work/backoffice.log" &
server_pid=$!
exec 3<"$work/ready"
if ! read -r -t 30 -u 3 ready || [[ "$ready" != "listening on "* ]]; then
  cat "$work/backoffice.log" >&2
  fail "the back office did not start"
fi
url="http://127.0.0.1:${ready#listening on }"

for consumer in "${consumers[@]}"; do
  env "${run_env[@]}" RYX_PASSWORD="$password" "$consumer" "$url" consumer ||
    fail "$(basename "$consumer") did not get its records (exit $?)"
done

if [ "$route" = pkg-config ] && [ -n "$example_host" ]; then
  # A host that loads RYX at run time: by the ABI name, and by the bare development name.
  for name in "libRYX.so.$major" libRYX.so; do
    step "example-host-$name" env "${run_env[@]}" RYX_PASSWORD="$password" "$example_host" \
      --library "$name" --url "$url" --user consumer --entitlement ENT-1001 --device DEV-0003
    grep -qF 'device "DEV-0003"' "$work/example-host-$name.log" ||
      fail "the example host got no records through $name"
  done
fi
echo "run-consumer ($route): passed"
