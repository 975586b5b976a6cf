#!/bin/sh
# Runs a command inside a private D-Bus session whose Secret Service is a throwaway GNOME keyring,
# created and unlocked headless, so tests use a real Secret Service without touching the user's.
# Usage: scripts/with-secret-service.sh COMMAND [ARGUMENT...]
set -eu

if [ "$#" -eq 0 ]; then
    echo "usage: $0 COMMAND [ARGUMENT...]" >&2
    exit 2
fi

# The keyring lives in a private home that disappears afterwards.
private_home=$(mktemp -d "${TMPDIR:-/tmp}/qv-secret-service.XXXXXX")
trap 'rm -rf "$private_home"' EXIT
trap 'exit 130' INT TERM
mkdir -m 0700 "$private_home/runtime"

status=0
env HOME="$private_home" \
    XDG_DATA_HOME="$private_home/data" \
    XDG_CONFIG_HOME="$private_home/config" \
    XDG_CACHE_HOME="$private_home/cache" \
    XDG_RUNTIME_DIR="$private_home/runtime" \
    dbus-run-session -- sh -c '
        # --unlock reads the password from standard input and creates the "login" keyring with
        # it; that keyring becomes the default collection, unlocked, with no prompt.
        printf "%s" throwaway-test-password |
            gnome-keyring-daemon --unlock --components=secrets >/dev/null ||
            { echo "with-secret-service: gnome-keyring-daemon did not start" >&2; exit 1; }
        export QUORVANE_PRIVATE_SECRET_SERVICE=1
        exec "$@"
    ' with-secret-service "$@" || status=$?
exit "$status"
