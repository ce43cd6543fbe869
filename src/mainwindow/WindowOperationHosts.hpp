#pragma once
// What the window's operations (photo navigation, the edit history, the
// template card's slot 1) reach of the window: the mode, the editor's
// session and document, the recipes view's identity and the library row's
// thumbnails. GUI thread only.
#include <functional>

#include "mainwindow/handlers/EditHistoryCommands.hpp"
#include "mainwindow/handlers/PhotoNavigation.hpp"
#include "mainwindow/handlers/SlotOneRender.hpp"

namespace zarid {

class EditorSession;
class ImageDocument;
class LibraryRowLayout;
class RecipesNavigation;

class WindowOperationHosts final : public mainwindow::NavigationHost,
                                   public mainwindow::EditHistoryHost,
                                   public mainwindow::SlotOneHost {
public:
    using ViewMode = mainwindow::ViewMode;

    struct Services {
        EditorSession& session;
        ImageDocument& document;
        LibraryRowLayout& libraryRow;
        RecipesNavigation& recipesNavigation;
        std::function<ViewMode()> viewMode;
        std::function<void(ViewMode)> setViewMode;
    };

    explicit WindowOperationHosts(Services services) : services_(std::move(services)) {}

    ViewMode viewMode() const override { return services_.viewMode(); }
    void setViewMode(ViewMode mode) override { services_.setViewMode(mode); }
    void renewRecipeView() override;
    void clearUndoHistory() override;
    void loadDocument(const Path& file) override;
    Path documentFile() const override;
    void resetEditState() override;
    void thumbnailsChanged(const std::vector<Path>& trashed) override;
    double thumbnailScale() const override;
    void setThumbnailScale(double scale) override;
    const EditState& editState() const override;
    void setEditStateAnimated(const EditState& state) override;
    bool cropCommitted() const override;
    void setCropCommitted(bool committed) override;
    UndoHistory& undoHistory() override;
    InspectorPanel activePanel() const override;
    std::shared_ptr<const Rgba8Image> documentImage() const override;
    QUrl documentFileURL() const override;

private:
    Services services_;
};

} // namespace zarid
