#pragma once
// Writes one file in the background, one write at a time, in the order the
// writes were asked for. A write that has not started yet is replaced by a
// newer one, so the newest content is the one left on disk. The job encodes
// off the caller's thread; files are replaced atomically.
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace zarid {

class SerialFileWriter {
public:
    // Encodes the content; throws when it cannot be encoded.
    using Encode = std::function<std::string()>;

    struct Messages {
        std::string category;      // log category
        std::string encodeFailure; // logged as is
        std::string writeFailure;  // followed by ": " and the reason
    };

    SerialFileWriter(std::filesystem::path file, Messages messages);
    ~SerialFileWriter(); // waits for the queued writes
    SerialFileWriter(const SerialFileWriter&) = delete;
    SerialFileWriter& operator=(const SerialFileWriter&) = delete;

    void submit(Encode encode);
    // Blocks until every write asked for so far has ended.
    void waitForIdle();
    const std::filesystem::path& file() const { return file_; }

private:
    void drain();

    const std::filesystem::path file_;
    const Messages messages_;
    std::mutex mutex_;
    std::condition_variable idle_;
    std::optional<Encode> pending_;
    bool running_ = false;
};

} // namespace zarid
