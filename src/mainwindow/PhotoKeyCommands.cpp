/*
 * Carries out an already decided key command and reports whether it was taken. A single switch
 * sends flags and ratings to the library's rating store, selection moves and edits to the library
 * itself, and file work to the clipboard and photo operations. The selection is read afresh on
 * each call, so nothing is remembered between keys.
 */
#include "mainwindow/PhotoKeyCommands.hpp"

#include "library/ImageFlag.hpp"
#include "library/services/PhotoLibrary.hpp"
#include "library/services/PhotoOperations.hpp"
#include "library/views/GalleryRules.hpp"
#include "platform/FileClipboard.hpp"

namespace zarid {

using mainwindow::KeyCommand;

bool PhotoKeyCommands::perform(const mainwindow::KeyDecision& d) {
    PhotoLibrary& library = library_;
    // Gives an empty name when no photo is selected; the flag and rating commands pass that on
    // unchanged.
    const auto selectedName = [&library] {
        const auto s = library.selectedImageURL();
        return s ? s->filename().string() : std::string();
    };
    switch (d.command) {
    case KeyCommand::toggleFlag:
        library.ratingStore()->toggleFlag(d.boolValue ? ImageFlag::reject : ImageFlag::pick, selectedName());
        return true;
    case KeyCommand::clearFlag: library.ratingStore()->clearFlag(selectedName()); return true;
    case KeyCommand::setRating: library.ratingStore()->setRating(std::int64_t(d.intValue), selectedName()); return true;
    case KeyCommand::selectPrevious: library.selectPrevious(); return true;
    case KeyCommand::selectNext:
        // With nothing selected, the first filtered photo is taken. selectImage needs a position
        // in the unfiltered listing, hence the translation through unfilteredIndex.
        if (!library.selectedIndex() && !library.filteredImageURLs().empty()) {
            if (const auto at = library.unfilteredIndex(library.filteredImageURLs().front())) library.selectImage(*at);
        } else {
            library.selectNext();
        }
        return true;
    case KeyCommand::moveSelection: library.moveSelection(d.intValue); return true;
    case KeyCommand::copyFiles:
        if (!clipboard_) return false;
        clipboard_->writeFiles(library.selectionTargets());
        return true;
    case KeyCommand::copyEdits: {
        // The selected photo is the source of the edits; without one, the first selection target
        // stands in, and with neither the command is not taken.
        auto source = library.selectedImageURL();
        if (!source) {
            const auto targets = library.selectionTargets();
            if (targets.empty()) return false;
            source = targets.front();
        }
        library.copyEdits(QString::fromStdString(source->string()));
        return true;
    }
    case KeyCommand::pasteFiles: {
        // Pasting needs a clipboard, the photo operations and an open folder as the destination.
        if (!clipboard_ || !photos_ || !library.currentFolderURL()) return false;
        const auto files = gallery::clipboardPhotos(clipboard_->readFiles());
        if (files.empty()) return false;
        // boolValue chooses between moving the files into the open folder and copying them there.
        if (d.boolValue) photos_->movePhotos(files, *library.currentFolderURL());
        else photos_->copyPhotos(files, *library.currentFolderURL());
        return true;
    }
    case KeyCommand::pasteEdits: library.pasteEdits(); return true;
    case KeyCommand::duplicate:
        if (!photos_) return false;
        photos_->duplicateInPlace(library.selectionTargets());
        return true;
    default: return false;
    }
}

} // namespace zarid
