#!/usr/bin/env bash
# Fetches GLFW 3.4's source, Debian 13's own source package of it, into a folder and unpacks it
# there (FOLDER/glfw-3.4), for the downloads that link GLFW in. apt fetches it and checks it
# against the archive's signed index, through a private list of one deb-src line built from the
# archive address this machine already uses: apt's own configuration is neither read for
# sources nor written. A second run with the source in place does nothing.
#   usage: tools/fetch-glfw-source.sh FOLDER
set -euo pipefail

. "$(dirname "$0")/lib.sh"
folder=${1:?usage: tools/fetch-glfw-source.sh FOLDER}
[ -f "$folder/glfw-3.4/CMakeLists.txt" ] && exit 0

codename=$(os_field VERSION_CODENAME)
mirror=$(archive_address "$codename")
[ -n "$mirror" ] || fail "no source for ${codename:-this system} in this machine's apt configuration"

mkdir -p "$folder"
folder=$(realpath "$folder")  # apt takes relative paths as under /etc/apt
apt_dir=$folder/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d"
# apt downloads as its unprivileged user when it runs as root; that user must reach the folder.
[ "$(id -u)" -ne 0 ] || ! id _apt >/dev/null 2>&1 || chown -R _apt "$apt_dir"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror trixie main" \
  >"$apt_dir/sources.list"
private=(-o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts="$apt_dir/sources.list.d"
  -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" -qq)
apt-get "${private[@]}" update || fail "the source index of $mirror could not be read"
(cd "$apt_dir" && apt-get "${private[@]}" source --download-only glfw3 >/dev/null) ||
  fail "GLFW's source package could not be fetched from $mirror"

tarball=$(find "$apt_dir" -maxdepth 1 -name 'glfw3_3.4.orig.tar.*' | head -n 1)
[ -n "$tarball" ] || fail "the archive's glfw3 source is not GLFW 3.4"
rm -rf "$folder/glfw-3.4.partial"
mkdir -p "$folder/glfw-3.4.partial"
tar -xf "$tarball" -C "$folder/glfw-3.4.partial" --strip-components=1
mv "$folder/glfw-3.4.partial" "$folder/glfw-3.4"  # whole or absent, never half unpacked
echo "fetch-glfw-source: $folder/glfw-3.4"
