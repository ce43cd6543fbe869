#pragma once
// What a profile page offers besides its recipes: its web links, opened in
// the browser, and its cameras as pills. Shared by the public profile and the
// account settings.
#include <QUrl>
#include <QVariantList>

#include <functional>

#include "backend/Profile.hpp"

namespace zarid::profilelinks {

// Opens an http(s) link with a host in the browser; anything else is refused.
bool openExternalLink(const QUrl& url);
// Tests see the links instead of the browser; an empty function restores it.
void setLinkOpener(std::function<bool(const QUrl&)> opener);
// The profile's catalogue cameras, in its order: {id, bodyColor ("black" by default)}.
QVariantList cameraPills(const Profile& profile);

} // namespace zarid::profilelinks
