#pragma once
// The recipe browsing scope as a QML value type, so the main window, the
// workspace pill, its popover and the recipe browser share one binding. New
// values come from the view models' choices (or the factory functions below);
// QML compares them with ==.
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "recipes/RecipeBrowsingScope.hpp"

namespace zarid {

class BrowsingScopeValue {
    Q_GADGET
    QML_VALUE_TYPE(browsingScope)
    Q_PROPERTY(Kind kind READ kind)
    // The camera id of a `camera` scope, else empty.
    Q_PROPERTY(QString cameraID READ cameraID)
    // "fujifilm" or "ricoh" for a `brand` scope, else empty.
    Q_PROPERTY(QString brand READ brand)
    Q_PROPERTY(bool hasModel READ hasModel)
    Q_PROPERTY(QString modelID READ modelID)

public:
    enum class Kind { AllBrands, PrimaryCamera, Camera, Brand };
    Q_ENUM(Kind)

    BrowsingScopeValue() = default;
    BrowsingScopeValue(RecipeBrowsingScope scope) : scope_(std::move(scope)) {} // NOLINT: implicit by design

    const RecipeBrowsingScope& scope() const { return scope_; }
    Kind kind() const { return static_cast<Kind>(scope_.kind()); }
    QString cameraID() const;
    QString brand() const;
    bool hasModel() const { return scope_.modelID().has_value(); }
    QString modelID() const;

    Q_INVOKABLE QString toString() const;

    bool operator==(const BrowsingScopeValue&) const = default;

private:
    RecipeBrowsingScope scope_;
};

} // namespace zarid

Q_DECLARE_METATYPE(zarid::BrowsingScopeValue)
