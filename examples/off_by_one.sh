#!/bin/sh
# A solver that is wrong on purpose, for trying `bisplit stress` and
# `bisplit compare`: bisplit_dsu's answer plus one. It runs the bisplit_dsu
# beside it when it is installed with the suite, else the one of the Release
# build, else the one on PATH.
#
#   bisplit stress --solver bisplit_dsu=examples/off_by_one.sh
here=$(dirname "$0")
solver=bisplit_dsu
for candidate in "$here/bisplit_dsu" "$here/../build/release/bin/bisplit_dsu"; do
  if [ -x "$candidate" ]; then solver=$candidate; break; fi
done
answer=$("$solver") || exit
echo $((answer + 1))
