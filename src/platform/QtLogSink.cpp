/*
 * Passes each message given to the log sink on to a Qt category, which is made the first time its
 * name is used and then kept. The function that installQtLogSink registers finds the category
 * through logCategory, so a filter set on that category decides whether the text is printed.
 */
#include "platform/QtLogSink.hpp"

#include <QString>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/Log.hpp"

namespace zarid::platform {

namespace {
struct Entry {
    std::string name; // QLoggingCategory keeps the pointer, so the text lives here
    std::unique_ptr<QLoggingCategory> category;
};
} // namespace

const QLoggingCategory& logCategory(std::string_view category) {
    static std::mutex mutex;
    static std::map<std::string, Entry, std::less<>> categories;
    std::lock_guard lock(mutex);
    auto it = categories.find(category);
    if (it == categories.end()) {
        Entry e;
        e.name = log::categoryName(category);
        it = categories.emplace(std::string(category), std::move(e)).first;
        // The C string is taken only after the move into the map: moving a short string can change
        // its address, while a map node stays where it is.
        it->second.category = std::make_unique<QLoggingCategory>(it->second.name.c_str());
    }
    // No entry is erased, so the reference stays valid after the lock is released.
    return *it->second.category;
}

void installQtLogSink() {
    log::setSink([](log::Level level, std::string_view category, std::string_view message) {
        const QLoggingCategory& cat = logCategory(category);
        // A string_view need not end in a null byte, hence the explicit size.
        const QString text = QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
        switch (level) {
        case log::Level::Debug: qCDebug(cat).noquote() << text; break;
        case log::Level::Info: qCInfo(cat).noquote() << text; break;
        case log::Level::Warning: qCWarning(cat).noquote() << text; break;
        case log::Level::Error: qCCritical(cat).noquote() << text; break;
        }
    });
}

} // namespace zarid::platform
