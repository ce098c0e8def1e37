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

class StateStore {
public:
    StateStore() = default;
    ~StateStore();
    StateStore(const StateStore&) = delete;
    StateStore& operator=(const StateStore&) = delete;

    // Opens (making it when missing) the folder's environment and reads
    // everything back; false with the reason.
    bool open(const std::string& folder, OrderStates& states, Positions& positions, std::string& error);
    // One transaction: the entries named (as the states hold them now) and
    // the positions given.
    bool commit(const OrderStates& states, const std::vector<std::string>& uuids, const Positions& positions,
                std::string& error);
    void close();

private:
    MDB_env* _env = nullptr;
    MDB_dbi _orders = 0, _positions = 0;
};

}
