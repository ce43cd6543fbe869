/*
 * Runs posted jobs in order on a private thread by queuing each as an event to executor_, which
 * lives on that thread; the destructor queues the quit behind them and waits.
 */
#include "camera/services/CameraWorker.hpp"

#include <QMetaObject>

namespace zarid {

CameraWorker::CameraWorker(const QString& name, QObject* parent) : QObject(parent), executor_(new QObject) {
    thread_.setObjectName(name);
    executor_->moveToThread(&thread_);
    // Deletes the executor on the thread it lives on.
    connect(&thread_, &QThread::finished, executor_, &QObject::deleteLater);
    thread_.start();
}

CameraWorker::~CameraWorker() {
    // Behind every job already queued.
    QThread* thread = &thread_;
    QMetaObject::invokeMethod(executor_, [thread] { thread->quit(); }, Qt::QueuedConnection);
    thread_.wait();
}

void CameraWorker::post(std::function<void()> job) {
    QMetaObject::invokeMethod(executor_, std::move(job), Qt::QueuedConnection);
}

} // namespace zarid
