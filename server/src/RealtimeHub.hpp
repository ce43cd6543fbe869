#pragma once
// The subscriptions of the realtime feed and all of its work that needs the
// database. Messages of clients (joins, token changes, leaves), ended
// sessions and the housekeeping run on a thread of their own with its own
// database connection, each client's in the order they came, joins before
// others' large messages (RealtimeWorkLanes); row changes are checked by a
// few threads of their own (each with its own connection), taken from a
// fair queue (RealtimeChangeQueue) several lanes at a time, so that the
// event loop only reads the sockets and one account's writes wait behind
// nobody else's. Their frames go straight to the sockets' writers.
//
// Each change is sent as its own record, the version it left (a new row,
// the row as an update left it, a deleted row's old values), however many
// changes of its row came since: a later change never stands in for an
// earlier one. It is checked once per group of subscribers that read rows
// alike: row-level security here depends on the role and the user
// (auth.uid()) alone, so every channel of one user, whatever its session,
// and all anonymous subscribers each form one group; on a table whose
// every read policy is `true` (profiles) all users of a role form one. (A
// read policy that looks at other claims would need those claims in the
// group's key.) One transaction confirms the sessions and asks, as each
// group, which of the versions it may read: the table's read policies
// evaluated on each version's own values (realtime.readable_records), so a
// version nobody else could read (a private text published over at once)
// never reaches them, and one they could read reaches them even when a
// later commit took it back. The change's data is encoded once and the
// same bytes go to every channel that receives it.
//
// A change is never dropped silently: when it cannot be checked (the
// database failed or timed out), waited too long for its turn, or finds a
// subscriber whose socket has fallen too far behind with what it is sent,
// the channels it was for get `phx_error`, and the client joins them again
// and reads what it follows anew, as after a dropped connection.
//
// The subscriptions are shared between these threads under one lock, and
// every frame that depends on them is handed to the sink while that lock
// is held, so that the frames of a channel keep their order (a join's reply
// before its changes, the changes before its close).
#include "AuthEndpoints.hpp"
#include "BackendContext.hpp"
#include "RealtimeChangeQueue.hpp"
#include "RealtimeWorkLanes.hpp"

#include <QByteArray>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace zarid {

// A Phoenix v2 frame: [join_ref, ref, topic, event, payload].
QByteArray phoenixFrame(const nlohmann::json& joinRef, const nlohmann::json& ref, const std::string& topic,
                        const std::string& event, const nlohmann::json& payload);

class RealtimeHub {
public:
    using ClientId = std::uint64_t;
    // One text message: `text`, then `shared`, then `tail`. A change's data
    // is `shared`, the same bytes for every channel that receives it.
    struct Outgoing {
        Outgoing(ClientId to, QByteArray message, QByteArray sharedPart = {}, QByteArray tailPart = {})
            : client(to), text(std::move(message)), shared(std::move(sharedPart)), tail(std::move(tailPart)) {}
        // Not a message: the socket is closed with `code`, `reason` the close's reason.
        static Outgoing closing(ClientId to, quint16 code, const char* reason) {
            Outgoing closing(to, reason);
            closing.closeCode = code;
            return closing;
        }
        // The answer to a message of the client (phx_reply): it goes before
        // the change frames queued for the socket and not yet begun.
        static Outgoing answer(ClientId to, QByteArray message) {
            Outgoing answer(to, std::move(message));
            answer.urgent = true;
            return answer;
        }
        ClientId client = 0;
        QByteArray text;
        QByteArray shared;
        QByteArray tail;
        quint16 closeCode = 0;
        bool urgent = false;
    };
    // Receives, on one of the hub's threads and under its lock, the frames
    // of one piece of work in order, and the client whose message that
    // work answered (0: none).
    using Sink = std::function<void(std::vector<Outgoing> frames, ClientId answered)>;
    // Called by a checking thread before it takes a change: returns once the
    // frames handed to the sink and not yet sent leave room for more (or the
    // hub stops), so that the changes wait, and join, in their lanes meanwhile.
    using Room = std::function<void(const std::atomic<bool>& stopping)>;
    // Whether the socket of a client has fallen too far behind with what
    // it is sent: its channels get no more changes, they are told to read
    // anew (phx_error), and the client joins them again when it has caught up.
    using Behind = std::function<bool(ClientId client)>;
    using Change = RealtimeChangeQueue::Change;

    static constexpr std::size_t kMaxChannelsPerSocket = 100;
    static constexpr std::size_t kMaxChangesPerJoin = 16;      // postgres_changes entries of one join
    static constexpr std::size_t kMaxChannelsPerTable = 10;    // channels of one socket following one table
    static constexpr std::size_t kMaxBytesPerSocket = 256 * 1024; // subscriptions held for one socket
    static constexpr int kCheckThreads = 4;
    // A checking thread takes up to this many changes (of different lanes,
    // or of one row that waited together) at once and checks them in one
    // snapshot, with a few statements for all: the round trips to the
    // database, not the work, bound how many changes are checked a second
    // when hundreds of lanes have one waiting.
    static constexpr std::size_t kChangesPerCheck = 128;
    static constexpr std::size_t kFramesPerCheck = 16000;
    // A change that waited this long for its turn is not checked: the
    // channels it is for get an error and read anew.
    static constexpr std::chrono::seconds kMaxChangeWait{60};
    // The change log keeps changes this long (and those still waiting).
    static constexpr std::chrono::minutes kChangeLogKept{5};

