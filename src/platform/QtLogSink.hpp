#pragma once
// Routes Zarid's log into Qt's logging, one QLoggingCategory per
// "com.zarid.<Category>", so QT_LOGGING_RULES filter it as usual.
#include <QLoggingCategory>
#include <string_view>

namespace zarid::platform {

// The Qt category for "com.zarid.<category>", created once and kept.
const QLoggingCategory& logCategory(std::string_view category);

// Installs the sink for the whole process.
void installQtLogSink();

} // namespace zarid::platform
