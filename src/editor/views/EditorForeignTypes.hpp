#pragma once
// The editor's service objects as QML types of Zarid.Editor, so screens can
// declare properties of them. They are made in C++ and handed down.
#include <QObject>
#include <QtQml/qqml.h>

#include "editor/services/EditorCommands.hpp"
#include "editor/services/EditorSession.hpp"
#include "editor/services/ImageDocument.hpp"
#include "editor/services/PreviewRenderer.hpp"
#include "editor/services/UndoHistory.hpp"

namespace zarid {

struct EditorSessionForeign {
    Q_GADGET
    QML_FOREIGN(zarid::EditorSession)
    QML_NAMED_ELEMENT(EditorSession)
    QML_UNCREATABLE("made by the main window")
};

struct ImageDocumentForeign {
    Q_GADGET
    QML_FOREIGN(zarid::ImageDocument)
    QML_NAMED_ELEMENT(ImageDocument)
    QML_UNCREATABLE("made by the main window")
};

struct PreviewRendererForeign {
    Q_GADGET
    QML_FOREIGN(zarid::PreviewRenderer)
    QML_NAMED_ELEMENT(PreviewRenderer)
    QML_UNCREATABLE("owned by the editor session")
};

struct UndoHistoryForeign {
    Q_GADGET
    QML_FOREIGN(zarid::UndoHistory)
    QML_NAMED_ELEMENT(UndoHistory)
    QML_UNCREATABLE("owned by the editor session")
};

struct EditorCommandsForeign {
    Q_GADGET
    QML_FOREIGN(zarid::EditorCommands)
    QML_NAMED_ELEMENT(EditorCommands)
    QML_UNCREATABLE("made by the main window")
};

} // namespace zarid
