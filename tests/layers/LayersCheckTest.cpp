// The layering check run over a tree of two areas: the base, a domain
// library with its services and views, and the app. Each planted fault must
// make the check fail and name the fault; the clean tree passes.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "support/TestSupport.hpp"

namespace {

namespace fs = std::filesystem;
using zarid::test::TempDir;

// Result of one run of the check. The output holds both stdout and stderr, because the command
// ends in 2>&1.
struct Outcome {
    // Stays -1 when the pipe can't be opened, and is set to -1 when the command didn't exit
    // normally. Neither expected status, 0 or 1, can then match by accident.
    int status = -1;
    std::string output;
};

// Makes the parent folders first, so a plant may name a folder the clean tree doesn't have, such
// as src/shop/extra.
void put(const fs::path& file, std::string_view text) {
    fs::create_directories(file.parent_path());
    zarid::test::writeFile(file, text);
}

void writeCleanTree(const fs::path& root) {
    // Tiers run from the base upwards, and inside a tier the order counts as well: app comes after
    // shop/views and may link it. The QML entries map a module to its folder, and their order is
    // the order in which the modules must be made.
    put(root / "cmake/ZaridLayers.cmake",
        "set(ZARID_LAYER_BASE core)\n"
        "set(ZARID_LAYER_DOMAIN shop)\n"
        "set(ZARID_LAYER_SERVICES shop/services)\n"
        "set(ZARID_LAYER_VIEWS shop/views app)\n"
        "set(ZARID_LAYER_QML\n    Zarid.Shop=shop/qml\n    Zarid.App=app/qml)\n");
    put(root / "CMakeLists.txt", "project(fixture)\n# The folders of src/, tier by tier.\nzarid_add_layer_dirs()\n");
    put(root / "src/core/CMakeLists.txt", "zarid_library(zarid_core SOURCES Core.cpp)\n");
    put(root / "src/core/Core.hpp", "#pragma once\n");
    put(root / "src/core/Core.cpp", "#include \"core/Core.hpp\"\n");
    put(root / "src/shop/CMakeLists.txt", "zarid_library(zarid_shop\n  SOURCES Shop.cpp\n  PUBLIC_LIBS zarid_core)\n");
    put(root / "src/shop/Shop.hpp", "#pragma once\n#include \"core/Core.hpp\"\n");
    put(root / "src/shop/Shop.cpp", "#include \"shop/Shop.hpp\"\n");
    // The BackDependency plant is appended after this conditional return(), so the check must
    // still see what follows it. Qt6::Core is no target of this tree, and linking it is not a
    // fault.
    put(root / "src/shop/services/CMakeLists.txt",
        "if(ZARID_FUZZ)\n  return()\nendif()\n"
        "zarid_library(zarid_shop_services SOURCES Till.cpp PUBLIC_LIBS zarid_shop Qt6::Core)\n");
    put(root / "src/shop/services/Till.hpp", "#pragma once\n#include \"shop/Shop.hpp\"\n");
    put(root / "src/shop/services/Till.cpp", "#include \"shop/services/Till.hpp\"\n");
    // The qml folder has no CMakeLists.txt of its own; its module is made here, from shop/views.
    // The link stands in a separate target_link_libraries call, so the clean tree covers that form
    // next to PUBLIC_LIBS.
    put(root / "src/shop/views/CMakeLists.txt",
        "file(GLOB qml_files RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ../qml/*.qml)\n"
        "zarid_qml_module(zarid_shop_views URI Zarid.Shop QML_FILES ${qml_files} SOURCES Counter.cpp)\n"
        "target_link_libraries(zarid_shop_views PUBLIC zarid_shop_services Qt6::Quick)\n");
    put(root / "src/shop/views/Counter.hpp", "#pragma once\n#include \"shop/services/Till.hpp\"\n");
    put(root / "src/shop/views/Counter.cpp", "#include \"shop/views/Counter.hpp\"\n");
    put(root / "src/shop/qml/Counter.qml", "import QtQuick\nItem {}\n");
    // The app uses Qt's own commands instead of the zarid_ helpers. Both qt_ calls name the same
    // target, zarid, so it counts once.
    put(root / "src/app/CMakeLists.txt",
        "qt_add_executable(zarid main.cpp)\n"
        "qt_add_qml_module(zarid URI Zarid.App VERSION 1.0 QML_FILES qml/Main.qml)\n"
        "target_link_libraries(zarid PRIVATE zarid_shop_views)\n");
    put(root / "src/app/main.cpp", "#include \"shop/views/Counter.hpp\"\nint main() {}\n");
    put(root / "src/app/qml/Main.qml", "import QtQuick\nimport Zarid.Shop\nCounter {}\n");
}

// Runs the check through the shell and collects what it prints. The root stands in single quotes,
// so a path with spaces remains one argument.
Outcome runCheck(const fs::path& root) {
    const std::string command =
        std::string(ZARID_PYTHON) + " " + ZARID_CHECK_LAYERS + " '" + root.string() + "' 2>&1";
    Outcome outcome;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return outcome;
    // Reads blocks of up to 4096 bytes until fread gives 0. The pipe has to be drained before
    // pclose, or a check that is still writing could be stopped by SIGPIPE and lose its exit code.
    std::array<char, 4096> buffer{};
    while (const size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) outcome.output.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    // pclose gives a wait status, not the exit code. On Linux an exit with 1 arrives as 256, and
    // WEXITSTATUS turns it back into 1.
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

// Ties the planted failures to their plants: the same tree without one must pass.
TEST(LayersCheck, CleanTreePasses) {
    TempDir dir;
    writeCleanTree(dir.path());
    const Outcome outcome = runCheck(dir.path());
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    // The five are zarid_core, zarid_shop, zarid_shop_services, zarid_shop_views and zarid. A new
    // target in the clean tree changes this number.
    EXPECT_NE(outcome.output.find("5 targets keep one direction"), std::string::npos) << outcome.output;
}

struct Plant {
    const char* name;
    const char* file;     // relative to the tree's root
    const char* text;     // appended to the file; nullptr removes it
    // Matters only when the file exists; a missing file is written whole either way.
    bool replace;         // the text replaces the file instead
    // Each fragment may stand anywhere in the output; their order and any further messages are not
    // checked.
    std::vector<std::string> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in Plant's namespace.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const Plant& plant, std::ostream* out) { *out << plant.name; }

class PlantedFault : public testing::TestWithParam<Plant> {};

TEST_P(PlantedFault, FailsAndNamesIt) {
    const Plant& plant = GetParam();
    TempDir dir;
    writeCleanTree(dir.path());
    const fs::path file = dir.path() / plant.file;
    // Removal comes first because the other branches need a text, and the existence test comes
    // before readFile, which needs a file to append to.
    if (!plant.text)
        fs::remove(file);
    else if (plant.replace || !fs::exists(file))
        put(file, plant.text);
    else
        put(file, zarid::test::readFile(file) + plant.text);

    const Outcome outcome = runCheck(dir.path());
    // Exactly 1, not just any failure: the shell gives 127 when it can't find the command. An
    // uncaught Python exception also exits with 1, so the fragments below must match as well.
    EXPECT_EQ(outcome.status, 1) << outcome.output;
    for (const std::string& fragment : plant.expected)
        EXPECT_NE(outcome.output.find(fragment), std::string::npos) << "missing: " << fragment << "\n" << outcome.output;
}

INSTANTIATE_TEST_SUITE_P(
    LayersCheck, PlantedFault,
    testing::Values(
        Plant{"BackInclude", "src/shop/Shop.cpp", "#include \"shop/services/Till.hpp\"\n", false,
              {"src/shop/Shop.cpp:2: shop includes shop/services/Till.hpp, which stands above it"}},
        Plant{"BackImport", "src/shop/qml/Counter.qml", "import Zarid.App\n", false,
              {"src/shop/qml/Counter.qml:3: Zarid.Shop imports Zarid.App, which stands above it"}},
        Plant{"AreaAddsItsServices", "src/shop/CMakeLists.txt",
              "if(NOT ZARID_FUZZ)\n  add_subdirectory(services)\nendif()\n", false,
              {"src/shop/CMakeLists.txt:5: adds the subfolder services itself"}},
        Plant{"BackLink", "src/shop/CMakeLists.txt", "target_link_libraries(zarid_shop PUBLIC zarid_shop_views)\n",
              false, {"src/shop/CMakeLists.txt:4: zarid_shop (shop) links zarid_shop_views (shop/views), which stands above it"}},
        Plant{"BackLinkInLibraryHelper", "src/core/CMakeLists.txt",
              "zarid_library(zarid_core SOURCES Core.cpp\n  PRIVATE_LIBS zarid_shop)\n", true,
              {"src/core/CMakeLists.txt:2: zarid_core (core) links zarid_shop (shop), which stands above it"}},
        Plant{"BackDependency", "src/shop/services/CMakeLists.txt", "add_dependencies(zarid_shop_services zarid)\n",
              false, {"zarid_shop_services (shop/services) links zarid (app), which stands above it"}},
        Plant{"PlacedFolderNotAdded", "src/shop/services/CMakeLists.txt", nullptr, false,
              {"src/shop/services: placed by the table but has no CMakeLists.txt"}},
        Plant{"CMakeListsOutsideTheTable", "src/shop/extra/CMakeLists.txt", "zarid_library(zarid_extra SOURCES E.cpp)\n",
              false, {"src/shop/extra/CMakeLists.txt: sits in a folder the table does not place"}},
        Plant{"TopLevelAddsAreasItself", "CMakeLists.txt", "add_subdirectory(src/core)\nadd_subdirectory(src/shop)\n",
              true,
              {"CMakeLists.txt: does not add the folders of src/ with zarid_add_layer_dirs()",
               "CMakeLists.txt:1: adds src/core itself", "CMakeLists.txt:2: adds src/shop itself"}},
        Plant{"TableModuleNotMade", "src/app/CMakeLists.txt",
              "qt_add_executable(zarid main.cpp)\nqt_add_qml_module(zarid URI Zarid.Shop VERSION 1.0 QML_FILES qml/Main.qml)\n",
              true, {"no CMakeLists.txt of src/ makes the QML module Zarid.App the table lists"}},
        Plant{"UnknownQmlModule", "src/shop/views/CMakeLists.txt",
              "zarid_qml_module(zarid_shop_extra URI Zarid.Extra QML_FILES ../qml/Counter.qml)\n", false,
              {"src/shop/views/CMakeLists.txt:4: makes the QML module Zarid.Extra, which the table does not know"}},
        // The table lists the app's module first, but the shop's views,
        // added earlier, make theirs first.
        Plant{"QmlModulesOutOfOrder", "cmake/ZaridLayers.cmake",
              "set(ZARID_LAYER_BASE core)\nset(ZARID_LAYER_DOMAIN shop)\nset(ZARID_LAYER_SERVICES shop/services)\n"
              "set(ZARID_LAYER_VIEWS shop/views app)\nset(ZARID_LAYER_QML Zarid.App=app/qml Zarid.Shop=shop/qml)\n",
              true, {"src/shop/views: makes Zarid.Shop before src/app makes Zarid.App, against the table's module order"}}),
    [](const testing::TestParamInfo<Plant>& info) { return std::string(info.param.name); });

} // namespace
