#!/usr/bin/env bash
# Publishes a release of the program for the updater: builds it, signs it with minisign and writes
# the feed's manifest beside it.
#
#   scripts/release.sh --secret-key FILE --out DIR [--url-base URL] [--notes TEXT]
#                      [--program FILE --version X.Y.Z] [--public-key FILE]
#
#   --secret-key  the minisign secret key (kept outside the repository; minisign asks for its
#                 password when it has one)
#   --out         the release folder: gets quorvane-<version> and latest.json (the stand-in serves
#                 such a folder with `--release-dir`)
#   --url-base    where the release files will be downloaded from (default:
#                 $QUORVANE_BACKEND_ORIGIN/desktop/releases, the origin defaulting to production)
#   --program     sign this already built program instead of building one; --version then names
#                 the version it reports
#   --public-key  the public-key file the program carries (default: the production key compiled
#                 into the program); the signature is checked against it before anything is written
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

usage() { echo "release: $*" >&2; echo "usage: $0 --secret-key FILE --out DIR [--url-base URL] [--notes TEXT] [--program FILE --version X.Y.Z] [--public-key FILE]" >&2; exit 2; }

secret_key="" out="" url_base="" notes="" program="" version="" public_key=""
while [ $# -gt 0 ]; do
  [ $# -ge 2 ] || usage "$1 needs a value"
  case "$1" in
    --secret-key) secret_key=$2 ;;
    --out) out=$2 ;;
    --url-base) url_base=$2 ;;
    --notes) notes=$2 ;;
    --program) program=$2 ;;
    --version) version=$2 ;;
    --public-key) public_key=$2 ;;
    *) usage "unknown option $1" ;;
  esac
  shift 2
done
[ -n "$secret_key" ] && [ -n "$out" ] || usage "--secret-key and --out are required"
[ -f "$secret_key" ] || usage "no secret key at $secret_key"
case "$(realpath "$secret_key")/" in
  "$root"/*) usage "the secret key must be kept outside the repository, not at $secret_key" ;;
esac
command -v minisign >/dev/null || usage "minisign is not installed (Debian package minisign)"
[ -z "$program" ] || [ -n "$version" ] || usage "--program needs --version"
[ -n "$program" ] || [ -z "$version" ] || usage "--version goes with --program (a build reports its own)"
if [ -n "$version" ] && ! [[ $version =~ ^(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)$ ]]; then
  usage "--version must be major.minor.patch, not $version"
fi

if [ -z "$program" ]; then
  scripts/build.sh
  program=build/bin/quorvane
  # The version a release build reports (its package information).
  version=$(sed -n 's/^#define QUORVANE_VERSION_\(MAJOR\|MINOR\|PATCH\) //p' \
    packages/desktop-win/native/config/src/package_info.cpp | paste -sd.)
fi
[ -f "$program" ] || usage "no program at $program"
url_base=${url_base:-${QUORVANE_BACKEND_ORIGIN:-https://api.quorvane.com}/desktop/releases}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -z "$public_key" ]; then
  # The key the released program trusts, from its configuration (Base64 of the key file).
  sed -n '/updater_public_key =/,/;/p' packages/desktop-win/native/config/include/config/app_config.hpp |
    grep -o '"[^"]*"' | tr -d '"\n' | base64 -d >"$work/trusted.pub"
  public_key=$work/trusted.pub
fi

name=quorvane-$version
cp "$program" "$work/$name"
# The updater accepts a file only when this signed comment names the version the feed offers.
minisign -S -s "$secret_key" -m "$work/$name" -x "$work/$name.minisig" \
  -t "quorvane $version linux-x86_64"
if ! minisign -V -q -p "$public_key" -m "$work/$name" -x "$work/$name.minisig"; then
  echo "release: the secret key does not match the key the program trusts ($public_key); nothing written" >&2
  exit 1
fi

mkdir -p "$out"
cp "$work/$name" "$out/$name.part" && mv "$out/$name.part" "$out/$name"
cp "$work/$name.minisig" "$out/$name.minisig"
VERSION=$version NOTES=$notes URL="$url_base/$name" SIGNATURE=$(base64 -w0 "$work/$name.minisig") node -e '
  const manifest = {
    version: process.env.VERSION,
    notes: process.env.NOTES,
    pub_date: new Date().toISOString().replace(/\.\d+Z$/, "Z"),
    platforms: { "linux-x86_64": { url: process.env.URL, signature: process.env.SIGNATURE } },
  };
  process.stdout.write(JSON.stringify(manifest, null, 2) + "\n");
' >"$out/latest.json.part"
# The manifest last: a feed never names a file that is not there yet.
mv "$out/latest.json.part" "$out/latest.json"
echo "release: $out/$name and $out/latest.json (version $version)"
