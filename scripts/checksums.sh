#!/usr/bin/env bash
# Writes SHA256SUMS beside the files named (all in one folder) and checks it
# the way a receiver does, with sha256sum -c.
#
#   scripts/checksums.sh FILE...
set -euo pipefail
(($#)) || { echo "usage: scripts/checksums.sh FILE..." >&2; exit 2; }
dir=$(dirname "$1")
names=()
for file in "$@"; do
  [ "$(dirname "$file")" = "$dir" ] || { echo "checksums: $file is not in $dir" >&2; exit 2; }
  names+=("$(basename "$file")")
done
cd "$dir"
sha256sum -- "${names[@]}" >SHA256SUMS
sha256sum -c --strict SHA256SUMS >&2
