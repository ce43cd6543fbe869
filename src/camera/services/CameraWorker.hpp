#pragma once
// One camera's worker thread: PTP sessions, the slot reader and the upload
// workflow run here one job after another, never on the GUI thread.
#include <QObject>
#include <QThread>
#include <functional>

namespace zarid {

class CameraWorker : public QObject {
    Q_OBJECT
public:
    explicit CameraWorker(const QString& name, QObject* parent = nullptr);
    // Runs the jobs already posted, then stops the thread.
    ~CameraWorker() override;

    // Queues a job; jobs run in the order they were posted.
    void post(std::function<void()> job);

private:
    QThread thread_;
    QObject* executor_;
};

} // namespace zarid
