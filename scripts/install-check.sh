#!/usr/bin/env bash
# Installs the built suite (build/) into a throwaway prefix and checks what a desktop relies on:
# valid desktop entries whose icons and programs are there, relative command links that lead to
# the program folder, no generic command on the PATH, and the installed reader, started through
# its link, finding its folder and ending on SIGTERM. Then installs into a throwaway HOME's
# ~/.local and checks that the desktop offers the reader for text files.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh

work=$(mktemp -d)
reader_pid=""
# Every install writes its list to build/install_manifest.txt, the list the user uninstalls a
# real install by: the user's list is put back (or none left) whatever becomes of the check.
manifest=build/install_manifest.txt
if [ -e "$manifest" ]; then cp -p -- "$manifest" "$work/user-manifest"; fi
restore_manifest() {
  if [ -e "$work/user-manifest" ]; then cp -p -- "$work/user-manifest" "$manifest"; else rm -f -- "$manifest"; fi
}
cleanup() {
  if [ -n "$reader_pid" ]; then kill -KILL "$reader_pid" 2>/dev/null || true; fi
  restore_manifest
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "install-check: $*" >&2; exit 1; }

# Installs into a throwaway prefix, keeping the install's list as $work/<name>.
install_into() {
  local into=$1 name=$2
  shift 2
  "$@" cmake --install build --prefix "$into" >/dev/null
  cp -- "$manifest" "$work/$name"
  restore_manifest
}

# A prefix with a blank and a quote: the entries must still name their programs exactly.
prefix="$work/pre fix'd"
install_into "$prefix" prefix.manifest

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

# Installed for one user, the reader is offered for text files.
home="$work/home"
mkdir -p "$home"
install_into "$home/.local" home.manifest env HOME="$home"
if command -v gio >/dev/null; then
  # Read whole before matching: grep -q leaving early would end gio with SIGPIPE under pipefail.
  handlers=$(HOME="$home" env -u XDG_DATA_HOME gio mime text/plain) || fail "gio mime text/plain failed"
  grep -q 'parlanto\.desktop' <<<"$handlers" || fail "gio mime text/plain does not list the reader"
fi
# Everything the install wrote is listed for uninstalling, and the README's uninstall leaves
# nothing of the suite.
xargs -d '\n' rm -- < "$work/home.manifest"
grep '/lib/parlanto/' "$work/home.manifest" | xargs -d '\n' dirname -- | LC_ALL=C sort -ru |
  xargs -d '\n' rmdir --ignore-fail-on-non-empty --
[ -z "$(find "$home/.local" -type f -o -type l | grep -v 'mimeinfo.cache$')" ] || fail "uninstalling leaves files behind"
[ ! -e "$home/.local/lib/parlanto" ] || fail "uninstalling leaves the program folder behind"

echo "install-check: installed suite is complete"
