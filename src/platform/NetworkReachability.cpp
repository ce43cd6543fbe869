/*
 * Turns Qt's network information into a single reachable flag. The system source translates each
 * reachability value into a yes, a no or no verdict, and announces the verdicts. The reachability
 * object owns a source, receives its announcements through the event queue and signals only real
 * changes.
 */
#include "platform/NetworkReachability.hpp"

#include <QNetworkInformation>
#include <QPointer>

namespace zarid {

SystemNetworkPathSource::SystemNetworkPathSource(QObject* parent) : NetworkPathSource(parent) {}

std::optional<bool> SystemNetworkPathSource::usable(int reachability) {
    switch (static_cast<QNetworkInformation::Reachability>(reachability)) {
    case QNetworkInformation::Reachability::Online:
        return true;
    case QNetworkInformation::Reachability::Disconnected:
    case QNetworkInformation::Reachability::Local:
    // A network without internet access counts as not usable.
    case QNetworkInformation::Reachability::Site:
        return false;
    case QNetworkInformation::Reachability::Unknown:
        break;
    }
    // Unknown gives no verdict, so nothing is announced and listeners keep their last value.
    return std::nullopt;
}

void SystemNetworkPathSource::start() {
    if (started_) return;
    // Set before the backend is tried, so if none loads, further calls do nothing until a stop
    // resets it.
    started_ = true;
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend()) return;
    auto* info = QNetworkInformation::instance();
    if (!info || !info->supports(QNetworkInformation::Feature::Reachability)) return;
    // Connected before the current value is read below, so a later change is not missed.
    connect(info, &QNetworkInformation::reachabilityChanged, this, [this](QNetworkInformation::Reachability r) {
        if (const auto verdict = usable(static_cast<int>(r))) emit pathChanged(*verdict);
    });
    if (const auto verdict = usable(static_cast<int>(info->reachability()))) emit pathChanged(*verdict);
}

void SystemNetworkPathSource::stop() {
    if (auto* info = QNetworkInformation::instance()) disconnect(info, nullptr, this, nullptr);
    started_ = false;
}

NetworkReachability::NetworkReachability(std::unique_ptr<NetworkPathSource> source, QObject* parent)
    : QObject(parent), source_(std::move(source)) {
    // Without a source the flag keeps its initial value.
    if (!source_) return;
    // Updates may come from any thread; the flag is written on this object's
    // thread only, one queued update after another.
    connect(source_.get(), &NetworkPathSource::pathChanged, this, &NetworkReachability::setReachable,
            Qt::QueuedConnection);
    // Started after connecting, because the source may announce its first verdict during this
    // call. Being queued, that verdict is applied only once the event loop runs.
    source_->start();
}

NetworkReachability::~NetworkReachability() {
    if (source_) source_->stop();
}

void NetworkReachability::setReachable(bool reachable) {
    if (reachable == isReachable_) return;
    isReachable_ = reachable;
    emit isReachableChanged();
}

} // namespace zarid
