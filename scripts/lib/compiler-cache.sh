#!/usr/bin/env bash
# Compiler launcher of every build tree of this checkout (the program's, the test builds', the
# sanitized one, the updater test's): one ccache under build/ccache, with paths taken relative to the
# checkout and the build folder left out of the key, so trees at the same depth under build/ share
# what they compiled alike. Without ccache it runs the compiler as it is.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
command -v ccache >/dev/null || exec "$@"
export CCACHE_DIR=${CCACHE_DIR:-$root/build/ccache}
export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=1
exec ccache "$@"