    RealtimeHub(BackendContext& context, AuthEndpoints& auth, Sink sink, Room room, Behind behind);
    ~RealtimeHub(); // waits for the running pieces of work; the rest is dropped

    bool start(std::string* error);

    // Called from the event loop; run on the hub's thread in this order. The
    // messages of a client that is gone are answered without being read.
    void message(ClientId client, std::string text);   // a frame still to be parsed (one that is not closes its socket)
    void message(ClientId client, nlohmann::json frame);
    void clientGone(ClientId client);
    // Row changes in the order of their commits (to the checking threads).
    void changes(std::vector<Change> changes);
    void sessionsEnded(std::vector<std::string> sessionIds);
    void tick(); // expires channels whose token expired, trims the change log
    // For tests: the change log's bounds (in all and per account) and what it holds by the books.
    void setChangeLogCaps(long long maxBytes, long long maxPerAccount);
    long long changeLogBytes();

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
        std::uint64_t serial = 0;  // this join of the topic
    };
    struct Subscriber {
        std::map<std::string, Channel> channels; // by topic
        std::size_t bytes = 0;
    };
    // A change as the log holds it: `record` the row as the change left it
    // (a deleted row's old values), `oldRecord` an update's row before it.
    struct ChangeRow {
        long long id = 0;
        std::string table, type;
        std::string recordText;
        nlohmann::json record, oldRecord, commitTimestamp;
    };
    // A channel a change is for, as it was when the change was matched.
    struct Target {
        ClientId client = 0;
        std::string topic;
        std::uint64_t serial = 0;
        std::string sessionId; // lower case; empty for anon
    };
    using Frames = std::vector<Outgoing>;
    using StateLock = std::unique_lock<std::mutex>;

    // Runs `work` on the hub's thread, after the work posted before for the
    // same client (0: the hub's own); `work` takes the lock (the one it is
    // given) before it touches the subscriptions, and its frames go to the
    // sink under that lock. Heavy work is a large message still to be parsed.
    void post(std::function<void(Frames&, StateLock&)> work, ClientId answered = 0, ClientId client = 0, bool heavy = false);
    void handleFrame(ClientId client, const nlohmann::json& frame, Frames& out, StateLock& lock);
    void join(ClientId client, const nlohmann::json& joinRef, const nlohmann::json& ref, const std::string& topic,
              const nlohmann::json& payload, Frames& out, StateLock& lock);
    std::optional<Caller> callerFor(const std::string& token);
    void checkChanges(int index);
    void check(PgConnection& db, const std::vector<Change>& notices);
    // The changes as the log holds them (those gone are left out); nothing
    // when the log could not be read.
    std::optional<std::vector<ChangeRow>> readChanges(PgConnection& db, const std::vector<Change>& notices);
    // The channels that may follow the changes of `notices` read anew, told `reason`.
    void failFollowers(const std::vector<Change>& notices, const std::string& reason);
    bool mayFollow(const Binding& binding, const Change& notice, const nlohmann::json& values) const;
    static bool filterLets(const Binding& binding, const std::optional<std::string>& value);
    void closeChannel(ClientId client, const Channel& channel, const std::string& message, Frames& out);
    void failChannel(ClientId client, const Channel& channel, const std::string& reason, Frames& out);
    void removeChannel(ClientId client, const std::string& topic);
    Channel* channelOf(const Target& target);
    const nlohmann::json& columnsOf(const std::string& table);
    // The key of the group that reads rows of `table` as `caller` does.
    std::string groupOf(const Caller& caller, const std::string& table) const;
    static std::size_t bytesOf(const Channel& channel);
    // The ids of the bindings that want a change of `type` to `table` of a row with `values`.
    static std::vector<int> matching(const std::vector<Binding>& bindings, const std::string& table, const std::string& type,
                                     const nlohmann::json& values);

    BackendContext& ctx_;
    AuthEndpoints& auth_;
    Sink sink_;
    Room room_;
    Behind behind_;
    std::atomic<bool> stopping_{false};
    PgConnection db_; // the hub's thread's
    std::vector<std::unique_ptr<PgConnection>> checkerDbs_;
    RealtimeChangeQueue queue_;
    // What the change log holds (changes() adds, the hub's thread trims and
    // tells the database which accounts are full, in syncFullAccounts).
    std::mutex logMutex_;
    ChangeLogBooks logBooks_;
    void syncFullAccounts(); // on the hub's thread
    // Under stateMutex_.
    std::mutex stateMutex_;
    std::map<ClientId, Subscriber> subscribers_;
    std::atomic<std::size_t> channelCount_{0}; // in subscribers_ (read without the lock)
    int nextBindingId_ = 1;
    std::uint64_t nextSerial_ = 1;
    // The clients that are gone while messages of theirs still wait.
    std::mutex goneMutex_;
    std::set<ClientId> gone_;
    bool isGone(ClientId client);
    // Fixed after start.
    std::map<std::string, nlohmann::json> columns_;
    std::set<std::string> readAlike_; // tables every user of a role reads alike
    // The hub's thread only.
    int ticks_ = 0;
    std::vector<std::thread> checkers_;
    RealtimeWorkLanes work_; // the hub's thread's
    std::thread thread_; // last: stops before what it uses goes
};

} // namespace zarid
