#!/usr/bin/env bash
# Checks which way the includes of a built tree run, from the headers each object was compiled
# with (ninja's record) and the libraries each target links (cmake's graph):
#  - nothing outside reader/ includes a reader header, but the reading benchmark and the
#    screenshot renderer, which drive the reader's own windows;
#  - no target that links no widgets includes a header of a library that does, or a header that
#    names a widget class (a declaration whose definition needs widgets);
#  - the store names of the MP3 job are written out only in shared/engineprotocol.h, and both the
#    engine and the compression dialog include it.
#   scripts/check-layering.sh [BUILD_DIR]   (default build/)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cmake --graphviz="$work/targets.dot" "$build" >/dev/null
ninja -C "$build" -t deps >"$work/deps.txt"
widgets_dir="$(qmake6 -query QT_INSTALL_HEADERS 2>/dev/null || echo /usr/include/x86_64-linux-gnu/qt6)/QtWidgets"
python3 - "$work" "$build" "$widgets_dir" <<'EOF'
import collections, os, re, sys

work, build, widgets_dir = sys.argv[1:4]
src = os.getcwd()

# Targets and what each links, directly or through others.
names, links = {}, collections.defaultdict(set)
for line in open(os.path.join(work, "targets.dot")):
    m = re.match(r'\s*"(node\d+)" \[ label = "([^"]+)"', line)
    if m:
        names[m.group(1)] = m.group(2).replace("\\n", "")
    m = re.match(r'\s*"(node\d+)" -> "(node\d+)"', line)
    if m:
        links[m.group(1)].add(m.group(2))
def closure(node):
    seen, todo = set(), [node]
    while todo:
        for d in links[todo.pop()]:
            if d not in seen:
                seen.add(d)
                todo.append(d)
    return {names[n] for n in seen}
uses_widgets = {name: "Qt6::Widgets" in closure(node) for node, name in names.items()}

# Objects: their target, their source and the source-tree headers they were compiled with.
build_rel = os.path.relpath(os.path.abspath(build), src)
objects, current = [], None
for line in open(os.path.join(work, "deps.txt")):
    if not line.startswith(" "):
        m = re.match(r"\S*?CMakeFiles/([^/]+)\.dir/\S+\.o:", line)
        current = [m.group(1), None, []] if m else None
        if current:
            objects.append(current)
        continue
    if current is None or not line.strip():
        continue
    path = os.path.relpath(os.path.normpath(os.path.join(build, line.strip())), src)
    if path.startswith(".."):
        if current[1] is None:
            current[1] = path
        if path.startswith(widgets_dir) or "/QtWidgets/" in path:
            current[2].append(path)
        continue
    if current[1] is None:
        current[1] = path
    elif not path.startswith(build_rel + "/"):
        current[2].append(path)

owner = {}
for target, source, _ in objects:
    if source and "/tests/" not in source:
        owner.setdefault(source, target)
def header_owner(header):
    base = os.path.splitext(header)[0]
    return owner.get(base + ".cpp") or owner.get(base + ".c")

widget_classes = set(os.listdir(widgets_dir)) if os.path.isdir(widgets_dir) else set()
names_widget = {}
def names_widget_class(header):
    if header not in names_widget:
        text = open(header, errors="replace").read()
        names_widget[header] = sorted({c for c in re.findall(r"\bclass (Q\w+);", text) if c in widget_classes})
    return names_widget[header]

problems = set()
reader_drivers = ("bench/reading/", "screenshots/")
for target, source, headers in objects:
    if not source or source.startswith(build_rel + "/"):
        continue
    for header in headers:
        if header.startswith("reader/") and not source.startswith("reader/") and not source.startswith(reader_drivers):
            problems.add(f"{source} includes the reader's {header}")
    if uses_widgets.get(target, True):
        continue
    for header in headers:
        if header.startswith(".."):
            problems.add(f"{source} ({target}, no widgets) includes {header}")
            continue
        if not header.endswith(".h"):
            continue
        o = header_owner(header)
        if o and uses_widgets.get(o, False):
            problems.add(f"{source} ({target}, no widgets) includes {header} of {o}")
        if names_widget_class(header):
            problems.add(f"{source} ({target}, no widgets) includes {header}, which names "
                         + ", ".join(names_widget_class(header)))

# The MP3 job's store names.
protocol = "shared/engineprotocol.h"
job_names = ["Dravelin Caller", "Dravelin Error Message", "WaveFileName", "MP3FileName", "OutputFileName"]
for folder in ("platform", "shared", "audio", "encoder", "reader", "tools"):
    for root, _, files in os.walk(folder):
        if "/tests" in root or root.endswith("tests"):
            continue
        for f in files:
            path = os.path.join(root, f)
            if not f.endswith((".cpp", ".h")) or path == protocol:
                continue
            text = open(path, errors="replace").read()
            for n in job_names:
                if f'"{n}"' in text:
                    problems.add(f"{path} writes out the MP3 job's \"{n}\" (it belongs in {protocol})")
for side in ("encoder/dravelindlg.cpp", "audio/dialogs/mp3compressdialog.cpp"):
    if not any(s == side and protocol in h for _, s, h in objects):
        problems.add(f"{side} does not include {protocol}")

for p in sorted(problems):
    print(p)
if not objects:
    sys.exit("no compiled objects recorded in " + build)
if problems:
    sys.exit(f"{len(problems)} includes run the wrong way")
print(f"{len(objects)} objects: includes run the right way")
EOF
