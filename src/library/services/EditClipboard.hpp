#pragma once
// Holds the light and effect values copied from one photo's pending edit, to
// paste onto other photos of the open folder. In memory only; survives
// folder changes. Main thread only.
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include <QObject>

#include "core/Geometry.hpp"
#include "library/EditPayload.hpp"

namespace zarid {

class RatingStore;

class EditClipboard : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasPayload READ hasPayload NOTIFY payloadChanged)

public:
    // The photo's pixel size as displayed; none when it cannot be read.
    using SizeReader = std::function<std::optional<Size>(const std::filesystem::path&)>;

    explicit EditClipboard(QObject* parent = nullptr);

    const std::optional<EditPayload>& payload() const { return payload_; }
    bool hasPayload() const { return payload_.has_value(); }
    // Notifies only when the value differs.
    void setPayload(std::optional<EditPayload> payload);

    // Takes the payload from the file's pending edit when it changes light
    // or effects; otherwise the payload stays.
    void copy(const std::filesystem::path& file, const RatingStore& store);

    struct PasteResult {
        int pasted = 0;
        int skipped = 0; // not editable (only JPEG photos are), or size unreadable
        bool operator==(const PasteResult&) const = default;
    };
    // Writes the payload into the pending edit of every editable file, with
    // one change notification and one sidecar write at the end. No two of the
    // edits have the same lastModified.
    PasteResult paste(const std::vector<std::filesystem::path>& files, RatingStore& store);
    PasteResult paste(const std::vector<std::filesystem::path>& files, RatingStore& store, const SizeReader& sizeOf);

signals:
    void payloadChanged();

private:
    std::optional<EditPayload> payload_;
};

} // namespace zarid
