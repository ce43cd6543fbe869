#pragma once
// The window's exports: the inspector's Export (card or framed photo) over
// the open photo and its edit, whose save dialog, replace question and
// failure alert hold the window's keys while up; the cards' captions match
// the store's recipes for as long as the window lives; and the saved
// export's toast ("Show in Library", or its time running out). Without a
// template state there is nothing to export. GUI thread only.
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

#include "templates/views/ExportController.hpp"

namespace zarid {

class EditorSession;
class ImageDocument;
class LibrarySources;
class PhotoLibrary;
class RecipeStore;
class TemplateState;
class WindowDialogs;

class WindowExports : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")
    // Null without a template state.
    Q_PROPERTY(zarid::ExportController* controller READ controller CONSTANT)

public:
    struct Services {
        TemplateState* templateState = nullptr;
        RecipeStore* recipeStore = nullptr;
        ImageDocument* document = nullptr;
        PhotoLibrary* library = nullptr;
        LibrarySources* sources = nullptr;
        EditorSession* session = nullptr;
        WindowDialogs* dialogs = nullptr;
        std::function<void()> showLibrary; // switches to the library mode
    };

    explicit WindowExports(Services services, QObject* parent = nullptr);

    ExportController* controller() const { return controller_; }
    // "Show in Library": the library shows the file's folder with the file
    // selected, and the toast goes.
    Q_INVOKABLE void revealExportInLibrary(const QUrl& file);
    // The toast's time is up.
    Q_INVOKABLE void dismissExportToast();

private:
    Services services_;
    ExportController* controller_ = nullptr;
};

} // namespace zarid
