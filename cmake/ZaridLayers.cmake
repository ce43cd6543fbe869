# The layers of src/, bottom up: the one table of what may depend on what.
#
# A directory may include headers from itself and from any directory listed
# before it; nothing listed later. Within a tier the areas are ordered too:
# the Qt-free domain libraries first, then the observable services (Qt), then
# the views (C++ view models and their QML modules). A QML module may import
# only the modules listed before it. scripts/check-layers.py checks every
# include, QML import and link of our targets against this table (./test.sh
# runs it), and the build adds the directories in this order, one
# add_subdirectory per entry (zarid_add_layer_dirs in ZaridHelpers.cmake).
set(ZARID_LAYER_BASE core platform ui)
set(ZARID_LAYER_DOMAIN edit bodies metadata recipes backend backend/pictures library library/maintenance editor
    templates templates/engine camera)
set(ZARID_LAYER_SERVICES library/services editor/services backend/services recipes/services apply
    camera/services)
set(ZARID_LAYER_VIEWS library/views templates/views editor/views camera/views recipes/views account
    mainwindow/handlers mainwindow app/shell app)
# QML modules, bottom up, each with the directory its files sit in.
set(ZARID_LAYER_QML
    Zarid.Ui=ui/qml
    Zarid.Library=library/qml
    Zarid.Templates=templates/qml
    Zarid.Editor=editor/qml
    Zarid.Camera=camera/qml
    Zarid.Recipes=recipes/qml
    Zarid.Account=account/qml
    Zarid.MainWindow=mainwindow/qml
    Zarid.MainWindow=mainwindow/handlers/qml
    Zarid.Shell=app/shell/qml
    Zarid.App=app/qml)
