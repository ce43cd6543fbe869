/*
 * Brings two ways of ending the program to one flush of the rating store: the application's
 * aboutToQuit signal, and a process signal carried into the event loop. The signal handler only
 * writes the signal's number to a socket pair, because little else is allowed there. A notifier on
 * the other end wakes onSignal in ordinary code, which flushes and then quits.
 */
#include "library/services/TerminationFlush.hpp"

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include "core/Log.hpp"
#include "library/services/RatingStore.hpp"

namespace zarid {

namespace {

// End 0 is written by the handler, end 1 is read by the notifier; -1 means not created yet.
int signalPipe[2] = {-1, -1};

extern "C" void forwardSignal(int signal) {
    const unsigned char byte = static_cast<unsigned char>(signal);
    // write may change errno, which the interrupted code could be about to read.
    const int saved = errno;
    [[maybe_unused]] const auto n = ::write(signalPipe[0], &byte, 1);
    errno = saved;
}

bool installHandlers() {
    if (signalPipe[0] >= 0) return true;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return false;
    ::fcntl(signalPipe[0], F_SETFL, O_NONBLOCK);
    struct sigaction action {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    // System calls interrupted by these signals are restarted where possible instead of failing
    // with EINTR.
    action.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(s, &action, nullptr);
    return true;
}

} // namespace

TerminationFlush::TerminationFlush(RatingStore* store, bool handleSignals, QObject* parent)
    : QObject(parent), store_(store) {
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &TerminationFlush::flush);
    if (handleSignals && installHandlers()) {
        notifier_ = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &TerminationFlush::onSignal);
    }
}

TerminationFlush::~TerminationFlush() = default;

void TerminationFlush::flush() {
    // The guarded pointer turns null once the store is destroyed, so a late quit flushes nothing.
    if (store_) store_->flush();
}

void TerminationFlush::onSignal() {
    unsigned char byte = 0;
    [[maybe_unused]] const auto n = ::read(signalPipe[1], &byte, 1);
    log::info("RatingStore", "Signal " + std::to_string(byte) + " received; saving and quitting");
    // Save first: the quit below also flushes, but an application without a
    // running event loop would never reach aboutToQuit.
    flush();
    QCoreApplication::quit();
}

} // namespace zarid
