/*
 * Builds the brand tabs and camera rows of a multiple-choice camera list from four inputs: the
 * selection, the chosen colours, the active brand and the search text. Nothing derived is stored:
 * tabs() and rows() compute their lists on each read, and every setter emits the change signals of
 * the lists its input feeds. User edits go through toggle() or setColor(), which change copies and
 * pass them to write().
 */
#include "CameraMultiSelectModel.hpp"

#include "recipes/views/CameraTexts.hpp"
#include "ui/ColorHex.hpp"

namespace zarid {

namespace {

// Tabs and Unicode space separators, the no-break space among them, but not line breaks.
bool isTrimmed(QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; }

QColor colorOf(const RgbComponents& rgb) { return QColor::fromRgbF(float(rgb.red), float(rgb.green), float(rgb.blue)); }

} // namespace

CameraMultiSelectModel::CameraMultiSelectModel(QObject* parent) : QObject(parent) {}

void CameraMultiSelectModel::setSelected(const QStringList& selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    // The tabs need a signal as well, since their accessibility labels count the selected cameras.
    emit selectedChanged();
    emit tabsChanged();
    emit rowsChanged();
}

void CameraMultiSelectModel::setSelectedColors(const QVariantMap& colors) {
    if (selectedColors_ == colors) return;
    selectedColors_ = colors;
    emit selectedColorsChanged();
    // The tabs show no colours, so only the rows are refreshed.
    emit rowsChanged();
}

QString CameraMultiSelectModel::activeBrand() const { return brandRawText(activeBrand_); }

void CameraMultiSelectModel::setActiveBrand(const QString& brand) {
    const auto b = cameraBrandFromRaw(brand.toStdString());
    // An unknown brand text is ignored and the current tab stays active.
    if (!b || *b == activeBrand_) return;
    activeBrand_ = *b;
    emit activeBrandChanged();
    emit tabsChanged();
    emit rowsChanged();
}

void CameraMultiSelectModel::setSearchText(const QString& text) {
    if (searchText_ == text) return;
    searchText_ = text;
    emit searchTextChanged();
    // Tab counts cover the whole brand whatever the search says, so only the rows change.
    emit rowsChanged();
}

void CameraMultiSelectModel::setVisibleRowCount(int count) {
    // Raised to 1 before the comparison, so setting 0 while the count is 1 emits nothing.
    count = std::max(count, 1);
    if (visibleRowCount_ == count) return;
    visibleRowCount_ = count;
    emit visibleRowCountChanged();
}

// For " x100 " begin stops at 1 and end at 5, so four characters from index 1 remain. With blanks
// only, begin meets end and the result is empty.
QString CameraMultiSelectModel::trimmedSearch(const QString& text) {
    qsizetype begin = 0, end = text.size();
    while (begin < end && isTrimmed(text[begin])) ++begin;
    while (end > begin && isTrimmed(text[end - 1])) --end;
    return text.mid(begin, end - begin);
}

// Keeps the catalogue's order and ignores case, so "x10" finds "X100V". A blank search lists every
// model of the brand. The pointers refer to the catalogue's own entries, and the caller must not
// delete them.
std::vector<const CameraModel*> CameraMultiSelectModel::listedModels(CameraBrand brand, const QString& search) {
    const QString needle = trimmedSearch(search).toLower();
    std::vector<const CameraModel*> out;
    for (const auto& model : CameraModel::all()) {
        if (model.brand != brand) continue;
        if (needle.isEmpty() || QString::fromStdString(model.name).toLower().contains(needle)) out.push_back(&model);
    }
    return out;
}

// The stored colour wins, then the model's first option, then "black". A stored colour is not
// checked against the options, so one that is not among them leaves no swatch marked as current.
QString CameraMultiSelectModel::currentColor(const CameraModel& model, const QVariantMap& colors) {
    const auto it = colors.find(QString::fromStdString(model.id));
    if (it != colors.end()) return it->toString();
    const auto options = model.colorOptions();
    return options.empty() ? QStringLiteral("black") : QString::fromStdString(options.front());
}

std::pair<QColor, QColor> CameraMultiSelectModel::swatchStops(const std::optional<std::pair<std::string, std::string>>& hex) {
    // Without colour values both stops are the same dark grey, which makes the swatch flat.
    if (!hex) return {QColor(0x48, 0x48, 0x48), QColor(0x48, 0x48, 0x48)};
    return {colorOf(rgbFromHex(hex->first)), colorOf(rgbFromHex(hex->second))};
}

QVariantList CameraMultiSelectModel::tabs() const {
    QVariantList out;
    for (const CameraBrand brand : kAllCameraBrands) {
        int total = 0, picked = 0;
        // Counting walks the catalogue, not the selection, so an id listed twice counts once and
        // an unknown id counts in no tab.
        for (const auto& model : CameraModel::all()) {
            if (model.brand != brand) continue;
            ++total;
            if (selected_.contains(QString::fromStdString(model.id))) ++picked;
        }
        const QString name = brandDisplayName(brand);
        out.append(QVariantMap{
            {QStringLiteral("brand"), brandRawText(brand)},
            {QStringLiteral("name"), name},
            {QStringLiteral("count"), total},
            {QStringLiteral("active"), brand == activeBrand_},
            {QStringLiteral("accessibilityLabel"),
             QStringLiteral("%1 cameras, %2 of %3 selected").arg(name).arg(picked).arg(total)},
        });
    }
    return out;
}

QVariantList CameraMultiSelectModel::rows() const {
    QVariantList out;
    for (const CameraModel* model : listedModels(activeBrand_, searchText_)) {
        const QString id = QString::fromStdString(model->id);
        const bool picked = selected_.contains(id);
        const auto options = model->colorOptions();
        // Swatches need a picked camera with at least two colours; with a single one there is
        // nothing to choose. Other rows carry an empty swatch list.
        const bool showsColors = picked && options.size() >= 2;
        QVariantList swatches;
        if (showsColors) {
            const QString current = currentColor(*model, selectedColors_);
            for (const auto& option : options) {
                const auto [light, dark] = swatchStops(CameraModel::swatchHex(option));
                const QString colorID = QString::fromStdString(option);
                swatches.append(QVariantMap{{QStringLiteral("id"), colorID},
                                            {QStringLiteral("name"), QString::fromStdString(CameraModel::colorDisplayName(option))},
                                            {QStringLiteral("light"), light},
                                            {QStringLiteral("dark"), dark},
                                            {QStringLiteral("current"), colorID == current}});
            }
        }
        out.append(QVariantMap{{QStringLiteral("id"), id},
                               {QStringLiteral("name"), QString::fromStdString(model->name)},
                               {QStringLiteral("accessibilityLabel"), cameraRowName(*model)},
                               {QStringLiteral("picked"), picked},
                               {QStringLiteral("showsColors"), showsColors},
                               {QStringLiteral("swatches"), swatches}});
    }
    return out;
}

// Adds or removes a camera together with its colour entry, so a camera that is removed and picked
// again starts with its first colour, not the one chosen before.
void CameraMultiSelectModel::toggle(const QString& modelID) {
    QStringList selected = selected_;
    QVariantMap colors = selectedColors_;
    if (selected.contains(modelID)) {
        // removeAll also clears duplicates; one left behind would keep the camera selected.
        selected.removeAll(modelID);
        colors.remove(modelID);
    } else {
        selected.append(modelID);
        const CameraModel* model = CameraModel::find(modelID.toStdString());
        // An unknown id is still added to the selection, but gets no colour entry.
        const auto options = model ? model->colorOptions() : std::vector<std::string>{};
        if (!options.empty()) colors.insert(modelID, QString::fromStdString(options.front()));
    }
    write(std::move(selected), std::move(colors));
}

// Neither id is checked here: a colour can be stored for a camera that is not selected, and
// toggle() drops it when that camera is next removed.
void CameraMultiSelectModel::setColor(const QString& modelID, const QString& colorID) {
    QVariantMap colors = selectedColors_;
    colors.insert(modelID, colorID);
    write(selected_, std::move(colors));
}

// Listeners of edited get the new values while the properties still hold the old ones. If a
// listener already writes the same values back, the setters below find nothing to change and emit
// no second signal; if it sets other values, these replace them. After setColor() the selection is
// normally unchanged, so only the colour and row signals follow.
void CameraMultiSelectModel::write(QStringList selected, QVariantMap colors) {
    emit edited(selected, colors);
    setSelected(selected);
    setSelectedColors(colors);
}

} // namespace zarid
