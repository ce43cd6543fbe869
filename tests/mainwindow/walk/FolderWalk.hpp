#pragma once
// A seeded random walk over the main window's owners and view models, the
// way model-based tests of file managers and editors work: each step is
// chosen by the seed among what a user could do now (open a folder, select,
// edit in the editor, undo, Escape, change mode, copy and paste edits, rate
// and flag by keys, rename, move and copy between folders, split by date,
// apply in either mode, stop it, answer the prompts, or kill the window and
// build it again over the same folders) or what another program could do
// behind the window's back (rename, delete or replace a photo file, rewrite
// a folder's sidecar, touch a photo, move it away and back, put a link or a
// second name of another photo's file under a planned photo's name), also at
// the moment between a render's last check and its install, and after every
// step the state on disk and in the window is checked against a model the
// walk keeps itself.
//
// Needs a QGuiApplication (offscreen is fine) on the calling thread.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace zarid::walk {

struct WalkOptions {
    std::uint64_t seed = 1;
    int steps = 300;
    std::filesystem::path samples; // the camera samples
    bool echo = false;             // print each step as it runs
    // A failed walk leaves its folders for a look (their place is reported).
    bool keep = false;
};

struct WalkReport {
    bool passed = true;
    // What broke, the seed and the list of steps that led there.
    std::string failure;
    std::vector<std::string> steps;
    // How often each kind of step ran.
    std::map<std::string, int> counts;
};

WalkReport runFolderWalk(const WalkOptions& options);

} // namespace zarid::walk
