#!/usr/bin/env python3
"""Checks that src/ keeps one direction of dependency.

The table is cmake/ZaridLayers.cmake: directories bottom up, tier by tier, and
the QML modules bottom up. A C++ file may include a project header from its
own directory or from a directory listed before it; a QML file may import its
own module or a module listed before it. Any other include or import, and any
source directory the table does not place, fails the check.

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

if faults:
    print("The layering is broken (table: cmake/ZaridLayers.cmake):")
    print("\n".join("  " + f for f in faults))
    sys.exit(1)
print(f"check-layers: {len(dirs)} folders and {len(modules)} QML modules keep one direction")
