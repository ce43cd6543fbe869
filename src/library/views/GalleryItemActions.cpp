/*
 * Turns clicks on gallery cells into selection changes, and builds and runs their context menus. A
 * click waits in a single-shot timer, which a double click cancels. A menu starts on the calling
 * thread, where library state and the clipboard are read into a MenuInputs snapshot. A worker then
 * computes the GalleryMenuFacts from that snapshot alone, and the result comes back to be wrapped
 * in a GalleryItemMenu and announced with menuReady. Menu commands call back into
 * GalleryItemActions, which mostly settles the selection first and then hands the targets to
 * PhotoOperations or emits a signal for the host.
 */
#include "library/views/GalleryItemActions.hpp"

#include <QFutureWatcher>
#include <QGuiApplication>
#include <QStyleHints>
#include <QtConcurrent>

#include "core/Log.hpp"
#include "library/CloudFileStatus.hpp"
#include "library/LibraryFileOps.hpp"
#include "library/services/LibrarySources.hpp"
#include "library/services/PhotoLibrary.hpp"
#include "library/services/PhotoOperations.hpp"
#include "platform/FileClipboard.hpp"
#include "platform/FileRevealer.hpp"
#include "platform/PathText.hpp"

namespace zarid {

namespace {

constexpr const char* kGalleryItemActionsLog = "Gallery";

// Keeps the order of the paths, so the lists sent in signals match the order of the targets.
QStringList toStrings(const std::vector<std::filesystem::path>& paths) {
    QStringList out;
    for (const auto& p : paths) out << pathToQString(p);
    return out;
}

// The keys "name" and "path" are what the view reads from each entry; path is what comes back to
// duplicateTo or moveTo when the entry is chosen.
QVariantList folderList(const std::vector<std::filesystem::path>& folders) {
    QVariantList out;
    for (const auto& f : folders)
        out.push_back(QVariantMap{{QStringLiteral("name"), QString::fromStdString(f.filename().string())},
                                  {QStringLiteral("path"), pathToQString(f)}});
    return out;
}

// std::tolower is undefined for negative values other than EOF, so each char goes through unsigned
// char first; bytes above 127 would otherwise be negative where char is signed.
std::string lowercase(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

// ---- Menu ----

GalleryItemMenu::GalleryItemMenu(GalleryItemActions& actions, GalleryMenuFacts facts, QObject* parent)
    : QObject(parent), actions_(actions), facts_(std::move(facts)) {}

QString GalleryItemMenu::path() const { return pathToQString(facts_.clicked); }

QString GalleryItemMenu::copyTitle() const {
    return QString::fromStdString(gallery::countedTitle("Copy", "Copy %lld Items", facts_.targets.size()));
}
QString GalleryItemMenu::duplicateTitle() const {
    return QString::fromStdString(
        gallery::countedTitle("Duplicate to\xE2\x80\xA6", "Duplicate %lld Items to\xE2\x80\xA6", facts_.targets.size()));
}
QString GalleryItemMenu::moveTitle() const {
    return QString::fromStdString(gallery::countedTitle("Move to\xE2\x80\xA6", "Move %lld Items to\xE2\x80\xA6", facts_.targets.size()));
}
QString GalleryItemMenu::addTitle() const {
    return QString::fromStdString(
        gallery::countedTitle("Add to Recipe\xE2\x80\xA6", "Add %lld Photos to Recipe\xE2\x80\xA6", facts_.targets.size()));
}
// Counts only the cloud-only targets, unlike the other titles: with 5 photos targeted and 2 of
// them not held locally, the count passed is 2.
QString GalleryItemMenu::downloadTitle() const {
    return QString::fromStdString(
        gallery::countedTitle("Download from iCloud", "Download %lld Items from iCloud", facts_.cloudOnly.size()));
}
QString GalleryItemMenu::pasteEditsTitle() const {
    return QString::fromStdString(gallery::countedTitle("Paste Edits", "Paste Edits to %lld Items", facts_.targets.size()));
}
QString GalleryItemMenu::trashTitle() const {
    return QString::fromStdString(gallery::countedTitle("Move to Trash", "Move %lld Items to Trash", facts_.targets.size()));
}
QVariantList GalleryItemMenu::inThisFolder() const { return folderList(facts_.inThisFolder); }
QVariantList GalleryItemMenu::sameLevel() const { return folderList(facts_.sameLevel); }
QString GalleryItemMenu::recipeNotice() const {
    return facts_.recipeNotice ? QString::fromStdString(*facts_.recipeNotice) : QString();
}
// The id is handed back to addToRecipe when the row is chosen, so it has to stay the recipe's own
// id string; the other keys only describe how the row looks.
QVariantList GalleryItemMenu::recipeRows() const {
    QVariantList out;
    for (const auto& [id, row] : facts_.recipeRows)
        out.push_back(QVariantMap{{QStringLiteral("id"), QString::fromStdString(id)},
                                  {QStringLiteral("title"), QString::fromStdString(row.title)},
                                  {QStringLiteral("matched"), row.matched},
                                  {QStringLiteral("symbol"), QString::fromStdString(row.symbol)},
                                  {QStringLiteral("enabled"), row.enabled},
                                  {QStringLiteral("help"), QString::fromStdString(row.help)}});
    return out;
}

void GalleryItemMenu::copy() {
    actions_.writeClipboard({});
    actions_.writeClipboard(actions_.commandTargets(facts_.clicked, facts_.actualIndex));
}
void GalleryItemMenu::paste() { actions_.pasteFromPasteboard(false); }
void GalleryItemMenu::moveHere() { actions_.pasteFromPasteboard(true); }
// Like the other commands that go through commandTargets, this may change the selection: a clicked
// photo outside it becomes the selection before the operation starts.
void GalleryItemMenu::duplicateHere() {
    actions_.operations().duplicateInPlace(actions_.commandTargets(facts_.clicked, facts_.actualIndex));
}
void GalleryItemMenu::duplicateTo(const QString& folder) {
    actions_.operations().duplicatePhotos(actions_.commandTargets(facts_.clicked, facts_.actualIndex), qStringToPath(folder));
}
void GalleryItemMenu::moveTo(const QString& folder) { actions_.moveTargetsTo(facts_.clicked, facts_.actualIndex, qStringToPath(folder)); }
// Without an open folder there is no parent to create in, so this returns before commandTargets
// can touch the selection. The targets travel with the signal because the follow-up acts on them
// once the folder exists.
void GalleryItemMenu::newSubfolder(const QString& followUp) {
    const auto& current = actions_.library().currentFolderURL();
    if (!current) return;
    const auto targets = actions_.commandTargets(facts_.clicked, facts_.actualIndex);
    emit actions_.newSubfolderRequested(pathToQString(*current), toStrings(targets), followUp);
}
// Remembers the clicked photo before emitting, because a host that answers straight from the
// signal calls folderChosen at once and needs it there. Any followUp other than "move" is treated
// as a duplicate, both in the texts and in the purpose that is sent.
void GalleryItemMenu::otherFolder(const QString& followUp) {
    actions_.pendingChoice(facts_.clicked, facts_.actualIndex);
    const auto& current = actions_.library().currentFolderURL();
    const bool move = followUp == QLatin1String("move");
    emit actions_.folderChoiceRequested(move ? QStringLiteral("Choose a folder to move the selected photos into")
                                             : QStringLiteral("Choose a folder to duplicate the selected photos into"),
                                        move ? QStringLiteral("Move") : QStringLiteral("Duplicate"),
                                        current ? pathToQString(*current) : QString(), move ? QStringLiteral("move")
                                                                                 : QStringLiteral("duplicate"));
}
void GalleryItemMenu::reveal() { actions_.reveal(actions_.commandTargets(facts_.clicked, facts_.actualIndex)); }
// Sends the cloud-only list found when the menu was built and leaves the selection alone.
void GalleryItemMenu::download() { emit actions_.downloadRequested(toStrings(facts_.cloudOnly)); }
// Selects the clicked photo first, so that the selection and the file being renamed agree when the
// host reacts.
void GalleryItemMenu::rename() {
    actions_.selectItemUnlessSelected(facts_.clicked, facts_.actualIndex);
    emit actions_.renameFileRequested(pathToQString(facts_.clicked));
}
// Copies from the clicked photo alone, even when several are selected; pasteEdits is the one that
// works on all the targets.
void GalleryItemMenu::copyEdits() {
    PhotoLibrary& library = actions_.library();
    library.editClipboard()->copy(facts_.clicked, *library.ratingStore());
}
void GalleryItemMenu::pasteEdits() {
    PhotoLibrary& library = actions_.library();
    const auto targets = actions_.commandTargets(facts_.clicked, facts_.actualIndex);
    library.editClipboard()->paste(targets, *library.ratingStore());
}
// deleteRequested carries no files: the host trashes the current selection. The clicked photo must
// therefore be part of it before the signal goes out, or other photos would be trashed.
void GalleryItemMenu::trash() {
    actions_.selectItemUnlessSelected(facts_.clicked, facts_.actualIndex);
    emit actions_.deleteRequested();
}
// Uses the targets fixed when the menu was built, the same ones its recipe rows were computed for,
// rather than asking for the selection again.
void GalleryItemMenu::addToRecipe(const QString& recipeId) {
    emit actions_.addToRecipeRequested(toStrings(facts_.targets), recipeId);
}

// ---- Actions ----

struct GalleryItemActions::MenuInputs {
    // The worker reads nothing but this snapshot, so a selection or folder change during the build
    // cannot affect it. A new fact that depends on the library needs a field here, filled in
    // menuInputs.
    Path clicked;
    std::int64_t actualIndex = 0;
    std::vector<Path> targets;
    bool pasteboardHasPhotos = false;
    bool payloadHeld = false;
    // Empty when no folder is open; the menu then gets no folder lists.
    std::optional<Path> current;
    std::vector<Path> sources;
    std::vector<Recipe> recipes;
    // May be empty, in which case no recipe row is validated. When set, it is called on the worker
    // thread, as is readMetadata.
    RecipeValidator validator;
    std::function<std::optional<ImageMetadata>(const Path&)> readMetadata;
};

GalleryItemActions::GalleryItemActions(PhotoLibrary& library, LibrarySources& sources, PhotoOperations& operations,
                                       Options options, QObject* parent)
    : QObject(parent), library_(library), sources_(sources), operations_(operations), options_(std::move(options)) {
    // Filled in once here so that computeMenu can call it without checking. The test is on
    // options_, since the options parameter has already been moved from.
    if (!options_.readMetadata) options_.readMetadata = [](const Path& p) { return ImageMetadata::read(p); };
    clickTimer_.setSingleShot(true);
    // Only a negative value means the platform's interval. An interval of 0 is kept as given and
    // lets the click act on the next pass of the event loop.
    clickTimer_.setInterval(options_.clickIntervalMs >= 0 ? options_.clickIntervalMs
                                                          : QGuiApplication::styleHints()->mouseDoubleClickInterval());
    connect(&clickTimer_, &QTimer::timeout, this, &GalleryItemActions::actOnClick);
}

GalleryItemActions::~GalleryItemActions() = default;

// A menu already being built keeps the validator and recipes it was given, since both were copied
// into its inputs. The ownRecipes function runs on the thread that opens the menu, the validator
// usually on a worker.
void GalleryItemActions::setRecipeSource(std::function<std::vector<Recipe>()> ownRecipes, RecipeValidator validator) {
    options_.ownRecipes = std::move(ownRecipes);
    options_.validator = std::move(validator);
}

void GalleryItemActions::click(const QString& path, qint64 actualIndex, int modifiers) {
    emit focusRequested();
    // The keys are taken now, from the click, not when the click acts.
    pendingClick_ = PendingClick{qStringToPath(path), actualIndex, (modifiers & Qt::ControlModifier) != 0,
                                 (modifiers & Qt::ShiftModifier) != 0};
    // Starting a running timer restarts it, and the pending click was just replaced, so two quick
    // clicks on different cells lead to one action, on the second cell.
    clickTimer_.start();
}

void GalleryItemActions::actOnClick() {
    // Nothing is pending if the click was cancelled or has already been handled.
    if (!pendingClick_) return;
    const PendingClick c = *pendingClick_;
    // Cleared before acting, on a local copy, so that a click arriving while the selection changes
    // is kept for its own turn and not wiped afterwards.
    pendingClick_.reset();
    log::debug(kGalleryItemActionsLog, "tap (single) idx=" + std::to_string(c.actualIndex) + " " + log::priv(c.path.filename().string()) +
                         " ctrl=" + (c.ctrl ? "true" : "false") + " shift=" + (c.shift ? "true" : "false"));
    // Toggle and range work on the photo's path, a plain select on its index, so both values from
    // the click have to name the same photo.
    switch (gallery::singleClickAction(c.ctrl, c.shift)) {
    case gallery::ClickAction::toggle: library_.toggleSelection(c.path); break;
    case gallery::ClickAction::range: library_.selectRange(c.path); break;
    case gallery::ClickAction::select: library_.selectImage(c.actualIndex); break;
    }
}

void GalleryItemActions::doubleClick(const QString& path, qint64 actualIndex) {
    emit focusRequested();
    // Drops the single click that came before the double click; otherwise it would select the
    // photo just after the selection was cleared for opening it.
    clickTimer_.stop();
    pendingClick_.reset();
    log::debug(kGalleryItemActionsLog, "tap (double) idx=" + std::to_string(actualIndex) + " " +
                         log::priv(qStringToPath(path).filename().string()));
    library_.clearSelection();
    emit selectRequested(actualIndex);
}

// A click inside the selection means the whole selection, a click outside it only the clicked
// photo: with A and B selected, B gives A and B, while C gives just C. Unlike commandTargets this
// changes nothing, so merely opening a menu leaves the selection as it was.
std::vector<GalleryItemActions::Path> GalleryItemActions::contextTargets(const Path& clicked) const {
    if (library_.isSelected(clicked)) {
        auto targets = library_.selectionTargets();
        if (!targets.empty()) return targets;
    }
    return {clicked};
}

// A photo already selected keeps the whole selection, so a command on one of several applies to
// them all. Otherwise the old selection is emptied and the clicked photo takes its place.
void GalleryItemActions::selectItemUnlessSelected(const Path& clicked, std::int64_t actualIndex) {
    if (library_.isSelected(clicked)) return;
    library_.setSelectedURLs({});
    library_.selectImage(actualIndex);
}

std::vector<GalleryItemActions::Path> GalleryItemActions::commandTargets(const Path& clicked, std::int64_t actualIndex) {
    selectItemUnlessSelected(clicked, actualIndex);
    auto targets = library_.selectionTargets();
    // The result is never empty: if the library reports no targets even after selecting, the
    // command falls back to the clicked photo.
    if (targets.empty()) targets.push_back(clicked);
    return targets;
}

std::vector<GalleryItemActions::Path> GalleryItemActions::pasteboardPhotoURLs() const {
    return gallery::clipboardPhotos(options_.clipboard->readFiles());
}

void GalleryItemActions::writeClipboard(const std::vector<Path>& files) { options_.clipboard->writeFiles(files); }

// Does nothing without an open folder or without photos on the clipboard. A copy passes every
// photo on, including those already in the folder; a move leaves those out. With 3 photos of which
// 1 is already here, a copy handles 3 and a move 2.
void GalleryItemActions::pasteFromPasteboard(bool move) {
    const auto& current = library_.currentFolderURL();
    if (!current) return;
    auto files = pasteboardPhotoURLs();
    if (files.empty()) return;
    if (!move) {
        operations_.copyPhotos(files, *current);
        return;
    }
    // Files already in the open folder stay where they are: moving them onto
    // themselves would only rename each to "… 2".
    const auto count = files.size();
    files = LibraryFileOps::urlsNotAlreadyIn(files, *current);
    if (files.empty()) {
        log::info(kGalleryItemActionsLog, "pasteFromPasteboard: no-op \xE2\x80\x94 all " + std::to_string(count) + " item(s) already in destination");
        return;
    }
    operations_.movePhotos(files, *current);
}

// Targets already in the destination are left out, and the move is skipped when none remain. The
// selection is settled first, so it may change even when nothing is moved.
void GalleryItemActions::moveTargetsTo(const Path& clicked, std::int64_t actualIndex, const Path& destination) {
    const auto targets = commandTargets(clicked, actualIndex);
    const auto kept = LibraryFileOps::urlsNotAlreadyIn(targets, destination);
    if (kept.empty()) {
        log::info(kGalleryItemActionsLog, "moveTargetsTo: no-op \xE2\x80\x94 all " + std::to_string(targets.size()) + " item(s) already in destination");
        return;
    }
    operations_.movePhotos(kept, destination);
}

void GalleryItemActions::reveal(const std::vector<Path>& items) { options_.revealer->reveal(items); }

void GalleryItemActions::folderChosen(const QString& purpose, const QString& path) {
    const auto item = choiceItem_;
    // Forgotten whatever the answer, so a cancel leaves nothing behind and a second answer to the
    // same request is ignored.
    choiceItem_.reset();
    if (!item || path.isEmpty()) return;
    if (purpose == QLatin1String("move")) {
        moveTargetsTo(item->first, item->second, qStringToPath(path));
    } else {
        const auto targets = commandTargets(item->first, item->second);
        operations_.duplicatePhotos(targets, qStringToPath(path));
    }
}

// Runs on the thread that opens the menu, because it reads the library, the clipboard and the
// recipe source. Slow work such as listing folders or reading metadata belongs in computeMenu.
GalleryItemActions::MenuInputs GalleryItemActions::menuInputs(const Path& clicked, std::int64_t actualIndex) const {
    MenuInputs in;
    in.clicked = clicked;
    in.actualIndex = actualIndex;
    in.targets = contextTargets(clicked);
    in.pasteboardHasPhotos = !pasteboardPhotoURLs().empty();
    in.payloadHeld = library_.editClipboard()->hasPayload();
    in.current = library_.currentFolderURL();
    for (const auto& node : library_.sources()) in.sources.push_back(node.id);
    if (options_.ownRecipes) in.recipes = options_.ownRecipes();
    in.validator = options_.validator;
    in.readMetadata = options_.readMetadata;
    return in;
}

// Static and fed only by its inputs because openMenu runs it on a worker thread; it must not reach
// for the actions object, the library or the clipboard.
GalleryMenuFacts GalleryItemActions::computeMenu(const MenuInputs& in) {
    GalleryMenuFacts f;
    f.clicked = in.clicked;
    f.actualIndex = in.actualIndex;
    f.targets = in.targets;
    f.pasteboardHasPhotos = in.pasteboardHasPhotos;
    f.payloadHeld = in.payloadHeld;
    f.hasCurrentFolder = in.current.has_value();
    for (const auto& t : in.targets)
        if (!isAvailableLocally(t)) f.cloudOnly.push_back(t);
    if (in.current) {
        f.inThisFolder = LibraryFileOps::listSubfolders(*in.current);
        f.sameLevel = gallery::sameLevelFolders(in.current, in.sources, LibraryFileOps::listSubfolders);
    }
    std::optional<gallery::MatchContext> context;
    std::optional<ImageMetadata> metadata;
    // Matching against recipes needs exactly one target that is held locally; with several
    // targets, or a cloud-only one, context and metadata stay empty.
    if (in.targets.size() == 1 && isAvailableLocally(in.targets.front())) {
        std::string ext = in.targets.front().extension().string();
        // extension() includes the dot: "IMG_1.JPG" gives ".JPG", then "JPG", and "jpg" once
        // lowercased.
        if (!ext.empty()) ext.erase(0, 1);
        context = gallery::MatchContext{lowercase(ext), false};
        // Metadata is read for JPEGs only, so a photo of another type never reaches the validator
        // below.
        if (gallery::isJpegExtension(context->ext)) {
            metadata = in.readMetadata(in.targets.front());
            context->hasMetadata = metadata.has_value();
        }
    }
    f.recipeNotice = gallery::recipeMenuNotice(!in.recipes.empty(), context);
    // A notice and rows exclude each other; the view lists rows only when the notice is empty.
    if (!f.recipeNotice) {
        for (const auto& recipe : in.recipes) {
            std::optional<gallery::PhotoValidationFailure> failure;
            if (metadata && in.validator) failure = in.validator(*metadata, recipe);
            f.recipeRows.emplace_back(recipe.id.toString(), gallery::recipeRow(recipe, in.targets.size(), context, failure));
        }
    }
    return f;
}

GalleryMenuFacts GalleryItemActions::menuFacts(const Path& clicked, std::int64_t actualIndex) const {
    return computeMenu(menuInputs(clicked, actualIndex));
}

void GalleryItemActions::openMenu(const QString& path, qint64 actualIndex) {
    emit focusRequested();
    // Each request takes a new number. If cell A's menu is request 1 and cell B's is request 2,
    // A's facts arriving late carry 1, no longer match 2 and are dropped.
    const std::uint64_t generation = ++menuGeneration_;
    MenuInputs inputs = menuInputs(qStringToPath(path), actualIndex);
    auto publish = [this, generation](GalleryMenuFacts facts) {
        if (generation != menuGeneration_) return; // a newer menu was asked for
        // The view drops the previous menu as it takes the new one; its
        // model goes after it, never under it.
        GalleryItemMenu* previous = lastMenu_;
        lastMenu_ = new GalleryItemMenu(*this, std::move(facts), this);
        emit menuReady(lastMenu_);
        if (previous) previous->deleteLater();
    };
    if (options_.buildMenusInline) {
        publish(computeMenu(inputs));
        return;
    }
    auto* watcher = new QFutureWatcher<GalleryMenuFacts>(this);
    connect(watcher, &QFutureWatcher<GalleryMenuFacts>::finished, this, [watcher, publish] {
        // Deletion waits for the event loop, so the result can still be read on the next line.
        watcher->deleteLater();
        publish(watcher->result());
    });
    // The future is set after the connection is made, so even a build that ends at once is
    // reported. The inputs move into the task, which then owns them for as long as it runs.
    watcher->setFuture(QtConcurrent::run([inputs = std::move(inputs)] { return computeMenu(inputs); }));
}

} // namespace zarid
