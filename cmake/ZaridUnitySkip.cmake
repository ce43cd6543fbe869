# Sources compiled on their own in a unity build: each defines a file-local
# name (a log category, a helper, a fixture) that another source of its batch
# defines as well. Giving such a name a unique spelling, or moving a shared
# helper into a header, takes the file off this list.
set(ZARID_UNITY_SKIP
  tests/account/AccountSettingsSheetQmlTest.cpp
  tests/account/PublicProfileViewQmlTest.cpp
  tests/editor/views/EditorCanvasTest.cpp
  tests/editor/views/EffectsAndHealPanelTest.cpp
  tests/library/maintenance/SplitProgressJournalTest.cpp
  tests/library/maintenance/SplitRecoveryTest.cpp
  tests/library/maintenance/SplitSidecarCarryTest.cpp
  tests/library/maintenance/views/SplitDialogsTest.cpp
  tests/library/views/qml/SidebarPreviewQmlTest.cpp
  tests/mainwindow/MainViewExportTest.cpp
  tests/mainwindow/MainViewRecipesTest.cpp
  tests/mainwindow/MainViewTest.cpp
  tests/mainwindow/TemplateSlotsTest.cpp
  tests/mainwindow/handlers/LibraryDialogActionsTest.cpp
  tests/mainwindow/handlers/MainWindowHandlersTest.cpp
  tests/mainwindow/handlers/PhotoNavigationTest.cpp
  tests/mainwindow/handlers/SplitHandlersTest.cpp
  tests/mainwindow/qml/MainViewRecipesQmlTest.cpp
  tests/recipes/backend/RecipePhotosTest.cpp
  tests/server/BackendAuthAccessTests.cpp
  tests/server/BackendHardeningTests.cpp
  tests/server/BackendLimitsTests.cpp
  tests/server/BackendRealtimeAccessTests.cpp
)
