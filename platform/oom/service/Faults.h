#pragma once
// Faults the service can be told to put into its answers (tests only):
//   "TOPIC=FAULT;TOPIC=FAULT;..." with TOPIC a recovery topic and FAULT one of
//     code:N               the answer is an end with ReturnCode N, nothing else
//     delay:MS             the answer leaves MS milliseconds late
//     no-market-id         the first order's Current set has no MarketID (7319)
//     no-product           the first order's MarketID names no product
//     bad-uuid             the first order's OrderUUId is no UUID text
//     bad-closed-uuid      one more closed id, "not-a-uuid"
//     closed-and-live      the first order's OrderUUId is also a closed id
//     target-without-vid   the first order with a Target set loses its OrderVId (10916) there
//     gap                  an items response is numbered one too far
//     count-mismatch       the end counts one order more than came
//     protocol             the responses carry another protocol version
#include <oom/Wire.h>

#include <map>
#include <string>
#include <vector>

namespace kre::oom::service {

struct Fault {
    enum Kind { Code, Delay, NoMarketId, NoProduct, BadUuid, BadClosedUuid, ClosedAndLive, TargetWithoutVid, Gap,
                CountMismatch, Protocol };
    Kind kind;
    unsigned long value = 0;
};

class Faults {
public:
    // False, with the reason, for a list that does not read.
    bool parse(const std::string& text, std::string& error);
    bool empty() const noexcept { return _byTopic.empty(); }
    const std::vector<Fault>* of(const std::string& topic) const;

private:
    std::map<std::string, std::vector<Fault>> _byTopic;
};

// The fault's change to an answer being built.
void damageOrders(const std::vector<Fault>& faults, std::vector<wire::Order>& orders,
                  std::vector<std::pair<std::string, std::uint32_t>>& closed);
void damageResponses(const std::vector<Fault>& faults, std::vector<std::string>& responses);

}
