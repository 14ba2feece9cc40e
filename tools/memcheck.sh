#!/bin/sh
# Installs tessora into build/memcheck/lib and runs tools/memcheck.R under
# valgrind's memcheck. Fails on any error valgrind reports (invalid reads
# and writes, uses of uninitialised values, bad frees, definite leaks) and
# on any call whose outcome is not the expected one.
set -eu
export LC_ALL=C.UTF-8

root=$(cd "$(dirname "$0")/.." && pwd)
work=$(sh "$root/tools/install.sh" memcheck)

cd "$root"
valgrind="valgrind --error-exitcode=3 -q --leak-check=full --errors-for-leak-kinds=definite"
status=0
R_LIBS="$work/lib" R -d "$valgrind" --vanilla --no-echo -f tools/memcheck.R || status=$?
case "$status" in
  0) echo "memcheck: no errors" ;;
  3) echo "memcheck: valgrind reported errors" ;;
  *) echo "memcheck: the script failed (exit $status)" ;;
esac
exit "$status"
