#pragma once
// Where view models read the signed-in user's profile from: the profile
// service in the application, a fake in tests.
#include <QObject>

#include <optional>

#include "backend/Profile.hpp"

namespace zarid {

class CurrentProfileSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual std::optional<Profile> currentProfile() const = 0;

signals:
    void currentProfileChanged();
};

// A profile set by hand, for tests and previews.
class FixedProfileSource : public CurrentProfileSource {
    Q_OBJECT
public:
    using CurrentProfileSource::CurrentProfileSource;
    std::optional<Profile> currentProfile() const override { return profile_; }
    void setProfile(std::optional<Profile> profile) {
        if (profile == profile_) return;
        profile_ = std::move(profile);
        emit currentProfileChanged();
    }

private:
    std::optional<Profile> profile_;
};

} // namespace zarid
