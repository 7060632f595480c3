/*
 * Builds record IDs that sort by creation second. GenerateUniqueID() takes the next counter value
 * and the current time, xidAt() packs them with the machine bytes and process id into 12 bytes,
 * and encode() turns these into text. The machine bytes and the counter's random start are fixed
 * on first use and then shared by all threads.
 */
#include "core/Id.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <ctime>
#include <fstream>
#include <random>

namespace core {
namespace {

// Three bytes that identify the machine: a hash of its machine id, else of its host name.
std::array<std::uint8_t, 3> machineId() {
    std::string identity;
    std::ifstream("/etc/machine-id") >> identity;
    if (identity.empty()) {
        // The zeroed buffer and the size less one keep the name terminated even when gethostname()
        // cuts it short.
        char host[256] = {};
        if (gethostname(host, sizeof host - 1) == 0) identity = host;
    }
    if (identity.empty()) identity = std::to_string(std::random_device{}());
    std::uint32_t h = 2166136261u;  // FNV-1a
    for (unsigned char c : identity) h = (h ^ c) * 16777619u;
    return {static_cast<std::uint8_t>(h >> 16), static_cast<std::uint8_t>(h >> 8), static_cast<std::uint8_t>(h)};
}

const std::array<std::uint8_t, 3>& machine() {
    static const auto id = machineId();
    return id;
}

// The random start makes it unlikely that two processes with equal machine and process bytes count
// through the same values.
std::atomic<std::uint32_t>& counter() {
    static std::atomic<std::uint32_t> c{static_cast<std::uint32_t>(std::random_device{}())};
    return c;
}

// Lower-case base32hex of 12 bytes, no padding: 20 characters.
std::string encode(const std::array<std::uint8_t, 12>& b) {
    static constexpr char alphabet[] = "0123456789abcdefghijklmnopqrstuv";
    std::string out;
    out.reserve(20);
    std::uint32_t acc = 0;
    int bits = 0;
    for (std::uint8_t byte : b) {
        acc = (acc << 8) | byte;
        bits += 8;
        // Emits the top five unread bits at a time: a first byte 0x68 (01101000) gives 13, "d",
        // and leaves three bits for the next round. Older bits remain in `acc`, but the mask drops
        // them.
        while (bits >= 5) {
            bits -= 5;
            out.push_back(alphabet[(acc >> bits) & 0x1F]);
        }
    }
    // 96 bits fill 19 characters and leave one bit over, so the twentieth character is "0" or "g".
    out.push_back(alphabet[(acc << (5 - bits)) & 0x1F]);  // the last 4 bits, padded with zeros
    return out;
}

}  // namespace

std::string xidAt(std::uint32_t unixSeconds, std::uint32_t count) {
    const auto& m = machine();
    // Only the low 16 bits of the process id are kept: 70000 becomes 4464.
    const auto pid = static_cast<std::uint16_t>(::getpid());
    // High bytes go first, so that comparing the texts compares the seconds first.
    return encode({static_cast<std::uint8_t>(unixSeconds >> 24), static_cast<std::uint8_t>(unixSeconds >> 16),
                   static_cast<std::uint8_t>(unixSeconds >> 8), static_cast<std::uint8_t>(unixSeconds),
                   m[0], m[1], m[2],
                   static_cast<std::uint8_t>(pid >> 8), static_cast<std::uint8_t>(pid),
                   static_cast<std::uint8_t>(count >> 16), static_cast<std::uint8_t>(count >> 8),
                   static_cast<std::uint8_t>(count)});
}

std::string GenerateUniqueID() {
    // The atomic add gives each thread its own number; no other memory depends on it, so relaxed
    // order is enough. The 24-bit value repeats after 16777216 IDs, which matters only within one
    // second.
    const std::uint32_t count = counter().fetch_add(1, std::memory_order_relaxed) & 0xFFFFFF;
    return xidAt(static_cast<std::uint32_t>(std::time(nullptr)), count);
}

datatype::CustomTime TimeNow() { return datatype::CustomTime::now(); }

}  // namespace core
