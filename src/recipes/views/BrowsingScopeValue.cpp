/*
 * Hands the wrapped scope to QML as QStrings; a brand or model the scope does not have becomes an
 * empty string.
 */
#include "BrowsingScopeValue.hpp"

namespace zarid {

QString BrowsingScopeValue::cameraID() const { return QString::fromStdString(std::string(scope_.cameraID())); }

QString BrowsingScopeValue::brand() const {
    const auto b = scope_.brandValue();
    // The length is passed along, so the raw text need not end in a null character.
    return b ? QString::fromLatin1(rawValue(*b).data(), static_cast<qsizetype>(rawValue(*b).size())) : QString();
}

QString BrowsingScopeValue::modelID() const {
    return scope_.modelID() ? QString::fromStdString(*scope_.modelID()) : QString();
}

QString BrowsingScopeValue::toString() const {
    switch (kind()) {
    case Kind::AllBrands:
        return QStringLiteral("allBrands");
    case Kind::PrimaryCamera:
        return QStringLiteral("primaryCamera");
    case Kind::Camera:
        return QStringLiteral("camera(%1)").arg(cameraID());
    case Kind::Brand:
        // The two-argument arg() fills both places in one pass, so a percent sign in the brand is
        // not taken for a marker.
        return hasModel() ? QStringLiteral("brand(%1, %2)").arg(brand(), modelID()) : QStringLiteral("brand(%1)").arg(brand());
    }
    return {};
}

} // namespace zarid
