/*
 * Holds the camera bodies and colours picked in the sheet beside the values it opened with, and
 * writes them to the profile. Edits replace the picks, and comparing them with the initial values
 * decides whether saving is possible. A save merges the picks into the stored order, hands them to
 * the profile service and reports back through the state signal, the saved signal and the returned
 * future.
 */
#include "account/CameraPickerModel.hpp"

#include <QSet>
#include <algorithm>

#include "backend/services/FutureSupport.hpp"
#include "bodies/CameraModel.hpp"

namespace zarid {

CameraPickerModel::CameraPickerModel(QObject* parent) : QObject(parent) {}

void CameraPickerModel::setProfileService(ProfileService* service) {
    if (service == profiles_) return;
    profiles_ = service;
    emit profileServiceChanged();
}

void CameraPickerModel::setInitialSelection(const QStringList& ids) {
    initialSelection_ = ids;
    selected_ = ids;
    emit initialChanged();
    emit picksChanged();
    emit stateChanged();
}

void CameraPickerModel::setInitialColors(const QVariantMap& colors) {
    initialColors_ = colors;
    selectedColors_ = colors;
    emit initialChanged();
    emit picksChanged();
    emit stateChanged();
}

bool CameraPickerModel::samePicks(const QStringList& a, const QVariantMap& aColors, const QStringList& b,
                                  const QVariantMap& bColors) {
    // Comparing as sets also ignores duplicates: a, a equals a. Reordering the picks therefore
    // does not count as a change to save.
    return QSet<QString>(a.begin(), a.end()) == QSet<QString>(b.begin(), b.end()) && aColors == bColors;
}

bool CameraPickerModel::hasChanges() const {
    return !samePicks(selected_, selectedColors_, initialSelection_, initialColors_);
}

void CameraPickerModel::setPicks(const QStringList& selected, const QVariantMap& colors) {
    if (selected == selected_ && colors == selectedColors_) return;
    selected_ = selected;
    selectedColors_ = colors;
    emit picksChanged();
    emit stateChanged();
}

// With a, b, c in the catalogue, stored c, a and picked a, b, c, the first pass yields c, a and
// the second adds b. The listed check keeps the second pass from repeating a stored id and drops
// duplicates within the stored list.
std::vector<std::string> CameraPickerModel::orderedCameras(const std::vector<std::string>& stored,
                                                           const QStringList& selected) {
    std::vector<std::string> out;
    auto listed = [&out](const std::string& id) { return std::find(out.begin(), out.end(), id) != out.end(); };
    for (const std::string& id : stored)
        if (selected.contains(QString::fromStdString(id)) && !listed(id)) out.push_back(id);
    for (const CameraModel& model : CameraModel::all())
        if (selected.contains(QString::fromStdString(model.id)) && !listed(model.id)) out.push_back(model.id);
    return out;
}

std::map<std::string, std::string> CameraPickerModel::colorMap(const QVariantMap& colors) {
    std::map<std::string, std::string> out;
    for (auto it = colors.begin(); it != colors.end(); ++it) out.emplace(it.key().toStdString(), it.value().toString().toStdString());
    return out;
}

void CameraPickerModel::setState(bool saving, const QString& error) {
    if (saving == isSaving_ && error == saveError_) return;
    isSaving_ = saving;
    saveError_ = error;
    emit stateChanged();
}

QFuture<void> CameraPickerModel::saveCameras() {
    // Clears the error of an earlier attempt and turns canSave off while the write runs.
    setState(true, {});
    if (!profiles_) {
        setState(false, QString::fromUtf8(ProfileServiceError(ProfileServiceError::Case::notAuthenticated).what()));
        return readyFuture();
    }
    const auto profile = profiles_->currentProfile();
    const std::vector<std::string> stored = profile ? profile->cameras : std::vector<std::string>{};
    // A copy, because the picks may change during the write; the saved signal must report what was
    // sent.
    const QStringList selection = selected_;
    auto promise = makePromise<void>();
    profiles_->updateCameras(orderedCameras(stored, selection), colorMap(selectedColors_))
        .then(this,
              [this, promise, selection] {
                  // Listeners run while isSaving is still true; the state is cleared and the
                  // future finished after them.
                  emit saved(selection);
                  setState(false, {});
                  resolve(promise);
              })
        .onFailed(this, [this, promise](const std::exception& e) {
            // A failed write finishes the future normally as well, so a caller has to look at
            // saveError to tell the outcomes apart. The picks stay as they were, ready for another
            // attempt.
            setState(false, QString::fromUtf8(e.what()));
            resolve(promise);
        });
    return promise->future();
}

} // namespace zarid
