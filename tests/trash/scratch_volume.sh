#!/usr/bin/env bash
# A scratch volume for the trash tests on a Mac: a 20 MB APFS disk image,
# attached without showing in the Finder. Items trashed on it go to its own
# .Trashes folder, so the developer's Trash never sees them. CTest runs
# "attach" before the trash tests and "detach" after them.
#
# Usage: scratch_volume.sh attach|detach IMAGE.dmg MOUNT_POINT
set -euo pipefail

if (($# != 3)); then
  echo "usage: $0 attach|detach IMAGE.dmg MOUNT_POINT" >&2
  exit 2
fi
action=$1
image=$2
mount_point=$3

# mount names the place as resolved (/private/tmp/..., not /tmp/...), so the
# check looks for the resolved path when the folder exists.
attached() {
  local resolved=$mount_point
  [[ -d $mount_point ]] && resolved=$(cd "$mount_point" && pwd -P)
  mount | grep -qF " on $resolved ("
}

# hdiutil's calls go through scripts/hdiutil-retry, which tries a failed call
# again (hosted runners answer "Resource busy" now and then). -ov lets a try
# overwrite what a failed one left. The volume's root
# belongs to whoever runs the tests, not to hdiutil's default owner.
hdiutil_retry=$(dirname "${BASH_SOURCE[0]}")/../../scripts/hdiutil-retry

case $action in
  attach)
    # What an interrupted run left behind goes first.
    if attached; then "$hdiutil_retry" detach -force "$mount_point"; fi
    rm -f "$image"
    mkdir -p "$mount_point"
    "$hdiutil_retry" create -size 20m -fs APFS -volname "UK Scratch" -uid "$(id -u)" -gid "$(id -g)" \
      -ov "$image"
    "$hdiutil_retry" attach -nobrowse -owners on -mountpoint "$mount_point" "$image"
    ;;
  detach)
    if attached; then "$hdiutil_retry" detach -force "$mount_point"; fi
    rm -f "$image"
    ;;
  *)
    echo "unknown action: $action" >&2
    exit 2
    ;;
esac
