#pragma once
// What every journey shares: the one desktop the program runs on, the user
// who signed up on it, and the ways a journey finds the window's controls,
// reads a folder's sidecar and looks at the screen.
#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <optional>
#include <string>

#include "e2e/Desktop.hpp"
#include "edit/PendingEdit.hpp"

namespace zarid::e2e {

// The desktop of this test program (set by main before the journeys run).
extern Desktop* desktop;

// The user who signed up in the first journey (empty until then) and their password.
extern std::string email;
extern const char* const kPassword;

QString str(const fs::path& p);

// A few real camera photos copied into the user's pictures.
fs::path copySamples(const fs::path& folder, int count);

// What the folder's sidecar says of one photo.
struct Recorded {
    int rating = 0;
    std::string flag;
    std::optional<PendingEdit> edit;
};
Recorded recorded(const fs::path& photo);

bool isField(const Found& f);

// The gallery's cell of a photo (a list item named after its file).
std::optional<Found> cell(Zarid& zarid, const fs::path& photo, int ms = 20000);

// Every photo the window lists to a screen reader (showing, of any size), by name, sorted.
QStringList listedPhotos(Zarid& zarid);

// A photo as it is shown: its pixels turned by its orientation.
QImage shownPicture(const fs::path& photo);

// How far the screen's `area` is from `picture` drawn there as a thumbnail:
// fitted and centred on the gallery's #191919, or cropped to fill the area
// (`fill`). The mean difference per channel (0 … 255) over the area's
// middle, clear of a cell's ring and its corner marks.
double distance(const QImage& screen, const QRect& area, const QImage& picture, bool fill);

// Whether the screen's `area` shows `now` rather than `was` (see distance);
// the two distances go to `said`.
bool shows(QRect area, const QImage& now, const QImage& was, bool fill, std::string* said);

// Types into the field named `name` after clicking it.
bool fill(Zarid& zarid, const QString& name, const QString& text);

// The Library tab of the toolbar, chosen unless it is already; the window
// has the keyboard (with no window manager, nothing else gives it).
bool openLibrary(Zarid& zarid, int ms = 60000);

bool near(QColor a, QColor b, int tolerance);

// The whole screen as the user sees it, in grey.
QImage screen();

// How much sharp detail `area` holds: the mean step between neighbouring
// pixels of a row (0 where it is flat or smoothly shaded).
double detail(const QImage& image, const QRect& area);

} // namespace zarid::e2e
