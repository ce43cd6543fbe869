/*
 * Gives the UI journeys their shared helpers for preparing photos, finding controls and judging
 * what is on screen. Helpers that click, type, grab the screen or list photos go through the
 * global desktop pointer, so it must be set before they run. Control lookups return snapshots of
 * accessible elements, whose centres and extents then steer clicks and pixel checks. Photo state
 * is read from the folder's sidecar on disk rather than from the window, so journeys poll it until
 * the program has saved.
 */
#include "e2e/JourneySupport.hpp"

#include <QImageReader>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "library/ImageFlag.hpp"
#include "library/SidecarFile.hpp"

namespace zarid::e2e {

Desktop* desktop = nullptr;

QString str(const fs::path& p) { return QString::fromStdString(p.string()); }

// Directory iteration has no fixed order, so the names are sorted before the first count are
// taken; fewer samples than count just means fewer copies.
fs::path copySamples(const fs::path& folder, int count) {
    fs::create_directories(folder);
    const fs::path samples = fs::path(ZARID_SAMPLES_DIR) / "fujifilm";
    std::vector<fs::path> jpegs;
    for (const auto& e : fs::directory_iterator(samples))
        if (e.path().extension() == ".JPG") jpegs.push_back(e.path());
    std::sort(jpegs.begin(), jpegs.end());
    for (int i = 0; i < count && i < int(jpegs.size()); ++i) {
        fs::copy_file(jpegs[size_t(i)], folder / jpegs[size_t(i)].filename(), fs::copy_options::overwrite_existing);
        // Copying can carry over read-only permissions, while the journeys later overwrite these
        // originals, so owner write access is set explicitly.
        fs::permissions(folder / jpegs[size_t(i)].filename(), fs::perms::owner_read | fs::perms::owner_write,
                        fs::perm_options::replace);
    }
    return folder;
}

// An unreadable sidecar gives the same defaults as an unrated photo, so a rating of 0 does not
// prove that the file was read.
Recorded recorded(const fs::path& photo) {
    Recorded out;
    const auto read = SidecarFile::read(photo.parent_path());
    if (read.status != SidecarFile::ReadResult::Status::loaded) return out;
    const std::string name = photo.filename().string();
    if (auto it = read.metadata.images.find(name); it != read.metadata.images.end()) {
        out.rating = int(it->second.rating);
        if (it->second.flag) out.flag = imageFlagText(*it->second.flag);
    }
    // Pending edits sit in their own map, so a photo can have one without having an entry among
    // the images.
    if (auto it = read.metadata.pendingEdits.find(name); it != read.metadata.pendingEdits.end()) out.edit = it->second;
    return out;
}

bool isField(const Found& f) {
    return f.role == unsigned(Role::text) || f.role == unsigned(Role::entry) || f.role == unsigned(Role::passwordText);
}

// The role check matters because other elements, such as an alert naming a refused photo, can
// carry the same file name.
std::optional<Found> cell(Zarid& zarid, const fs::path& photo, int ms) {
    const QString name = str(photo.filename());
    return zarid.findIf([&](const Found& f) { return f.name == name && f.role == unsigned(Role::listItem); }, ms);
}

QStringList listedPhotos(Zarid& zarid) {
    QStringList names;
    for (const Found& f : desktop->atspi().walk(*zarid.root(), true))
        if (f.role == unsigned(Role::listItem) && f.has(State::showing) &&
            (f.name.endsWith(".JPG") || f.name.endsWith(".png")))
            names << f.name;
    names.sort();
    return names;
}

QImage shownPicture(const fs::path& photo) {
    QImageReader reader(str(photo));
    reader.setAutoTransform(true);
    return reader.read().convertToFormat(QImage::Format_RGB32);
}

double distance(const QImage& screen, const QRect& area, const QImage& picture, bool fill) {
    const QImage scaled = picture.scaled(area.size(), fill ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio,
                                         Qt::SmoothTransformation);
    // For a 200 by 100 picture in a 100 by 100 area, fitting gives 100 by 50 and offset (0, 25);
    // filling gives 200 by 100 and offset (-50, 0), so area column 0 is compared with picture
    // column 50.
    const QPoint offset((area.width() - scaled.width()) / 2, (area.height() - scaled.height()) / 2);
    const QRect middle = QRect(QPoint(0, 0), area.size())
                             .adjusted(area.width() / 5, area.height() / 5, -area.width() / 5, -area.height() / 5);
    double sum = 0;
    long n = 0;
    for (int y = middle.top(); y <= middle.bottom(); ++y)
        for (int x = middle.left(); x <= middle.right(); ++x) {
            const QPoint at = area.topLeft() + QPoint(x, y);
            const QPoint in = QPoint(x, y) - offset;
            if (!screen.rect().contains(at)) continue;
            const QRgb a = screen.pixel(at);
            const QRgb b = scaled.rect().contains(in) ? scaled.pixel(in) : qRgb(0x19, 0x19, 0x19);
            sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
            n += 3;
        }
    // With no pixel on screen both distances become 1e9, so shows returns false instead of taking
    // an empty comparison for a match.
    return n ? sum / double(n) : 1e9;
}

bool shows(QRect area, const QImage& now, const QImage& was, bool fill, std::string* said) {
    const QImage screen = desktop->grab();
    const double toNow = distance(screen, area, now, fill);
    const double toWas = distance(screen, area, was, fill);
    if (said) *said = "to the new picture " + std::to_string(toNow) + ", to the old " + std::to_string(toWas);
    // The margin of 8 keeps near ties from passing: 10 against 17 fails, 10 against 19 passes.
    return toNow + 8 < toWas;
}

bool fill(Zarid& zarid, const QString& name, const QString& text) {
    // A password field may carry its label as its accessible description, so that is accepted as
    // well as the name.
    const auto field = zarid.findIf([&](const Found& f) {
        return isField(f) && (f.name == name || (f.role == unsigned(Role::passwordText) &&
                                                 desktop->atspi().description(f.node) == name));
    });
    if (!field) return false;
    desktop->click(field->centre());
    desktop->type(text);
    return true;
}

std::string email;
const char* const kPassword = "secret-pass-42";

bool openLibrary(Zarid& zarid, int ms) {
    const auto tab = zarid.find("Library", Role::pageTab, ms);
    if (!tab) return false;
    zarid.focusWindow();
    if (!tab->has(State::selected)) desktop->click(tab->centre());
    // The earlier result still holds the state from before the click, so the tab is looked up
    // again to confirm the selection.
    return zarid.findIf([](const Found& f) { return f.name == "Library" && f.role == unsigned(Role::pageTab) && f.has(State::selected); })
        .has_value();
}

bool near(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

QImage screen() {
    return desktop->grab().convertToFormat(QImage::Format_Grayscale8);
}

// The area must lie inside the image, as pixels are read without a bounds check. Each row stops
// one short of its last column because x + 1 is read too: 4 columns give 3 steps.
double detail(const QImage& image, const QRect& area) {
    double sum = 0;
    int steps = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x < area.right(); ++x) {
            sum += std::abs(qGray(image.pixel(x + 1, y)) - qGray(image.pixel(x, y)));
            ++steps;
        }
    return steps ? sum / steps : 0;
}

} // namespace zarid::e2e
