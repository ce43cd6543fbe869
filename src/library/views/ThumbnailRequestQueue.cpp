#include "library/views/ThumbnailRequestQueue.hpp"

#include <QFutureWatcher>
#include <QThreadPool>

#include "library/DecodeSlots.hpp"
#include "core/StartupTimeline.hpp"
#include "library/services/ThumbnailCache.hpp"
#include "platform/HeapTuning.hpp"

namespace zarid {

ThumbnailRequestQueue::ThumbnailRequestQueue(ThumbnailCache& cache, int perPool, QObject* parent)
    : QObject(parent), cache_(cache) {
    const int processors = DecodeSlots::onlineProcessors();
    limit_[0] = perPool > 0 ? perPool : DecodeSlots::limit(ThumbnailTier::Small, processors) + 2;
    limit_[1] = perPool > 0 ? perPool : DecodeSlots::limit(ThumbnailTier::Large, processors) + 2;
    // A screen of cells reads its stored thumbnails in one go: each answer
    // waits for the GUI thread, which is busy making the first frames, so a
    // line of a few at a time took several of those frames to pass.
    limit_[kStoredPool] = perPool > 0 ? limit_[0] + limit_[1] : kStoredScreen;
    settle_.setSingleShot(true);
    settle_.setInterval(1000);
    connect(&settle_, &QTimer::timeout, this, [this] {
        if (!idle() || !loadedSinceSettled_) return;
        loadedSinceSettled_ = false;
        QThreadPool::globalInstance()->start([] { platform::heap::returnFreedMemory(); });
    });
    connect(this, &ThumbnailRequestQueue::drained, this, &ThumbnailRequestQueue::onDrained);
}

void ThumbnailRequestQueue::onDrained() {
    if (loadedSinceSettled_) settle_.start();
}

ThumbnailRequestQueue& ThumbnailRequestQueue::of(ThumbnailCache& cache) {
    if (auto* queue = cache.findChild<ThumbnailRequestQueue*>(QString(), Qt::FindDirectChildrenOnly)) return *queue;
    return *new ThumbnailRequestQueue(cache, 0, &cache);
}

ThumbnailRequestQueue::Ticket ThumbnailRequestQueue::request(const QString& path, ThumbnailTier tier, Answer answer) {
    startup::mark("first thumbnail requested");
    const Ticket ticket = nextTicket_++;
    const int pool = cache_.answersWithoutDecoding(path, tier) ? kStoredPool : poolOf(tier);
    auto& line = waiting_[pool];
    line.push_back(Request{ticket, path, tier, std::move(answer), pool});
    waitingByTicket_[ticket] = std::prev(line.end());
    pump();
    return ticket;
}

void ThumbnailRequestQueue::release(Ticket ticket) {
    if (auto it = waitingByTicket_.find(ticket); it != waitingByTicket_.end()) {
        waiting_[it->second->pool].erase(it->second);
        waitingByTicket_.erase(it);
        if (idle()) emit drained();
        return;
    }
    running_.erase(ticket); // the load goes on in the cache; its answer goes nowhere
}

void ThumbnailRequestQueue::pump() {
    if (pumping_) return; // an answer delivered while handing on
    pumping_ = true;
    // No iterator is held while the cache answers: an answer from memory
    // runs at once and may release or add requests of either pool, so the
    // passes go on until one hands nothing on.
    for (bool started = true; started;) {
        started = false;
        for (int pool = 0; pool < 3; ++pool) {
            auto& line = waiting_[pool];
            while (!line.empty() && running(pool) < limit_[pool]) {
                Request request = std::move(line.front());
                line.pop_front();
                waitingByTicket_.erase(request.ticket);
                start(std::move(request), pool);
                started = true;
            }
        }
    }
    pumping_ = false;
}

void ThumbnailRequestQueue::start(Request request, int pool) {
    ++running(pool);
    loadedSinceSettled_ = true;
    running_[request.ticket] = std::move(request.answer);
    const QFuture<QImage> future = cache_.thumbnail(request.path, request.tier);
    if (future.isFinished()) { // answered from memory
        answered(request.ticket, pool, future.resultCount() > 0 ? future.result() : QImage());
        return;
    }
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, ticket = request.ticket, pool] {
        const QFuture<QImage> f = watcher->future();
        watcher->deleteLater();
        answered(ticket, pool, f.resultCount() > 0 ? f.result() : QImage());
    });
    watcher->setFuture(future);
}

void ThumbnailRequestQueue::answered(Ticket ticket, int pool, const QImage& image) {
    --running(pool);
    if (auto it = running_.find(ticket); it != running_.end()) {
        const Answer answer = std::move(it->second);
        running_.erase(it);
        if (answer) answer(image);
        startup::mark("first thumbnail answered");
    }
    pump();
    if (idle()) emit drained();
}

} // namespace zarid
