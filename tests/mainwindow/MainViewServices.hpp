#pragma once
// The services a test's MainView is made from: the real library, document,
// session and layout settings, an in-memory clipboard, the manual clock and
// no analytics client.
#include <QSettings>

#include <memory>

#include "mainwindow/MainView.hpp"

namespace zarid::test {

struct MainViewParts {
    PhotoLibrary& library;
    ImageDocument& document;
    EditorSession& session;
    LibraryLayoutSettings& layout;
    QSettings& settings;
    platform::FileClipboard& clipboard;
    PhotoOperations& photos;
    std::shared_ptr<DelayScheduler> scheduler;
};

inline MainView::Services servicesOf(const MainViewParts& p) {
    MainView::Services s;
    s.library = &p.library;
    s.document = &p.document;
    s.session = &p.session;
    s.layout = &p.layout;
    s.settings = &p.settings;
    s.clipboard = &p.clipboard;
    s.photos = &p.photos;
    s.scheduler = p.scheduler;
    s.analytics = [](const QString&, const QJsonObject&) {};
    s.batchOptions.probeResponsiveness = false;
    return s;
}

} // namespace zarid::test
