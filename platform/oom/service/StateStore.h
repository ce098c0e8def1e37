#pragma once
// The service's state on disk: an LMDB environment in one folder with two
// tables, "orders" (OrderUUId -> Entry::encode) and "positions" (a bus
// source's name -> the last sequence number applied from it, u32). Each
// commit writes the changed entries and positions in one transaction, so
// after a restart the state and the bus position agree: what comes again
// from the bus at or below a source's position was applied already.
#include <oom/service/OrderStates.h>

#include <lmdb.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace kre::oom::service {

using Positions = std::unordered_map<std::string, std::uint32_t>;

// What one batch of bus messages changed: entries (OrderUUId, Entry::encode
// as it stood then), back to back in one buffer, and the sources' positions.
struct Changes {
    void add(const Entry& e)
    {
        const size_t key = bytes.size();
        bytes += e.order.uuid;
        const size_t value = bytes.size();
        e.encodeTo(bytes);
        entries.push_back({key, value, bytes.size()});
    }
    struct Record {
        size_t key, value, end; // in bytes
    };
    std::string bytes;
    std::vector<Record> entries;
    Positions positions;
};

class StateStore {
public:
    StateStore() = default;
    ~StateStore();
    StateStore(const StateStore&) = delete;
    StateStore& operator=(const StateStore&) = delete;

    // Opens (making it when missing) the folder's environment and reads
    // everything back; false with the reason.
    bool open(const std::string& folder, OrderStates& states, Positions& positions, std::string& error);
    // One transaction of the batches, in their order (a later one's entry or
    // position replaces an earlier one's).
    bool commit(const std::vector<const Changes*>& batches, std::string& error);
    void close();

private:
    MDB_env* _env = nullptr;
    MDB_dbi _orders = 0, _positions = 0;
};

}
