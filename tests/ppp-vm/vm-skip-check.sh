#!/bin/sh
# vm-skip-check.sh BUILD NAME=SCRIPT...: each VM test's script, on a machine
# without its tools (qemu hidden from PATH), says so and exits 77, and the
# test NAME is declared to CTest with 77 as its skip code, so CTest reports a
# skip; a pass would count a test that never ran.
set -u
BUILD=${1:?build directory}; shift
T=$(mktemp -d); trap 'rm -rf "$T"' EXIT
for tool in sh dirname; do ln -s "$(command -v $tool)" "$T/$tool"; done
bad=0
for pair in "$@"; do
  name=${pair%%=*}; script=${pair#*=}
  if ! grep -rh --include=CTestTestfile.cmake "^set_tests_properties(\[=\[$name\]=\] PROPERTIES " "$BUILD" |
       grep -q 'SKIP_RETURN_CODE "77"'; then
    echo "FAIL: $name is not declared with the skip code 77"; bad=1
  fi
  out=$(PATH=$T sh "$script" /nonexistent/driver /nonexistent/library /nonexistent/rule "$T/work" "$T/kernel" 2>&1)
  status=$?
  case "$status:$out" in
    77:*skipped*) echo "ok: $name skips: $out" ;;
    *) echo "FAIL: $name without qemu exited $status: $out"; bad=1 ;;
  esac
done
exit $bad
