/*
 * Derives the pill's texts and the popover's rows from two pieces of state, the scope and a copy
 * of the profile, and turns clicks into new scopes. A source signal leads to profileChanged, which
 * refreshes the copy and emits rowsChanged. A click builds a RecipeBrowsingScope and passes it to
 * write, which announces it and then applies it through setScope. The getters keep no cache and
 * compute from the current state on each call, so both paths must emit rowsChanged after changing
 * that state.
 */
#include "CameraSelectorModel.hpp"

#include "bodies/CameraModel.hpp"
#include "recipes/views/CameraTexts.hpp"
#include "recipes/views/SignedInProfile.hpp"

namespace zarid {

CameraSelectorModel::CameraSelectorModel(CurrentProfileSource* source, QObject* parent)
    : QObject(parent), source_(source) {
    if (source_) connect(source_, &CurrentProfileSource::currentProfileChanged, this, &CameraSelectorModel::profileChanged);
    // The direct call fills profile_ before any signal arrives and gives lastNoCameras_ its first
    // value, so constructing the model writes no scope.
    profileChanged();
}

void CameraSelectorModel::setScope(const BrowsingScopeValue& scope) {
    // An equal value stops here without signals. After write, this makes the second set a no-op
    // when the scopeWritten handler has already set the same value.
    if (scope_ == scope) return;
    scope_ = scope;
    emit scopeChanged();
    emit rowsChanged();
}

void CameraSelectorModel::profileChanged() {
    profile_ = source_ ? source_->currentProfile() : std::nullopt;
    emit rowsChanged();
    // The answer to "no cameras" changing runs the check; its first computation does not.
    const bool noCameras = userHasNoCameras();
    // An empty lastNoCameras_ counts as no change. Going from two cameras to none gives false then
    // true, so the check runs; going from none to two also runs it, but fallBackIfNoCameras
    // returns at its first test.
    const bool changed = lastNoCameras_ && *lastNoCameras_ != noCameras;
    lastNoCameras_ = noCameras;
    if (changed) fallBackIfNoCameras();
}

// Runs the check without waiting for a change, which covers a user who had no cameras from the
// start. Storing the answer first lets the next profile change compare against it.
void CameraSelectorModel::appeared() {
    lastNoCameras_ = userHasNoCameras();
    fallBackIfNoCameras();
}

bool CameraSelectorModel::userHasNoCameras() const { return !profile_ || profile_->cameras.empty(); }

void CameraSelectorModel::fallBackIfNoCameras() {
    if (!userHasNoCameras()) return;
    // A scope already at all brands is left alone, so the owner is not asked to store it again.
    if (scope_.scope().kind() == RecipeBrowsingScope::Kind::allBrands) return;
    write(RecipeBrowsingScope::allBrands());
}

void CameraSelectorModel::write(RecipeBrowsingScope scope) {
    const BrowsingScopeValue value(std::move(scope));
    emit scopeWritten(value);
    setScope(value);
}

QVariantList CameraSelectorModel::cameraRows() const {
    QVariantList rows;
    if (!profile_ || profile_->cameras.empty()) return rows;
    const auto& s = scope_.scope();
    // The primary camera is the first id in the profile, even when the catalogue does not know it.
    // In that case the loop skips its row and a primaryCamera scope marks no row.
    const std::string& primaryID = profile_->cameras.front();
    for (const auto& id : profile_->cameras) {
        const CameraModel* model = CameraModel::find(id);
        if (!model) continue;
        const bool selected = (s.kind() == RecipeBrowsingScope::Kind::camera && s.cameraID() == id) ||
                              (s.kind() == RecipeBrowsingScope::Kind::primaryCamera && id == primaryID);
        rows.append(QVariantMap{{QStringLiteral("id"), QString::fromStdString(id)},
                                {QStringLiteral("name"), cameraRowName(*model)},
                                {QStringLiteral("selected"), selected}});
    }
    return rows;
}

// Stricter than the negation of userHasNoCameras: a list holding only unknown ids gives false
// here, yet does not trigger the fall-back.
bool CameraSelectorModel::hasCameras() const {
    if (!profile_) return false;
    for (const auto& id : profile_->cameras)
        if (CameraModel::find(id)) return true;
    return false;
}

QString CameraSelectorModel::addButtonTitle() const {
    return hasCameras() ? QStringLiteral("Edit cameras") : QStringLiteral("Add Camera");
}

QVariantList CameraSelectorModel::brandRows() const {
    QVariantList rows;
    const auto& s = scope_.scope();
    for (const CameraBrand brand : kAllCameraBrands) {
        const bool selected = s.brandValue() == brand;
        QStringList names{QStringLiteral("All")};
        // Entry 0 is "All", so a model at position i in the catalogue gets i + 1: the third model,
        // i = 2, gives 3.
        int current = selected && !s.modelID() ? 0 : -1;
        const auto models = CameraModel::models(brand);
        for (std::size_t i = 0; i < models.size(); ++i) {
            names.append(QString::fromStdString(models[i].name));
            if (selected && s.modelID() && *s.modelID() == models[i].id) current = static_cast<int>(i) + 1;
        }
        rows.append(QVariantMap{{QStringLiteral("brand"), brandRawText(brand)},
                                {QStringLiteral("name"), brandDisplayName(brand)},
                                {QStringLiteral("selected"), selected},
                                {QStringLiteral("models"), names},
                                {QStringLiteral("currentModelIndex"), current}});
    }
    return rows;
}

void CameraSelectorModel::chooseCamera(const QString& id) {
    // The first camera is written as primaryCamera and not by its id, so the mark in cameraRows
    // moves with whichever id comes first in the profile.
    const bool primary = profile_ && !profile_->cameras.empty() && QString::fromStdString(profile_->cameras.front()) == id;
    write(primary ? RecipeBrowsingScope::primaryCamera() : RecipeBrowsingScope::camera(id.toStdString()));
}

void CameraSelectorModel::chooseAll() { write(RecipeBrowsingScope::allBrands()); }

void CameraSelectorModel::chooseBrand(const QString& brand) {
    if (const auto b = cameraBrandFromRaw(brand.toStdString())) write(RecipeBrowsingScope::brand(*b));
}

void CameraSelectorModel::chooseModel(const QString& brand, int index) {
    const auto b = cameraBrandFromRaw(brand.toStdString());
    if (!b) return;
    const auto models = CameraModel::models(*b);
    // Index 0 and any index outside the menu select the whole brand. Past this test index is at
    // least 1, so the subtraction below cannot wrap; index 1 picks models[0].
    if (index <= 0 || index > static_cast<int>(models.size())) {
        write(RecipeBrowsingScope::brand(*b));
        return;
    }
    write(RecipeBrowsingScope::brand(*b, models[static_cast<std::size_t>(index) - 1].id));
}

QString CameraSelectorModel::pillText() const {
    const auto& s = scope_.scope();
    if (s.kind() == RecipeBrowsingScope::Kind::allBrands) return QStringLiteral("ALL");
    if (const CameraModel* model = s.resolvedCamera(userCameras(profile())))
        return brandRawText(model->brand).toUpper() + QLatin1Char('\n') + QString::fromStdString(model->name);
    // Reached only when no camera resolved. A brand scope that does carry a model id falls through
    // to the dash, so the pill does not claim the whole brand.
    if (s.kind() == RecipeBrowsingScope::Kind::brand && !s.modelID())
        return brandRawText(*s.brandValue()).toUpper() + QStringLiteral("\nALL");
    return QStringLiteral("—");
}

// Compares with the same dash literal that pillText returns last; the two must stay equal.
bool CameraSelectorModel::pillTextTrailing() const { return pillText() != QStringLiteral("—"); }

QString CameraSelectorModel::pictureSlug() const {
    const CameraModel* model = scope_.scope().resolvedCamera(userCameras(profile()));
    return model && model->bodySlug ? QString::fromStdString(*model->bodySlug) : QString();
}

QString CameraSelectorModel::pictureColor() const {
    const CameraModel* model = scope_.scope().resolvedCamera(userCameras(profile()));
    return model ? bodyColor(profile(), QString::fromStdString(model->id)) : QStringLiteral("black");
}

QString CameraSelectorModel::spokenName() const {
    const CameraModel* model = scope_.scope().resolvedCamera(userCameras(profile()));
    return model ? cameraRowName(*model) : QString();
}

QString CameraSelectorModel::bodyColor(const Profile* profile, const QString& modelID) {
    if (!profile) return QStringLiteral("black");
    const auto it = profile->cameraColors.find(modelID.toStdString());
    return it == profile->cameraColors.end() ? QStringLiteral("black") : QString::fromStdString(it->second);
}

} // namespace zarid
