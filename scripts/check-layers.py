#!/usr/bin/env python3
"""Checks that src/ keeps one direction of dependency.

The table is cmake/ZaridLayers.cmake: directories bottom up, tier by tier, and
the QML modules bottom up. A C++ file may include a project header from its
own directory or from a directory listed before it; a QML file may import its
own module or a module listed before it. Any other include or import, and any
source directory the table does not place, fails the check.

The build follows the same table: the top-level CMakeLists.txt adds every
folder of src/ through zarid_add_layer_dirs(), in the table's order. So every
folder the table places has a CMakeLists.txt, no CMakeLists.txt of src/ adds
a subfolder itself or sits where the table does not look, the QML modules are
made in the table's module order, and a target made in src/ links or
depends only on targets made in its own folder or a folder listed before it.

    scripts/check-layers.py [ROOT]     exit 0 when clean, 1 with the faults listed
"""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
table = (root / "cmake" / "ZaridLayers.cmake").read_text()


def cmake_list(name):
    m = re.search(r"set\(" + name + r"\s+([^)]*)\)", table)
    if not m:
        sys.exit(f"check-layers: {name} is missing from cmake/ZaridLayers.cmake")
    return [w for w in re.sub(r"#[^\n]*", "", m.group(1)).split()]


dirs = []
for tier in ("BASE", "DOMAIN", "SERVICES", "VIEWS"):
    dirs += cmake_list("ZARID_LAYER_" + tier)
rank = {d: i for i, d in enumerate(dirs)}

modules = []   # names in order, first occurrence wins
qml_dir = {}   # directory -> module
for entry in cmake_list("ZARID_LAYER_QML"):
    name, _, folder = entry.partition("=")
    if name not in modules:
        modules.append(name)
    qml_dir[folder] = name
module_rank = {m: i for i, m in enumerate(modules)}

src = root / "src"
faults = []
include_re = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
import_re = re.compile(r"^\s*import\s+(Zarid(?:\.\w+)+)", re.M)

for path in sorted(src.rglob("*")):
    if path.suffix not in (".hpp", ".cpp", ".h", ".qml"):
        continue
    rel = path.relative_to(src)
    folder = rel.parent.as_posix()
    text = path.read_text(errors="replace")
    if path.suffix == ".qml":
        module = qml_dir.get(folder)
        if module is None:
            faults.append(f"src/{rel}: the folder {folder} is no QML module's in the table")
            continue
        for m in import_re.finditer(text):
            used = m.group(1)
            line = text.count("\n", 0, m.start()) + 1
            if used not in module_rank:
                faults.append(f"src/{rel}:{line}: imports {used}, a module the table does not know")
            elif module_rank[used] > module_rank[module]:
                faults.append(f"src/{rel}:{line}: {module} imports {used}, which stands above it")
        continue
    if folder not in rank:
        faults.append(f"src/{rel}: the folder {folder} has no place in the table")
        continue
    for m in include_re.finditer(text):
        header = pathlib.PurePosixPath(m.group(1))
        if len(header.parts) < 2 or not (src / header).exists():
            continue  # a generated or same-folder header
        used = header.parent.as_posix()
        line = text.count("\n", 0, m.start()) + 1
        if used not in rank:
            faults.append(f"src/{rel}:{line}: includes {header}, from a folder the table does not place")
        elif rank[used] > rank[folder]:
            faults.append(f"src/{rel}:{line}: {folder} includes {header}, which stands above it")

# The build: which folders CMake adds, in which order, and what links what.
top = root / "CMakeLists.txt"
top_text = re.sub(r"#[^\n]*", "", top.read_text()) if top.exists() else ""
if not re.search(r"^\s*zarid_add_layer_dirs\s*\(\s*\)", top_text, re.M):
    faults.append("CMakeLists.txt: does not add the folders of src/ with zarid_add_layer_dirs()")
for m in re.finditer(r"add_subdirectory\s*\(\s*([^)\s]*)", top_text):
    if re.match(r"(\$\{CMAKE_(CURRENT_)?SOURCE_DIR\}/)?src\b", m.group(1)):
        line = top_text.count("\n", 0, m.start()) + 1
        faults.append(f"CMakeLists.txt:{line}: adds {m.group(1)} itself; the table adds every folder of src/")

for d in dirs:
    if not (src / d / "CMakeLists.txt").exists():
        faults.append(f"src/{d}: placed by the table but has no CMakeLists.txt, so the build cannot add it")

command_re = re.compile(r"\b(\w+)\s*\(((?:[^()]|\([^()]*\))*)\)")
defining = {"zarid_library", "zarid_qml_module", "add_library", "qt_add_library", "add_executable",
            "qt_add_executable", "add_custom_target"}
linking = {"zarid_library", "target_link_libraries", "add_dependencies"}
target_dir = {}    # target -> folder that makes it
module_dir = {}    # QML module -> folder whose CMakeLists makes it
uses = []          # (file, line, folder, target, a word it links or depends on)
for path in sorted(src.rglob("CMakeLists.txt")):
    rel = path.relative_to(root).as_posix()
    folder = path.parent.relative_to(src).as_posix()
    if folder not in rank:
        faults.append(f"{rel}: sits in a folder the table does not place, so the build never adds it")
        continue
    text = re.sub(r"#[^\n]*", "", path.read_text())
    for m in command_re.finditer(text):
        command, words = m.group(1).lower(), m.group(2).split()
        line = text.count("\n", 0, m.start()) + 1
        if command == "add_subdirectory":
            faults.append(f"{rel}:{line}: adds the subfolder {' '.join(words)} itself; "
                          "the table adds every folder of src/ (zarid_add_layer_dirs)")
        if not words:
            continue
        if command in defining:
            target_dir.setdefault(words[0], folder)
        if command in linking:
            for w in list(re.finditer(r"\S+", m.group(2)))[1:]:
                uses.append((rel, text.count("\n", 0, m.start(2) + w.start()) + 1, folder, words[0], w.group()))
        for uri in re.findall(r"\bURI\s+(\S+)", m.group(2)):
            if uri not in module_rank:
                faults.append(f"{rel}:{line}: makes the QML module {uri}, which the table does not know")
            else:
                module_dir.setdefault(uri, folder)

for rel, line, folder, target, used in uses:
    own = target_dir.get(target, folder)
    there = target_dir.get(used)
    if there is not None and rank[there] > rank[own]:
        faults.append(f"{rel}:{line}: {target} ({own}) links {used} ({there}), which stands above it")

made = [m for m in modules if m in module_dir]
for m in modules:
    if m not in module_dir:
        faults.append(f"no CMakeLists.txt of src/ makes the QML module {m} the table lists")
for lower, upper in zip(made, made[1:]):
    if rank[module_dir[lower]] > rank[module_dir[upper]]:
        faults.append(f"src/{module_dir[upper]}: makes {upper} before src/{module_dir[lower]} makes {lower}, "
                      "against the table's module order")

if faults:
    print("The layering is broken (table: cmake/ZaridLayers.cmake):")
    print("\n".join("  " + f for f in faults))
    sys.exit(1)
print(f"check-layers: {len(dirs)} folders, {len(modules)} QML modules and {len(target_dir)} targets "
      "keep one direction, and CMake adds the folders in the table's order")
