#!/usr/bin/env bash
# Installs the built suite (build/) into a throwaway prefix and checks what a desktop relies on:
# valid desktop entries whose icons and programs are there, relative command links that lead to
# the program folder, no generic command on the PATH, and the installed reader, started through
# its link, finding its folder and ending on SIGTERM. Then installs into a throwaway HOME's
# ~/.local and checks that the desktop offers the reader for text files, and that the README's
# uninstall leaves that ~/.local as it was before, but for a file the user put there meanwhile.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh

work=$(mktemp -d)
reader_pid=""
# Every install writes its lists to build/install_manifest.txt (the files) and
# build/install_folders.txt (the folders it made), the lists the user uninstalls a real install
# by: the user's lists are put back (or none left) whatever becomes of the check.
manifest=build/install_manifest.txt
folders=build/install_folders.txt
for list in "$manifest" "$folders"; do
  if [ -e "$list" ]; then cp -p -- "$list" "$work/user-${list##*/}"; fi
done
restore_lists() {
  for list in "$manifest" "$folders"; do
    if [ -e "$work/user-${list##*/}" ]; then cp -p -- "$work/user-${list##*/}" "$list"; else rm -f -- "$list"; fi
  done
}
cleanup() {
  if [ -n "$reader_pid" ]; then kill -KILL "$reader_pid" 2>/dev/null || true; fi
  restore_lists
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "install-check: $*" >&2; exit 1; }

# Installs TIMES times into a throwaway prefix (as an update installs again over an install),
# keeping the install's lists as $work/<name>.manifest and $work/<name>.folders.
install_into() {
  local into=$1 name=$2 times=$3
  shift 3
  rm -f -- "$manifest" "$folders"
  for _ in $(seq 1 "$times"); do "$@" cmake --install build --prefix "$into" >/dev/null; done
  cp -- "$manifest" "$work/$name.manifest"
  cp -- "$folders" "$work/$name.folders"
  restore_lists
}

# What is below a folder: kind, mode and path of each entry.
contents() { (cd "$1" && find . -mindepth 1 -printf '%y %m %P\n' | LC_ALL=C sort); }

# A prefix with a blank and a quote: the entries must still name their programs exactly.
prefix="$work/pre fix'd"
install_into "$prefix" prefix 1

folder="$prefix/lib/parlanto"
for file in parlanto dravelin glimra murmora sonrafel reg Parlanto.html schemes/Default.sch; do
  [ -e "$folder/$file" ] || fail "$folder/$file is missing"
done
[ -e "$prefix/bin/reg" ] && fail "reg is on the PATH"

declare -A entry_of=([parlanto]=parlanto [glimra]=glimra [murmora]=murmora [sonrafel]=sonrafel)
for command in "${!entry_of[@]}"; do
  link="$prefix/bin/$command"
  [ -L "$link" ] || fail "$link is not a link"
  case "$(readlink "$link")" in /*) fail "$link is an absolute link" ;; esac
  [ "$(readlink -f "$link")" = "$(readlink -f "$folder/$command")" ] || fail "$link leads elsewhere"

  entry="$prefix/share/applications/${entry_of[$command]}.desktop"
  desktop-file-validate "$entry" || fail "$entry is not valid"
  icon=$(sed -n 's/^Icon=//p' "$entry")
  [ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon $icon"
  for size in 16 22 24 32 48 64 128 256; do
    [ -f "$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png" ] || fail "no ${size}px icon $icon"
  done
  program=$(sed -n 's/^TryExec=//p' "$entry")
  [ "$program" = "$link" ] || fail "$entry starts '$program', not $link"
  exec_line=$(sed -n 's/^Exec=//p' "$entry")
  # The Exec line quotes the path, escaping the quote characters of the desktop entry format.
  [[ "$exec_line" == \"*\"* ]] || fail "$entry does not quote its program: $exec_line"
done
grep -q '^MimeType=.*text/plain;' "$prefix/share/applications/parlanto.desktop" || fail "the reader takes no text"
grep -q '^Exec=.* /c$' "$prefix/share/applications/murmora.desktop" || fail "the saver's entry is not its settings"
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$prefix/share/metainfo/org.halvorn.parlanto.metainfo.xml" >/dev/null \
    || fail "the AppStream record is not valid"
fi

# The installed reader, started through its link, in a private store and runtime folder.
mkdir -m 0700 "$work/run"
export HALVORN_REGISTRY="$work/reg.sqlite" HALVORN_RUNTIME_DIR="$work/run"
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
"$prefix/bin/parlanto" </dev/null >"$work/reader.log" 2>&1 &
reader_pid=$!
# Up once it has taken its place as the one running reader.
for _ in $(seq 1 300); do
  if [ -n "$(find "$work/run" -type s 2>/dev/null)" ]; then break; fi
  kill -0 "$reader_pid" 2>/dev/null || { cat "$work/reader.log" >&2; fail "the installed reader ended at start"; }
  sleep 0.1
done
[ -n "$(find "$work/run" -type s)" ] || fail "the installed reader did not start"
running=$(readlink "/proc/$reader_pid/exe")
[ "$running" = "$(readlink -f "$folder/parlanto")" ] || fail "the reader runs as $running"
running_folder=$(dirname "$running")
[ -f "$running_folder/Parlanto.html" ] && [ -f "$running_folder/schemes/Default.sch" ] \
  || fail "the reader's folder $running_folder holds no manual or schemes"
kill -TERM "$reader_pid"
status=0
for _ in $(seq 1 200); do
  kill -0 "$reader_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$reader_pid" 2>/dev/null; then fail "the installed reader did not end on SIGTERM"; fi
wait "$reader_pid" || status=$?
reader_pid=""
[ "$status" -eq 0 ] || { cat "$work/reader.log" >&2; fail "the installed reader ended with status $status on SIGTERM"; }

# Installed for one user, the reader is offered for text files. The user's ~/.local already has
# a bin folder with a program of theirs and an empty applications folder.
home="$work/home"
mkdir -p "$home/.local/bin" "$home/.local/share/applications"
echo 'echo mine' >"$home/.local/bin/mine"
contents "$home/.local" >"$work/before-install"
install_into "$home/.local" home 2 env HOME="$home"
if command -v gio >/dev/null; then
  # Read whole before matching: grep -q leaving early would end gio with SIGPIPE under pipefail.
  handlers=$(HOME="$home" env -u XDG_DATA_HOME gio mime text/plain) || fail "gio mime text/plain failed"
  grep -q 'parlanto\.desktop' <<<"$handlers" || fail "gio mime text/plain does not list the reader"
fi
# Everything the install wrote and made is listed for uninstalling, and the README's uninstall
# leaves ~/.local as it was before, but for a file the user put into a folder the install made:
# that stays, and its folder with it.
echo mine >"$home/.local/share/metainfo/mine.xml"
{ cat "$work/before-install"; (cd "$home/.local" && find share/metainfo share/metainfo/mine.xml -maxdepth 0 -printf '%y %m %p\n'); } |
  LC_ALL=C sort >"$work/expected"
xargs -d '\n' rm -- < "$work/home.manifest"
xargs -r -d '\n' rmdir --ignore-fail-on-non-empty -- < "$work/home.folders"
apps="$home/.local/share/applications"
[ ! -e "$apps/mimeinfo.cache" ] || update-desktop-database "$apps"
diff -u "$work/expected" <(contents "$home/.local") >&2 || fail "uninstalling does not leave ~/.local as it was"
[ "$(cat "$home/.local/share/metainfo/mine.xml")" = mine ] || fail "uninstalling changed the user's file"

echo "install-check: installed suite is complete"
