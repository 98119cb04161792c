#!/usr/bin/env bash
# Checks which way the includes of a built tree run, from the headers each object was compiled
# with (ninja's record) and the libraries each target links (cmake's graph):
#  - nothing outside reader/ includes a reader header, but the reading and editing benchmarks
#    and the screenshot renderer, which drive the reader's own windows, and the fuzz harnesses of
#    the reader's parsers (their includes read from the sources, as they build apart);
#  - no target that links no widgets includes a header of a library that does, or a header that
#    names a widget class (a declaration whose definition needs widgets);
#  - the store names and message numbers of the MP3 job are written out only in
#    shared/engineprotocol.h (a number also as WM_USER + n) among the sources of the programs,
#    the benchmarks and the screenshot renderer, and both the engine and the compression dialog
#    include it.
#   scripts/check-layering.sh [BUILD_DIR]   (default build/)
#   scripts/check-layering.sh --self-test   plants the protocol's names and numbers in sample
#                                           code, as they are usually written, and in a file of
#                                           each checked folder, and checks that each is caught
#                                           (needs no build)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
if [ "$build" != --self-test ]; then
  cmake --graphviz="$work/targets.dot" "$build" >/dev/null
  ninja -C "$build" -t deps >"$work/deps.txt"
fi
widgets_dir="$(qmake6 -query QT_INSTALL_HEADERS 2>/dev/null || echo /usr/include/x86_64-linux-gnu/qt6)/QtWidgets"
python3 - "$work" "$build" "$widgets_dir" <<'EOF'
import collections, os, re, sys

work, build, widgets_dir = sys.argv[1:4]
src = os.getcwd()

# The MP3 job's protocol: the store names and message numbers shared/engineprotocol.h defines are
# written out there only. A string literal equal to one of its names, or a whole number equal to
# one of its message numbers (in any base, also as WM_USER + n), fails in the programs' sources
# (tests aside). Three names also mean something else, and fail only on the sides of the job that
# would mean it.
protocol = "shared/engineprotocol.h"
other_meaning = {  # name: (folders where it is the job's, what it means elsewhere)
    r"Parlanto\\Running": (("audio/", "encoder/"), "the key of the reader's own window"),
    r"Parlanto\\Path": (("audio/", "encoder/"), "the key of the reader's folders"),
    "Dravelin": (("audio/",), "the engine's own name"),
}
wm_user = int(re.search(r"\bWM_USER\s*=\s*(0[xX][0-9a-fA-F]+|\d+)", open("platform/ipc/ipc.h").read()).group(1), 0)

def literals(text):
    """The string literals and whole numbers of C++ source outside comments, as written; a
    number written as WM_USER + n (any namespace) counts as the number it makes."""
    strings, numbers, i, n = [], [], 0, len(text)
    after_wm_user = False  # the last token was WM_USER, then maybe a +
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            i = text.find("\n", i)
            i = n if i < 0 else i
        elif text.startswith("/*", i):
            i = text.find("*/", i + 2)
            i = n if i < 0 else i + 2
        elif c.isspace():
            i += 1
            continue
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            if c == '"':
                strings.append(text[i + 1:j])
            i = j + 1
        elif c.isdigit() and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] in "_.")):
            m = re.match(r"(0[xX][0-9a-fA-F']+|0[bB][01']+|[0-9']+)([uUlLzZ]*)(?![\w.])", text[i:])
            if m:
                digits = m.group(1).replace("'", "")
                base = 16 if digits[:2] in ("0x", "0X") else 2 if digits[:2] in ("0b", "0B") else 8 if len(digits) > 1 and digits[0] == "0" else 10
                try:
                    value = int(digits[2:] if base in (16, 2) else digits, base)
                    numbers.append(value)
                    if after_wm_user == "+":
                        numbers.append(wm_user + value)
                except ValueError:
                    pass
                i += m.end()
            else:
                i += 1
        elif c.isalnum() or c == "_":
            j = i
            while j < n and (text[j].isalnum() or text[j] == "_"):
                j += 1
            after_wm_user = text[i:j] == "WM_USER"
            i = j
            continue
        elif c == "+" and after_wm_user is True:
            after_wm_user = "+"
            i += 1
            continue
        else:
            i += 1
        after_wm_user = False
    return strings, numbers

header = open(protocol).read()
protocol_names = {v: k for k, v in re.findall(r'constexpr\s+const\s+char\s*\*\s*(\w+)\s*=\s*"((?:\\.|[^"\\])*)"', header)}
protocol_messages = {int(v, 0): k for k, v in re.findall(r"constexpr\s+std::uint32_t\s+(\w+)\s*=\s*(0[xX][0-9a-fA-F]+|\d+)", header)}

def protocol_findings(path, text):
    """What a program source at `path` writes out of the protocol."""
    found = set()
    strings, numbers = literals(text)
    for s in strings:
        if s in protocol_names and (s not in other_meaning or path.startswith(other_meaning[s][0])):
            found.add(f'{path} writes out the MP3 job\'s "{s}" ({protocol_names[s]} of {protocol})')
    for number in numbers:
        if number in protocol_messages:
            found.add(f"{path} writes out the MP3 job's message number {number:#x} ({protocol_messages[number]} of {protocol})")
    return found

