#pragma once
// The keys that act on the library's photos: flags and ratings of the
// selected photo, moving the selection, copying and pasting files (through
// the system clipboard) and edits, and duplicating in place. GUI thread only.
#include "mainwindow/KeyRouter.hpp"

namespace zarid {

class PhotoLibrary;
class PhotoOperations;

namespace platform {
class FileClipboard;
}

class PhotoKeyCommands {
public:
    // clipboard and photos may be null: their commands are then not taken.
    PhotoKeyCommands(PhotoLibrary& library, platform::FileClipboard* clipboard, PhotoOperations* photos)
        : library_(library), clipboard_(clipboard), photos_(photos) {}

    // True when the decision was one of these commands and it was carried out.
    bool perform(const mainwindow::KeyDecision& decision);

private:
    PhotoLibrary& library_;
    platform::FileClipboard* clipboard_;
    PhotoOperations* photos_;
};

} // namespace zarid
