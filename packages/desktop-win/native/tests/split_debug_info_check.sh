#!/bin/sh
# Checks that a program file is stripped and that its debug information sits beside it, linked by
# name and checksum, so a crash stack can still be read.
# Usage: split_debug_info_check.sh PROGRAM
set -eu
program=$1
debug_file=$program.debug

sections=$(readelf -S -W "$program")
for section in .symtab .debug_info .debug_line; do
    if printf '%s\n' "$sections" | grep -qF " $section "; then
        echo "$program still has $section" >&2
        exit 1
    fi
done
printf '%s\n' "$sections" | grep -qF ' .gnu_debuglink ' || { echo "$program has no debug link" >&2; exit 1; }
readelf -S -W "$debug_file" | grep -qF ' .debug_info ' || { echo "$debug_file has no debug information" >&2; exit 1; }

# readelf follows the link as a debugger does (the program's own folder among others) and checks the
# checksum; run from elsewhere so the current folder cannot stand in for the program's.
links=$(cd / && readelf --debug-dump=links "$program" 2>&1)
printf '%s\n' "$links" | grep -q "Found separate debug info file: .*$(basename "$debug_file")" ||
    { echo "$links" >&2; exit 1; }
if printf '%s\n' "$links" | grep -q 'CRC does not match'; then echo "$links" >&2; exit 1; fi