# Where the protocol may not be written out: the C++ sources of every program and library, the
# benchmarks and the screenshot renderer. The tests, the fuzz harnesses and the benchmarks' shell
# scripts (which can include no header) speak it from outside, as another program would.
protocol_folders = ("platform", "shared", "audio", "encoder", "reader", "tools", "bench", "screenshots")

def protocol_problems(top):
    found = set()
    for folder in protocol_folders:
        for root, _, files in os.walk(os.path.join(top, folder)):
            rel = os.path.relpath(root, top)
            if "/tests" in rel or rel.endswith("tests"):
                continue
            for f in files:
                path = os.path.join(rel, f)
                if not f.endswith((".cpp", ".h")) or path == protocol:
                    continue
                found |= protocol_findings(path, open(os.path.join(top, path), errors="replace").read())
    return found

if build == "--self-test":
    progress = next(m for m, name in protocol_messages.items() if name == "WM_ENCODER_PROGRESS")
    offset = progress - wm_user
    # Each planted line must be caught, each harmless one not.
    planted = [
        f"plat::ipc::WM_USER + {offset:#x}",
        f"::plat::ipc::WM_USER+{offset}",
        f"WM_USER  +\n  {offset:#X}u",
        f"SendMessage(caller, (WM_USER + {offset:#x}), percent, 0);",
        f"{progress:#x}",
        f"{progress}",
        'reg.Query("Dravelin Error Message")',
    ]
    harmless = [
        f"WM_USER + {offset + 1:#x}",
        f"WM_USER - {offset:#x}",
        f"WM_USER * {offset:#x}",
        f"MY_WM_USER + {offset:#x}",
        f"// WM_USER + {offset:#x}",
        f'"WM_USER + {offset:#x}"',
        f"WM_USER + {offset:#x}.5",
    ]
    failed = [f"not caught: {line!r}" for line in planted if not protocol_findings("audio/planted.cpp", line)]
    failed += [f"caught, though harmless: {line!r}" for line in harmless if protocol_findings("audio/planted.cpp", line)]
    # A number written out in a source of each checked folder is found there, one in a test is not.
    tree = os.path.join(work, "tree")
    sources = ["platform/ipc/planted.cpp", "shared/planted.h", "audio/dialogs/planted.cpp", "encoder/planted.cpp",
               "reader/window/planted.cpp", "tools/wordbar/planted.cpp", "bench/reading/planted.cpp",
               "screenshots/planted.cpp"]
    spared = ["bench/tests/planted.cpp", "reader/window/tests/planted.cpp", "fuzz/planted.cpp"]
    for path in sources + spared:
        os.makedirs(os.path.dirname(os.path.join(tree, path)), exist_ok=True)
        with open(os.path.join(tree, path), "w") as f:
            f.write(f"int progress = {progress:#x};\n")
    found = {line.split(" ", 1)[0] for line in protocol_problems(tree)}
    failed += [f"not caught in {path}" for path in sources if path not in found]
    failed += [f"caught in {path}, which speaks it from outside" for path in spared if path in found]
    for line in failed:
        print(line)
    checked = len(planted) + len(harmless) + len(sources) + len(spared)
    if failed:
        sys.exit(f"{len(failed)} of {checked} planted lines and files judged wrongly")
    print(f"{len(planted)} planted protocol names and numbers caught, {len(harmless)} harmless lines passed, "
          f"a number caught in {len(sources)} folders' sources and passed in {len(spared)} tests and harnesses")
    sys.exit(0)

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
# What drives the reader's own windows (the reading and editing benchmarks, the screenshot
# renderer) and the fuzz harnesses of the reader's parsers.
fuzz_readers = ("fuzz/fuzz_controltags.cpp", "fuzz/fuzz_document.cpp", "fuzz/fuzz_langpicture.cpp",
                "fuzz/fuzz_openrequest.cpp", "fuzz/fuzz_tagpaint.cpp")
reader_drivers = ("bench/reading/", "bench/editing/", "screenshots/") + fuzz_readers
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

# The fuzz harnesses build apart (build-fuzz/, scripts/fuzz.sh), so their includes are read from
# the sources: a header name found only under reader/ is the reader's.
header_homes = collections.defaultdict(set)
for root, dirs, files in os.walk("."):
    dirs[:] = [d for d in dirs if not d.startswith((".", "build"))]
    for f in files:
        if f.endswith(".h"):
            header_homes[f].add(os.path.relpath(root, "."))
for f in sorted(os.listdir("fuzz")):
    path = "fuzz/" + f
    if not f.endswith((".cpp", ".h")) or path.startswith(reader_drivers):
        continue
    for name in re.findall(r'^\s*#\s*include\s*"([^"]+)"', open(path, errors="replace").read(), re.M):
        homes = header_homes.get(os.path.basename(name), set())
        if homes and all(h == "reader" or h.startswith("reader/") for h in homes):
            problems.add(f"{path} includes the reader's {name}")

if len(protocol_names) < 8 or len(protocol_messages) < 2:
    problems.add(f"{protocol}: found only {len(protocol_names)} names and {len(protocol_messages)} message numbers in it")
problems |= protocol_problems(".")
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
