#pragma once
// The folder sidebar: the tree's selection kept in step with the library's
// open folder, opening the folder a row click selects, expansion, listing
// ahead, the inline folder rename, the folder menu's actions and the
// sidebar's keys. Deleting, creating, splitting and downloading folders are
// only requested: the host watches the four request properties and shows its
// dialog; it keeps the delete, new-subfolder and split properties equal to
// its own pending requests (empty once the dialog closes), so the keys that
// make a request wait while one of the three is pending.
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "library/views/FolderTreeModel.hpp"

namespace zarid {

class PhotoLibrary;
class LibrarySources;
class FolderOperations;
struct FolderNode;
namespace platform {
class FileRevealer;
}

class NavigatorViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    Q_PROPERTY(zarid::FolderTreeModel* tree READ tree CONSTANT)
    Q_PROPERTY(bool hasSources READ hasSources NOTIFY hasSourcesChanged)
    Q_PROPERTY(QString listSelection READ listSelection NOTIFY listSelectionChanged)
    Q_PROPERTY(QString renamingFolder READ renamingFolder NOTIFY renamingFolderChanged)
    // Requests for the host; empty when none is pending.
    Q_PROPERTY(QString folderPendingDelete READ folderPendingDelete WRITE setFolderPendingDelete NOTIFY requestsChanged)
    Q_PROPERTY(QString newSubfolderParent READ newSubfolderParent WRITE setNewSubfolderParent NOTIFY requestsChanged)
    Q_PROPERTY(QString splitByDateTarget READ splitByDateTarget WRITE setSplitByDateTarget NOTIFY requestsChanged)
    Q_PROPERTY(QString downloadFromiCloudTarget READ downloadFromiCloudTarget WRITE setDownloadFromiCloudTarget NOTIFY requestsChanged)

public:
    NavigatorViewModel(PhotoLibrary& library, LibrarySources& sources, FolderOperations& folders,
                       platform::FileRevealer& revealer, QObject* parent = nullptr);

    FolderTreeModel* tree() const { return tree_; }
    bool hasSources() const;
    QString listSelection() const { return listSelection_; }
    QString renamingFolder() const { return renamingFolder_; }
    QString folderPendingDelete() const { return folderPendingDelete_; }
    QString newSubfolderParent() const { return newSubfolderParent_; }
    QString splitByDateTarget() const { return splitByDateTarget_; }
    QString downloadFromiCloudTarget() const { return downloadFromiCloudTarget_; }
    void setFolderPendingDelete(const QString& path);
    void setNewSubfolderParent(const QString& path);
    void setSplitByDateTarget(const QString& path);
    void setDownloadFromiCloudTarget(const QString& path);

    // A click on a folder's row: select it (opening it) and toggle its expansion.
    Q_INVOKABLE void rowClicked(const QString& path);
    // A row came into view: list its subfolders once, ahead of expansion.
    Q_INVOKABLE void rowShown(const QString& path);
    // The sidebar's keys (Qt key and modifiers); true when handled.
    Q_INVOKABLE bool handleKey(int key, int modifiers);
    Q_INVOKABLE void addSource();

    // Folder menu.
    Q_INVOKABLE void newSubfolder(const QString& path);
    Q_INVOKABLE void rename(const QString& path);
    Q_INVOKABLE void showInFileManager(const QString& path);
    Q_INVOKABLE void moveToTrash(const QString& path);
    Q_INVOKABLE void removeFromLibrary(const QString& path);
    Q_INVOKABLE void splitByDate(const QString& path);
    Q_INVOKABLE void downloadFromCloud(const QString& path);

    // The rename field's ends.
    Q_INVOKABLE void commitRename(const QString& path, const QString& newName);
    Q_INVOKABLE void cancelRename();

    // The folder's node in the listed tree, or null.
    const FolderNode* findNode(const QString& path) const;
    void setListSelection(const QString& path);

signals:
    void hasSourcesChanged();
    void listSelectionChanged();
    void renamingFolderChanged();
    void requestsChanged();
    // A selection change opened a folder: the sidebar takes the keyboard focus.
    void focusRequested();

private:
    void setRenamingFolder(const QString& path);
    bool requestPending() const;

    PhotoLibrary& library_;
    LibrarySources& sources_;
    FolderOperations& folders_;
    platform::FileRevealer& revealer_;
    FolderTreeModel* tree_;
    QString listSelection_;
    QString renamingFolder_;
    QString folderPendingDelete_;
    QString newSubfolderParent_;
    QString splitByDateTarget_;
    QString downloadFromiCloudTarget_;
};

} // namespace zarid
