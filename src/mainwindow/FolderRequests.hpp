#pragma once
// The folder requests of the sidebar, the grid and the toolbar, each raised
// as its dialog in the window's dialog layer: a new subfolder (alone, or for
// photos chosen in the grid, which then move or are duplicated there),
// deleting a folder (with its name and photo count), splitting a folder by
// date and downloading a folder's or some files' originals; and the
// toolbar's delete, which asks about the selected photos or else the open
// folder. GUI thread only.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include "mainwindow/handlers/MainWindowHandlers.hpp"

namespace zarid {

class NavigatorViewModel;
class PhotoLibrary;

class FolderRequests : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")
    // The folder a new subfolder goes into while its dialog shows (the
    // sidebar's before the grid's); empty otherwise.
    Q_PROPERTY(QString newSubfolderParent READ newSubfolderParent NOTIFY changed)
    // The folder the delete-folder dialog asks about; empty without one.
    Q_PROPERTY(QString folderPendingDelete READ folderPendingDelete WRITE setFolderPendingDelete NOTIFY changed)

public:
    FolderRequests(mainwindow::MainWindowHandlers& handlers, PhotoLibrary& library, QObject* parent = nullptr);

    Q_INVOKABLE void requestNewSubfolder(const QString& parent);
    // followUp: "move" or "duplicate" (anything else duplicates).
    Q_INVOKABLE void requestSubfolderForPhotos(const QString& parent, const QStringList& files, const QString& followUp);
    Q_INVOKABLE void requestSplitByDate(const QString& folder);
    Q_INVOKABLE void requestFolderDownload(const QString& folder);
    Q_INVOKABLE void requestFilesDownload(const QStringList& files);
    QString newSubfolderParent() const;
    Q_INVOKABLE void createNewSubfolder(const QString& name);
    Q_INVOKABLE void cancelNewSubfolder();

    QString folderPendingDelete() const;
    void setFolderPendingDelete(const QString& folder);
    // The delete-folder dialog's texts and buttons.
    Q_INVOKABLE QString folderPendingDeleteName() const;
    Q_INVOKABLE int folderPendingDeletePhotoCount() const;
    Q_INVOKABLE void confirmFolderDelete();
    Q_INVOKABLE void cancelFolderDelete();

    // The toolbar's delete: the selected photos' alert, or else the open
    // folder's dialog when it is in the library.
    Q_INVOKABLE void confirmDeleteSelection();

    // Binds the folder sidebar's requests to this window's: a request the
    // sidebar makes opens its dialog here, and the sidebar's delete,
    // new-subfolder and split requests read this window's pending ones
    // (empty again once their dialog closes), so its shortcuts wait while
    // one is pending. A download request is handed on and cleared.
    void followNavigator(NavigatorViewModel& navigator);

signals:
    void changed();

private:
    const mainwindow::DialogState& state() const { return handlers_.dialogs().state(); }

    // The sidebar's own new-subfolder request and split target, as paths.
    QString sidebarSubfolderParent() const;
    QString splitByDateTarget() const;

    mainwindow::MainWindowHandlers& handlers_;
    PhotoLibrary& library_;
    bool mirroring_ = false; // writing this window's requests into the sidebar
};

} // namespace zarid
