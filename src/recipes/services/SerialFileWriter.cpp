/*
 * Holds at most one waiting encode job and one drain task per writer. submit() fills the slot,
 * drain() empties it until nothing is left, and running_ tells whether a drain task is active; all
 * three are touched under mutex_. Encoding and writing happen outside the lock, so submit() never
 * waits for them.
 */
#include "recipes/services/SerialFileWriter.hpp"

#include <QThreadPool>

#include <exception>

#include "core/FileOps.hpp"
#include "core/Log.hpp"

namespace zarid {
namespace {

// The writers' own threads, so that busy decode pools never hold a save back.
QThreadPool& writerPool() {
    // Never deleted, so no static destructor has to wait for these threads at exit.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(3);
        return p;
    }();
    return *pool;
}

} // namespace

SerialFileWriter::SerialFileWriter(std::filesystem::path file, Messages messages)
    : file_(std::move(file)), messages_(std::move(messages)) {}

SerialFileWriter::~SerialFileWriter() { waitForIdle(); }

void SerialFileWriter::submit(Encode encode) {
    std::lock_guard lock(mutex_);
    pending_ = std::move(encode);
    // The active drain looks at the slot again before it stops, so no second task is needed. If B
    // and C arrive while A is encoding, A and C are written.
    if (running_) return;
    running_ = true;
    writerPool().start([this] { drain(); });
}

void SerialFileWriter::waitForIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !running_; });
}

void SerialFileWriter::drain() {
    for (;;) {
        Encode job;
        {
            std::lock_guard lock(mutex_);
            if (!pending_) {
                running_ = false;
                // Notified under the lock, so a waiting destructor cannot destroy idle_ before
                // this call returns.
                idle_.notify_all();
                return;
            }
            job = std::move(*pending_);
            pending_.reset();
        }
        std::string bytes;
        bool encoded = true;
        try {
            bytes = job();
        } catch (const std::exception&) {
            encoded = false;
        }
        job = nullptr; // release the snapshot before the slow part
        if (!encoded) {
            log::error(messages_.category, messages_.encodeFailure);
            continue;
        }
        if (const auto error = fileops::atomicWrite(file_, bytes))
            log::error(messages_.category, messages_.writeFailure + ": " + error.message());
    }
}

} // namespace zarid
