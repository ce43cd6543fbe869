#pragma once
// The interim shell's side of the split by date and the cloud download: the
// window's two runners, the dialog each request raises, what the dialogs'
// choices do, and the check for an interrupted split each time the open
// folder changes. The main window takes this over.
#include <filesystem>

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "library/maintenance/DownloadTarget.hpp"
#include "library/services/DownloadRunner.hpp"
#include "library/services/SplitRunner.hpp"
#include "library/views/DownloadFromiCloudViewModel.hpp"
#include "library/views/SplitByDateViewModel.hpp"
#include "library/views/SplitRecoveryViewModel.hpp"

namespace zarid {

class LibrarySources;
class PhotoLibrary;

class FolderMaintenance : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the shell")
    // Each dialog shows while its model is set.
    Q_PROPERTY(zarid::SplitByDateViewModel* split READ split NOTIFY dialogsChanged)
    Q_PROPERTY(zarid::SplitRecoveryViewModel* recovery READ recovery NOTIFY dialogsChanged)
    Q_PROPERTY(zarid::DownloadFromiCloudViewModel* download READ download NOTIFY dialogsChanged)

public:
    FolderMaintenance(PhotoLibrary& library, LibrarySources& sources, QObject* parent = nullptr);
    ~FolderMaintenance() override;

    SplitByDateViewModel* split() const { return split_; }
    SplitRecoveryViewModel* recovery() const { return recovery_; }
    DownloadFromiCloudViewModel* download() const { return download_; }
    bool isPresenting() const { return split_ || recovery_ || download_; }

    // Requests of the sidebar and the gallery; ignored while a dialog of the
    // same kind is up.
    void openSplit(const std::filesystem::path& folder);
    void openDownload(const DownloadTarget& target);
    // Offers the first interrupted split found, unless a split dialog or an
    // offer is already up.
    void checkInterruptedSplit();
    // Off while the main window runs the check (and offers the split) itself.
    void setChecksInterruptedSplits(bool on) { checksInterruptedSplits_ = on; }

signals:
    void dialogsChanged();
    // A failure for the window's alert.
    void failed(const QString& title, const QString& message);

private:
    void closeSplit();
    void closeDownload();
    void resume();
    void rollBack();
    void keep();
    void startSplit(const SplitPlan& plan, bool resuming);
    void abandoned(const std::filesystem::path& folder, std::int64_t movedGroups);

    PhotoLibrary& library_;
    LibrarySources& sources_;
    SplitRunner splitRunner_;
    DownloadRunner downloadRunner_;
    SplitByDateViewModel* split_ = nullptr;
    SplitRecoveryViewModel* recovery_ = nullptr;
    bool checksInterruptedSplits_ = true;
    DownloadFromiCloudViewModel* download_ = nullptr;
    bool checkWaitsForSources_ = false;
};

} // namespace zarid
