#pragma once
// The memory that picture decodes may take at once, one budget for the whole process. A decode
// asks for what its picture will cost (reckoned from the picture's header) before any pixel is
// decoded. When the budget is spent the decode waits for its place in line: the machine's own
// decodes first, then whoever asks in the order of what its address holds and has waiting (least
// first), then of arrival, so one address's many decodes never shut out an address asking little,
// and an address's later pictures follow its earlier ones. A request waits within its patience
// and leaves the line with decodeBusy() when that runs out or its client went away; the server's
// own work waits as long as it takes. A picture that alone costs more than the whole budget is
// refused outright.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "utils/Error.h"

namespace utils {

class DecodeBudget {
public:
    // Bytes taken from the budget; given back when destroyed.
    class Lease {
    public:
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&&) = delete;
        Lease(const Lease&) = delete;
        ~Lease();

    private:
        friend class DecodeBudget;
        Lease(DecodeBudget* owner, std::uint64_t bytes, std::string holder)
            : owner_(owner), bytes_(bytes), holder_(std::move(holder)) {}
        DecodeBudget* owner_;
        std::uint64_t bytes_;
        std::string holder_;
        std::shared_ptr<void> kept_;  // what the asker's onRoom gave, let go after the bytes
    };

    // Who asks for a decode.
    struct Asker {
        Asker(std::string holder = {}, std::function<bool()> gone = {},
              std::function<std::shared_ptr<void>()> declareWait = {})
            : holder(std::move(holder)), gone(std::move(gone)), declareWait(std::move(declareWait)) {}
        std::string holder;  // the asking address; "" for the server's own work
        // Checked while waiting: true when the picture is no longer wanted (its client went away).
        std::function<bool()> gone;
        // Called once when a real wait begins; what it gives is kept until the wait ends (a request
        // worker declares its wait so the pool serves others meanwhile).
        std::function<std::shared_ptr<void>()> declareWait;
        // The machine itself (or the server's own work): ahead of every address of the network.
        bool ahead = false;
        // How long it waits for room at most; 0: as long as it takes.
        std::chrono::milliseconds patience{0};
        // Called once the decode has its room, before it starts: what it gives is kept with the
        // lease (a request takes its media turn only then, never while it waits in line); nothing
        // given refuses the decode with decodeBusy().
        std::function<std::shared_ptr<void>()> onRoom;
    };

    explicit DecodeBudget(std::uint64_t bytes) : limit_(bytes) {}
    DecodeBudget(const DecodeBudget&) = delete;
    DecodeBudget& operator=(const DecodeBudget&) = delete;

    // The process's budget: kSharedBytes (a progressive picture of the largest size decoded,
    // 100 megapixels, costs 600 MB).
    static constexpr std::uint64_t kSharedBytes = 768ull << 20;
    static DecodeBudget& shared();
    // How long a request waits in line at most before it is told to come back: long enough for
    // a few of the largest decodes before it, short enough for a client to see the wait end.
    static constexpr std::chrono::milliseconds kRequestPatience{30'000};

    Result<Lease> take(std::uint64_t bytes, const Asker& asker);
    // For the server's own work.
    Result<Lease> take(std::uint64_t bytes);
    // A smaller or larger budget from now on (a machine with less memory; tests).
    void setLimit(std::uint64_t bytes);
    std::uint64_t inUse();
    // Decodes waiting for room now.
    std::size_t waiting();

private:
    struct Waiter {
        std::string holder;
        std::uint64_t bytes;
        std::uint64_t ticket;
        bool ahead;
    };
    // The waiter whose turn it is (with mutex_ held; the queue not empty).
    std::list<Waiter>::const_iterator nextInLine() const;
    void giveBack(std::uint64_t bytes, const std::string& holder);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t limit_;
    std::uint64_t used_ = 0;
    std::unordered_map<std::string, std::uint64_t> held_;     // bytes in use by each holder
    std::unordered_map<std::string, std::uint64_t> asking_;   // bytes waiting in line for each holder
    std::list<Waiter> line_;
    std::uint64_t nextTicket_ = 0;
};

// The error of a decode given up before it had room (its client went away, its patience ran
// out, or no media turn was free for it once it had room).
const Error& decodeBusy();

}  // namespace utils
