#pragma once
// The subscriptions of the realtime feed and all of its work that needs the
// database: a join (the token's session, the last change before it), and
// each row change, checked as each subscriber under row-level security. It
// runs on a thread of its own with its own database connection, so that the
// event loop only moves frames. Work reaches it through one queue and is
// done in order; the frames of each piece of work go back in the same order.
//
// A change is checked once per subscriber identity (anonymous subscribers
// share one), in one read-only transaction that also confirms that each
// subscriber's session still exists. What a subscriber receives of an insert
// or update is the row as that subscriber reads it in that transaction,
// never an older version it might not have been allowed to read.
#include "AuthEndpoints.hpp"
#include "BackendContext.hpp"
#include "RequestWorkerPool.hpp"

#include <QByteArray>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zarid {

// A Phoenix v2 frame: [join_ref, ref, topic, event, payload].
QByteArray phoenixFrame(const nlohmann::json& joinRef, const nlohmann::json& ref, const std::string& topic,
                        const std::string& event, const nlohmann::json& payload);

class RealtimeHub {
public:
    using ClientId = std::uint64_t;
    struct Outgoing {
        ClientId client = 0;
        QByteArray text;
    };
    // Receives, on the hub's thread, the frames of one piece of work in
    // order, and the client whose message that work answered (0: none).
    using Sink = std::function<void(std::vector<Outgoing> frames, ClientId answered)>;

    static constexpr std::size_t kMaxChannelsPerSocket = 100;
    static constexpr std::size_t kMaxChangesPerJoin = 16;      // postgres_changes entries of one join
    static constexpr std::size_t kMaxChannelsPerTable = 10;    // channels of one socket following one table
    static constexpr std::size_t kMaxBytesPerSocket = 256 * 1024; // subscriptions held for one socket

    RealtimeHub(BackendContext& context, AuthEndpoints& auth, Sink sink);
    ~RealtimeHub(); // waits for the running piece of work; the rest is dropped

    bool start(std::string* error);

    // Called from the event loop; run on the hub's thread in this order.
    void message(ClientId client, std::string text);   // a frame still to be parsed
    void message(ClientId client, nlohmann::json frame);
    void clientGone(ClientId client);
    void changes(std::vector<long long> ids);
    void sessionsEnded(std::vector<std::string> sessionIds);
    void tick(); // expires channels whose token expired, trims the change log

    std::atomic<bool> answerHeartbeats{true};

private:
    struct Binding {
        int id = 0;
        std::string table;
        std::string event; // "*", "INSERT", "UPDATE" or "DELETE"
        std::string filterColumn;
        std::string filterValue;
        std::string filterType; // the column's type
        nlohmann::json echo;    // the configuration as the reply repeats it
    };
    struct Channel {
        std::string topic;
        nlohmann::json joinRef;
        Caller caller;
        std::vector<Binding> bindings;
        long long afterChange = 0; // changes up to this id were committed before the join
        std::size_t bytes = 0;     // what it holds, roughly
    };
    struct Subscriber {
        std::map<std::string, Channel> channels; // by topic
        std::size_t bytes = 0;
    };
    struct Change {
        long long id = 0;
        std::string table, type;
        nlohmann::json record, oldRecord, commitTimestamp;
    };
    using Frames = std::vector<Outgoing>;

    void post(std::function<void(Frames&)> work, ClientId answered = 0);
    void handleFrame(ClientId client, const nlohmann::json& frame, Frames& out);
    void join(ClientId client, const nlohmann::json& joinRef, const nlohmann::json& ref, const std::string& topic,
              const nlohmann::json& payload, Frames& out);
    std::optional<Caller> callerFor(const std::string& token);
    void deliver(const Change& change, Frames& out);
    void closeChannel(ClientId client, const Channel& channel, const std::string& message, Frames& out);
    void removeChannel(ClientId client, const std::string& topic);
    const nlohmann::json& columnsOf(const std::string& table);
    static std::size_t bytesOf(const Channel& channel);

    BackendContext& ctx_;
    AuthEndpoints& auth_;
    Sink sink_;
    PgConnection db_;
    // Hub thread only, from here on.
    std::map<ClientId, Subscriber> subscribers_;
    std::map<std::string, nlohmann::json> columns_;
    int nextBindingId_ = 1;
    int ticks_ = 0;
    std::unique_ptr<RequestWorkerPool> thread_; // last: stops before what it uses goes
};

} // namespace zarid
