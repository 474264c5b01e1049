#!/usr/bin/env bash
# Runs the test command as a newcomer meets it: in a pristine Debian 12 root file system
# (debootstrap's minbase, nothing else installed), on a clean clone of this repository's
# committed HEAD, `CI=true bash .ci/run`. A package or step the README's commands forget shows up
# here, while a development machine hides it behind what it installed long ago.
#
#   scripts/fresh-machine.sh [--keep]
#
# --keep leaves the root file system in place afterwards (its path is printed).
# Needs root (chroot and bind mounts) and the network (Debian's mirror). The base system is made
# once and kept as a tarball in ${XDG_CACHE_HOME:-~/.cache}/tabrimo-fresh-machine/, beside the
# whole log of the last run. The test corpus beside the checkout (../shared/corpus), when there,
# is copied in so that the tests which read it run too. Exits with .ci/run's status.
set -u
keep=0
[ "${1:-}" = "--keep" ] && keep=1
project=$(cd "$(dirname "$0")/.." && pwd)
[ "$(id -u)" -eq 0 ] || { echo "fresh-machine.sh: needs root (chroot, bind mounts)" >&2; exit 2; }
cache=${XDG_CACHE_HOME:-$HOME/.cache}/tabrimo-fresh-machine
mkdir -p "$cache"
base=$cache/bookworm-minbase.tar.gz
if [ ! -f "$base" ]; then
  command -v debootstrap >/dev/null || { apt-get update -q >/dev/null && apt-get install -y -q debootstrap >/dev/null; } \
    || { echo "fresh-machine.sh: cannot install debootstrap" >&2; exit 2; }
  mirror=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null)
  [ -n "$mirror" ] || mirror=$(awk '/^deb / {print $2; exit}' /etc/apt/sources.list 2>/dev/null)
  [ -n "$mirror" ] || mirror=http://deb.debian.org/debian
  echo "making the base system (once; a few minutes)..."
  staging=$(mktemp -d)
  if ! debootstrap --variant=minbase bookworm "$staging" "$mirror" >"$cache/debootstrap.log" 2>&1; then
    echo "fresh-machine.sh: debootstrap failed, see $cache/debootstrap.log" >&2
    rm -rf "$staging"
    exit 2
  fi
  tar -C "$staging" -czf "$base" . && rm -rf "$staging"
fi
root=$(mktemp -d /tmp/tabrimo-fresh.XXXXXX)
finish() {
  for m in proc sys dev; do umount -l "$root/$m" 2>/dev/null; done
  if [ $keep -eq 1 ]; then echo "root file system kept in $root"; else rm -rf "$root"; fi
}
trap finish EXIT
tar -C "$root" -xzf "$base"
cp /etc/resolv.conf "$root/etc/resolv.conf"
[ -f /etc/apt/sources.list.d/debian.sources ] && cp /etc/apt/sources.list.d/debian.sources "$root/etc/apt/sources.list.d/"
for m in proc sys dev; do mount --bind "/$m" "$root/$m"; done
chroot "$root" bash -c "apt-get update -q && apt-get install -y -q git ca-certificates" >"$cache/git.log" 2>&1 \
  || { echo "fresh-machine.sh: cannot install git in the fresh system, see $cache/git.log" >&2; exit 2; }
mkdir -p "$root/work"
git clone -q "$project" "$root/work/project" || { echo "fresh-machine.sh: clone failed" >&2; exit 2; }
[ -d "$project/../shared/corpus" ] && mkdir -p "$root/work/shared" && cp -r "$project/../shared/corpus" "$root/work/shared/"
log=$cache/last-run.log
echo "CI=true bash .ci/run in a fresh Debian 12 root, commit $(git -C "$project" rev-parse --short HEAD) (log: $log)..."
chroot "$root" bash -c "cd /work/project && CI=true bash .ci/run" >"$log" 2>&1
code=$?
tail -n 12 "$log"
echo "fresh machine: .ci/run exited with $code"
exit $code
