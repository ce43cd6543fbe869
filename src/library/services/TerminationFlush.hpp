#pragma once
// Writes the rating store's pending changes when the application quits, so a
// change made less than a second before quitting is not lost. SIGTERM (and
// SIGINT, SIGHUP) are turned into an orderly quit of the event loop, which
// runs the same flush. The application installs one for its library's store.
#include <QObject>
#include <QPointer>

class QSocketNotifier;

namespace zarid {

class RatingStore;

class TerminationFlush : public QObject {
    Q_OBJECT
public:
    // Flushes `store` on QCoreApplication::aboutToQuit. With
    // `handleSignals`, also installs the signal handlers (once per process).
    explicit TerminationFlush(RatingStore* store, bool handleSignals = true, QObject* parent = nullptr);
    ~TerminationFlush() override;

    // Flushes now (the quit path calls this).
    void flush();

private:
    void onSignal();

    QPointer<RatingStore> store_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace zarid
