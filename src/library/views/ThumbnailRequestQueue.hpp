#pragma once
// The cells' line in front of the thumbnail cache. A load the cache has
// begun runs to its end whoever stops waiting, so the views hand it only a
// few decodes at a time per decode pool (about as many as it decodes at
// once) and keep the rest here, first come first served. A request the cache
// answers from memory or its disk store has a line of its own with a wider
// limit (a large screen of cells): it costs only a small read, so it never
// waits behind decodes and a screen's stored thumbnails are read at once,
// yet a fast jump over thousands of stored thumbnails does not hand the
// cache a read for every cell it passes. A request
// whose cell scrolled away or changed its photo is released: still waiting
// here, it is dropped and never reaches the cache, so a fast scroll over
// thousands of photos decodes only what stays in view long enough.
// Everything runs on the thread of the cache's owner (the GUI thread). When
// a burst of loads has settled, the heap's freed pages are given back to the
// system.
#include <QImage>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <list>
#include <unordered_map>

#include "library/ThumbnailTier.hpp"

namespace zarid {

class ThumbnailCache;

class ThumbnailRequestQueue : public QObject {
    Q_OBJECT
public:
    using Ticket = std::uint64_t;
    using Answer = std::function<void(const QImage&)>;

    // `perPool` limits the requests handed to the cache and not yet answered,
    // for each of its two decode pools (small; medium and large); by default
    // the pool's decode slots plus two (at the processor count of the
    // queue's making), so slots never idle while a disk read runs. Stored
    // thumbnails may run `kStoredScreen` at once by default, as many as both
    // decode pools together with a given `perPool`.
    explicit ThumbnailRequestQueue(ThumbnailCache& cache, int perPool = 0, QObject* parent = nullptr);

    // The queue of the cache's views, made on first use; it lives as long
    // as the cache.
    static ThumbnailRequestQueue& of(ThumbnailCache& cache);

    // Asks for the file at `tier`; `answer` runs later on this thread with
    // the cache's answer (possibly a null image) unless released before.
    Ticket request(const QString& path, ThumbnailTier tier, Answer answer);
    // The asker left: a waiting request is dropped, a running one's answer
    // is not delivered. Unknown and zero tickets are ignored.
    void release(Ticket ticket);

    int waitingCount() const { return static_cast<int>(waitingByTicket_.size()); }
    int runningCount() const { return runningSmall_ + runningLarge_ + runningStored_; }
    bool idle() const { return waitingByTicket_.empty() && runningCount() == 0; }

signals:
    // Nothing waits and every request handed on was answered.
    void drained();

private:
    struct Request {
        Ticket ticket = 0;
        QString path;
        ThumbnailTier tier = ThumbnailTier::Small;
        Answer answer;
        int pool = 0;
    };
    // Pool 0 decodes the small tier, pool 1 the others; pool 2 holds the
    // requests answered without a decode.
    static constexpr int kStoredPool = 2;
    // Stored reads handed on at once by default: about a large window's
    // cells at zoom 1 (a 1200 × 800 gallery shows 81).
    static constexpr int kStoredScreen = 160;
    static int poolOf(ThumbnailTier tier) { return tier == ThumbnailTier::Small ? 0 : 1; }
    int& running(int pool) { return pool == 0 ? runningSmall_ : pool == 1 ? runningLarge_ : runningStored_; }
    void pump();
    void start(Request request, int pool);
    void answered(Ticket ticket, int pool, const QImage& image);
    void onDrained();

    ThumbnailCache& cache_;
    int limit_[3];
    Ticket nextTicket_ = 1;
    std::list<Request> waiting_[3]; // per pool, oldest first
    std::unordered_map<Ticket, std::list<Request>::iterator> waitingByTicket_;
    std::unordered_map<Ticket, Answer> running_; // answers still wanted
    int runningSmall_ = 0;
    int runningLarge_ = 0;
    int runningStored_ = 0;
    bool pumping_ = false;
    // A second after the line drains, freed decoder memory goes back to
    // the system (once per burst of loads).
    QTimer settle_;
    bool loadedSinceSettled_ = false;
};

} // namespace zarid
