#pragma once
// The "Upload to Camera" button's decisions: whether the recipe can go to the
// connected camera now and, if not, why; and the upload dialog it opens
// (`dialog`, null while closed). Its connection is the engine's
// CameraConnectionStore unless one is given.
#include <QObject>
#include <QQmlParserStatus>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "UploadToCameraDialogViewModel.hpp"
#include "camera/services/CameraConnectionStore.hpp"
#include "recipes/Recipe.hpp"

namespace zarid {

class UploadToCameraButtonController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // The recipe in its JSON form (the keys of Recipe).
    Q_PROPERTY(QVariantMap recipe READ recipeMap WRITE setRecipeMap NOTIFY changed)
    Q_PROPERTY(zarid::CameraConnectionStore* connection READ connection WRITE setConnection NOTIFY changed)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(bool available READ available NOTIFY changed)
    Q_PROPERTY(QString reasonText READ reasonText NOTIFY changed)
    Q_PROPERTY(QString accessibilityText READ accessibilityText NOTIFY changed)
    Q_PROPERTY(QString imageName READ imageName NOTIFY changed)
    Q_PROPERTY(zarid::UploadToCameraDialogViewModel* dialog READ dialog NOTIFY dialogChanged)

public:
    struct Availability {
        enum class Kind { available, needsNewerBody, wrongMode, error, noCamera, connecting, notFujifilm };
        Kind kind = Kind::noCamera;
        std::string text; // available: the camera's name; needsNewerBody: the requirement; wrongMode, error: theirs
        bool operator==(const Availability&) const = default;
    };

    explicit UploadToCameraButtonController(QObject* parent = nullptr);
    ~UploadToCameraButtonController() override;

    void classBegin() override {}
    void componentComplete() override;

    void setRecipe(const Recipe& recipe);
    const std::optional<Recipe>& recipe() const { return recipe_; }
    QVariantMap recipeMap() const;
    void setRecipeMap(const QVariantMap& map);
    CameraConnectionStore* connection() const { return connection_; }
    void setConnection(CameraConnectionStore* store);
    // The dialog's pauses and time-outs (tests make them instant).
    void setDialogOptions(UploadToCameraDialogViewModel::Options options) { dialogOptions_ = std::move(options); }

    bool shown() const; // recipes with Ricoh settings get no button
    bool available() const { return availability().kind == Availability::Kind::available; }
    QString reasonText() const;
    QString accessibilityText() const;
    QString imageName() const { return available() ? QStringLiteral("zicon-cloud") : QStringLiteral("zicon-no-camera"); }
    UploadToCameraDialogViewModel* dialog() const { return dialog_; }

    Availability availability() const;
    static Availability availability(const CameraConnectionStore::State& state, std::int64_t minCompatLevel);
    static std::string reasonText(const Availability& availability);
    static std::string accessibilityText(const std::string& recipeName, const Availability& availability);

    // Opens the dialog (only while available); the dialog's dismissal closes it.
    Q_INVOKABLE void openDialog();
    Q_INVOKABLE void closeDialog();

signals:
    void changed();
    void dialogChanged();

private:
    std::optional<Recipe> recipe_;
    QPointer<CameraConnectionStore> connection_;
    QMetaObject::Connection stateConnection_;
    QPointer<UploadToCameraDialogViewModel> dialog_;
    UploadToCameraDialogViewModel::Options dialogOptions_;
};

} // namespace zarid
