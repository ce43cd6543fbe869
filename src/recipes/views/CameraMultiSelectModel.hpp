#pragma once
// The state behind the camera multi-picker of the account views: the brand
// tabs with their counts, the models listed for the active brand and the
// search, each row's pick, colour options and current colour, and the swatch
// gradients. The picked ids and their colours belong to the host: the model
// writes them only on a row toggle or a swatch click, announcing each write
// with `edited` before taking the values itself.
#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <utility>
#include <vector>

#include "bodies/CameraModel.hpp"

namespace zarid {

class CameraMultiSelectModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Picked model ids (a set; order is not meaningful), and id -> colour id.
    Q_PROPERTY(QStringList selected READ selected WRITE setSelected NOTIFY selectedChanged)
    Q_PROPERTY(QVariantMap selectedColors READ selectedColors WRITE setSelectedColors NOTIFY selectedColorsChanged)
    // "fujifilm" (the start) or "ricoh".
    Q_PROPERTY(QString activeBrand READ activeBrand WRITE setActiveBrand NOTIFY activeBrandChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(int visibleRowCount READ visibleRowCount WRITE setVisibleRowCount NOTIFY visibleRowCountChanged)
    // rows × 32 + (rows − 1) × 3.
    Q_PROPERTY(qreal listHeight READ listHeight NOTIFY visibleRowCountChanged)
    // {brand, name, count, active, accessibilityLabel}, Fujifilm then Ricoh.
    Q_PROPERTY(QVariantList tabs READ tabs NOTIFY tabsChanged)
    // {id, name, accessibilityLabel, picked, showsColors,
    //  swatches: [{id, name, light, dark, current}]}.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)

public:
    explicit CameraMultiSelectModel(QObject* parent = nullptr);

    QStringList selected() const { return selected_; }
    void setSelected(const QStringList& selected);
    QVariantMap selectedColors() const { return selectedColors_; }
    void setSelectedColors(const QVariantMap& colors);
    QString activeBrand() const;
    void setActiveBrand(const QString& brand);
    QString searchText() const { return searchText_; }
    void setSearchText(const QString& text);
    int visibleRowCount() const { return visibleRowCount_; }
    void setVisibleRowCount(int count);
    qreal listHeight() const { return listHeight(visibleRowCount_); }
    QVariantList tabs() const;
    QVariantList rows() const;

    Q_INVOKABLE void toggle(const QString& modelID);
    Q_INVOKABLE void setColor(const QString& modelID, const QString& colorID);

    // Pure forms.
    static qreal listHeight(int rows) { return rows * 32.0 + (rows - 1) * 3.0; }
    // Leading and trailing space separators and tabs removed; line breaks kept.
    static QString trimmedSearch(const QString& text);
    // The brand's models whose lower-cased name holds the lower-cased, trimmed search.
    static std::vector<const CameraModel*> listedModels(CameraBrand brand, const QString& search);
    // The stored colour, else the first option, else "black".
    static QString currentColor(const CameraModel& model, const QVariantMap& colors);
    // Top and bottom of a swatch's gradient: white for a stop that is not hex,
    // #484848 for both when the colour has no swatch.
    static std::pair<QColor, QColor> swatchStops(const std::optional<std::pair<std::string, std::string>>& hex);

signals:
    void selectedChanged();
    void selectedColorsChanged();
    void activeBrandChanged();
    void searchTextChanged();
    void visibleRowCountChanged();
    void tabsChanged();
    void rowsChanged();
    // A toggle or a swatch click: the new values for the host's bindings.
    void edited(const QStringList& selected, const QVariantMap& selectedColors);

private:
    void write(QStringList selected, QVariantMap colors);

    QStringList selected_;
    QVariantMap selectedColors_;
    CameraBrand activeBrand_ = CameraBrand::fujifilm;
    QString searchText_;
    int visibleRowCount_ = 5;
};

} // namespace zarid
