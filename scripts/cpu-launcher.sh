#!/bin/sh
# Compiler and linker launcher for scripts/measure-build.sh: runs one step and
# appends its CPU seconds (user, system), wall seconds and output file to
# $ZARID_CPU_LOG.
out=""; prev=""
for a in "$@"; do [ "$prev" = "-o" ] && out="$a"; prev="$a"; done
exec /usr/bin/time -f "%U %S %e $out" -a -o "${ZARID_CPU_LOG:-/dev/null}" "$@"
