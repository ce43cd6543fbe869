#pragma once
// What a gallery cell does on clicks and in its context menu. One object
// serves every cell of a gallery: it turns clicks into selection changes
// (a single click acts once the double-click interval has passed, with the
// keys held when it was clicked), builds the cell's menu off the GUI thread
// (subfolder listings, the single target's metadata, cloud status) and
// carries out its commands. What it cannot do itself goes to the host as a
// signal: open a photo, trash the selection, rename, create a subfolder,
// download cloud-only files, add photos to a recipe, choose a folder.
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "library/views/GalleryRules.hpp"
#include "metadata/ImageMetadata.hpp"
#include "recipes/Recipe.hpp"

namespace zarid {

class PhotoLibrary;
class LibrarySources;
class PhotoOperations;
namespace platform {
class FileClipboard;
class FileRevealer;
} // namespace platform

class GalleryItemActions;

// Everything a cell's menu shows, computed once when it is opened.
struct GalleryMenuFacts {
    std::filesystem::path clicked;
    std::int64_t actualIndex = 0;
    std::vector<std::filesystem::path> targets; // contextTargets
    bool pasteboardHasPhotos = false;
    std::vector<std::filesystem::path> cloudOnly;
    bool payloadHeld = false;
    bool hasCurrentFolder = false;
    std::vector<std::filesystem::path> inThisFolder;
    std::vector<std::filesystem::path> sameLevel;
    std::optional<std::string> recipeNotice;
    std::vector<std::pair<std::string, gallery::RecipeRow>> recipeRows; // recipe id, row
};

// One opening of a cell's menu, handed to the view. Its commands act on the
// photos it was opened for.
class GalleryItemMenu : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by GalleryItemActions")
    Q_PROPERTY(QString path READ path CONSTANT)
    Q_PROPERTY(int count READ count CONSTANT)
    Q_PROPERTY(QString copyTitle READ copyTitle CONSTANT)
    Q_PROPERTY(bool showPaste READ showPaste CONSTANT)
    Q_PROPERTY(QString duplicateTitle READ duplicateTitle CONSTANT)
    Q_PROPERTY(QString moveTitle READ moveTitle CONSTANT)
    Q_PROPERTY(QString addTitle READ addTitle CONSTANT)
    Q_PROPERTY(bool showDownload READ showDownload CONSTANT)
    Q_PROPERTY(QString downloadTitle READ downloadTitle CONSTANT)
    Q_PROPERTY(bool showRename READ showRename CONSTANT)
    Q_PROPERTY(bool showPasteEdits READ showPasteEdits CONSTANT)
    Q_PROPERTY(QString pasteEditsTitle READ pasteEditsTitle CONSTANT)
    Q_PROPERTY(QString trashTitle READ trashTitle CONSTANT)
    Q_PROPERTY(QVariantList inThisFolder READ inThisFolder CONSTANT) // [{name, path}]
    Q_PROPERTY(QVariantList sameLevel READ sameLevel CONSTANT)
    Q_PROPERTY(QString recipeNotice READ recipeNotice CONSTANT)     // empty when rows are listed
    Q_PROPERTY(QVariantList recipeRows READ recipeRows CONSTANT)    // [{id, title, matched, symbol, enabled, help}]

public:
    GalleryItemMenu(GalleryItemActions& actions, GalleryMenuFacts facts, QObject* parent = nullptr);
    const GalleryMenuFacts& facts() const { return facts_; }

    QString path() const;
    int count() const { return static_cast<int>(facts_.targets.size()); }
    QString copyTitle() const;
    bool showPaste() const { return facts_.pasteboardHasPhotos; }
    QString duplicateTitle() const;
    QString moveTitle() const;
    QString addTitle() const;
    bool showDownload() const { return !facts_.cloudOnly.empty(); }
    QString downloadTitle() const;
    bool showRename() const { return facts_.targets.size() <= 1; }
    bool showPasteEdits() const { return facts_.payloadHeld; }
    QString pasteEditsTitle() const;
    QString trashTitle() const;
    QVariantList inThisFolder() const;
    QVariantList sameLevel() const;
    QString recipeNotice() const;
    QVariantList recipeRows() const;

    Q_INVOKABLE void copy();
    Q_INVOKABLE void paste();
    Q_INVOKABLE void moveHere();
    Q_INVOKABLE void duplicateHere();
    Q_INVOKABLE void duplicateTo(const QString& folder);
    Q_INVOKABLE void moveTo(const QString& folder);
    // followUp: "duplicate" or "move".
    Q_INVOKABLE void newSubfolder(const QString& followUp);
    Q_INVOKABLE void otherFolder(const QString& followUp);
    Q_INVOKABLE void reveal();
    Q_INVOKABLE void download();
    Q_INVOKABLE void rename();
    Q_INVOKABLE void copyEdits();
    Q_INVOKABLE void pasteEdits();
    Q_INVOKABLE void trash();
    Q_INVOKABLE void addToRecipe(const QString& recipeId);

private:
    GalleryItemActions& actions_;
    GalleryMenuFacts facts_;
};

class GalleryItemActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")

public:
    using Path = std::filesystem::path;
    using RecipeValidator =
        std::function<std::optional<gallery::PhotoValidationFailure>(const ImageMetadata&, const Recipe&)>;

    struct Options {
        platform::FileClipboard* clipboard = nullptr; // required
        platform::FileRevealer* revealer = nullptr;   // required
        // The user's own recipes, read when a menu opens (none without:
        // "No recipes yet"); setRecipeSource replaces both.
        std::function<std::vector<Recipe>()> ownRecipes;
        // Whether a photo may join a recipe; nothing is validated without one.
        RecipeValidator validator;
        std::function<std::optional<ImageMetadata>(const Path&)> readMetadata; // ImageMetadata::read when null
        int clickIntervalMs = -1; // the platform's double-click interval when negative
        bool buildMenusInline = false; // tests: build menus on the calling thread
    };

    GalleryItemActions(PhotoLibrary& library, LibrarySources& sources, PhotoOperations& operations, Options options,
                       QObject* parent = nullptr);
    ~GalleryItemActions() override;

    PhotoLibrary& library() const { return library_; }
    PhotoOperations& operations() const { return operations_; }

    // The recipe store of whoever signs in: its own recipes fill the "Add to
    // Recipe…" submenu of the menus opened from now on, each row checked by
    // `validator`. Empty functions list no recipes again.
    void setRecipeSource(std::function<std::vector<Recipe>()> ownRecipes, RecipeValidator validator);

    // A click on a cell, with the Qt keyboard modifiers held at that moment.
    // Each click (single, double, secondary) first asks for the keyboard
    // focus (focusRequested).
    Q_INVOKABLE void click(const QString& path, qint64 actualIndex, int modifiers);
    Q_INVOKABLE void doubleClick(const QString& path, qint64 actualIndex);
    // Builds the cell's menu; menuReady follows (a newer request supersedes).
    Q_INVOKABLE void openMenu(const QString& path, qint64 actualIndex);
    // The answer to folderChoiceRequested; an empty path is a cancel.
    Q_INVOKABLE void folderChosen(const QString& purpose, const QString& path);

    // The rules, also used by the key layer.
    std::vector<Path> contextTargets(const Path& clicked) const;
    void selectItemUnlessSelected(const Path& clicked, std::int64_t actualIndex);
    std::vector<Path> commandTargets(const Path& clicked, std::int64_t actualIndex); // select, then the targets
    std::vector<Path> pasteboardPhotoURLs() const;
    void pasteFromPasteboard(bool move);
    void moveTargetsTo(const Path& clicked, std::int64_t actualIndex, const Path& destination);
    void reveal(const std::vector<Path>& items);
    void writeClipboard(const std::vector<Path>& files);

    // Synchronous form of a menu's facts (what openMenu computes in the background).
    GalleryMenuFacts menuFacts(const Path& clicked, std::int64_t actualIndex) const;

    void pendingChoice(const Path& clicked, std::int64_t actualIndex) { choiceItem_ = {clicked, actualIndex}; }

signals:
    void selectRequested(qint64 actualIndex); // double click: open the photo
    void deleteRequested();
    void renameFileRequested(const QString& path);
    void newSubfolderRequested(const QString& parent, const QStringList& files, const QString& followUp);
    void downloadRequested(const QStringList& files);
    void addToRecipeRequested(const QStringList& files, const QString& recipeId);
    // purpose: "duplicate" or "move"; answer with folderChosen.
    void folderChoiceRequested(const QString& message, const QString& prompt, const QString& startFolder,
                               const QString& purpose);
    void menuReady(zarid::GalleryItemMenu* menu);
    // A cell was clicked: the gallery takes the keyboard focus from the
    // sidebar or a rename field, so the window's keys act on the photos.
    void focusRequested();

private:
    struct PendingClick {
        Path path;
        std::int64_t actualIndex = 0;
        bool ctrl = false;
        bool shift = false;
    };
    struct MenuInputs; // what the background part needs
    MenuInputs menuInputs(const Path& clicked, std::int64_t actualIndex) const;
    static GalleryMenuFacts computeMenu(const MenuInputs& inputs);
    void actOnClick();

    PhotoLibrary& library_;
    LibrarySources& sources_;
    PhotoOperations& operations_;
    Options options_;
    QTimer clickTimer_;
    std::optional<PendingClick> pendingClick_;
    std::uint64_t menuGeneration_ = 0;
    std::optional<std::pair<Path, std::int64_t>> choiceItem_;
    QPointer<GalleryItemMenu> lastMenu_;
};

} // namespace zarid
