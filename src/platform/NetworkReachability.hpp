#pragma once
// Whether the machine has a usable network path, for the views (offline
// states). Follows the system's path status only; it never probes a host.
// The flag starts true and stays true while no status has arrived, also when
// the system offers no way of knowing.
#include <QObject>

#include <memory>
#include <optional>

namespace zarid {

// A source of network path updates: `pathChanged` on every change (from any
// thread), once with the current path after start() when it is known.
class NetworkPathSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void start() = 0;
    virtual void stop() = 0;

signals:
    void pathChanged(bool usable);
};

// The system's source: Qt's network information backend (NetworkManager on
// Linux). Online is usable; disconnected, local-only and site-only are not;
// an unknown state reports nothing. Without a backend it never reports.
class SystemNetworkPathSource : public NetworkPathSource {
    Q_OBJECT
public:
    explicit SystemNetworkPathSource(QObject* parent = nullptr);
    void start() override;
    void stop() override;

    // The verdict for a reachability value of Qt's backend; nothing for unknown.
    static std::optional<bool> usable(int reachability);

private:
    bool started_ = false;
};

class NetworkReachability : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isReachable READ isReachable NOTIFY isReachableChanged)
public:
    // Without a source the flag stays true for the object's life.
    explicit NetworkReachability(std::unique_ptr<NetworkPathSource> source, QObject* parent = nullptr);
    ~NetworkReachability() override;

    bool isReachable() const { return isReachable_; }

signals:
    void isReachableChanged();

private:
    void setReachable(bool reachable);

    bool isReachable_ = true;
    std::unique_ptr<NetworkPathSource> source_;
};

} // namespace zarid
