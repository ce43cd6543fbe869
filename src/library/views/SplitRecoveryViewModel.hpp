#pragma once
// The split recovery dialog: an interrupted split of a folder, how far it
// got, and the user's choice, reported through a signal each. The main
// window's handlers do the work (SplitRecovery::prepareResume and the runner,
// SplitRecovery::rollBack, SplitRecovery::keepAsIs) and take the dialog down.
#include <cstdint>
#include <filesystem>

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "library/maintenance/SplitProgressJournal.hpp"

namespace zarid {

class SplitRecoveryViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the main window")
    Q_PROPERTY(QString folderName READ folderName CONSTANT)
    Q_PROPERTY(QString progressLine READ progressLine CONSTANT)
    Q_PROPERTY(QString accessibilityLabel READ accessibilityLabel CONSTANT)

public:
    SplitRecoveryViewModel(std::filesystem::path folder, SplitProgressJournal::Header header,
                           std::int64_t alreadyMovedCount, QObject* parent = nullptr);

    const std::filesystem::path& sourceFolder() const { return folder_; }
    const SplitProgressJournal::Header& header() const { return header_; }
    std::int64_t alreadyMovedCount() const { return moved_; }

    QString folderName() const;
    QString progressLine() const { return progressLineFor(moved_, header_.totalGroups); }
    QString accessibilityLabel() const { return QStringLiteral("Resume interrupted split dialog: ") + folderName(); }

    Q_INVOKABLE void resume() { emit resumeRequested(); }
    Q_INVOKABLE void rollBack() { emit rollBackRequested(); }
    Q_INVOKABLE void keepAsIs() { emit keepAsIsRequested(); }

    // "1 of 12 group already moved."
    static QString progressLineFor(std::int64_t moved, std::int64_t total);

signals:
    void resumeRequested();
    void rollBackRequested();
    void keepAsIsRequested();

private:
    std::filesystem::path folder_;
    SplitProgressJournal::Header header_;
    std::int64_t moved_;
};

} // namespace zarid
