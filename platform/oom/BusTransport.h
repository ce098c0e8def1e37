#pragma once
// The order-state client's way over the bus: a query is one request on the
// recovery topic (its bytes in Wire.h), sent from a source that this
// transport opens on its context for each topic it is asked about; the
// answer comes back as numbered responses with an end.
//
//   no receiver hears the topic within the time-out, or the send fails:
//       RequestSendingFailure
//   the end has not come within the time-out: WaitForResponseTimeout
//   a response out of turn, a short record, counts that differ from the
//       end's: InvalidResponseData
//   a response of another protocol or version: InvalidProtocol
//   otherwise the end's code, with the orders and closed ids when Success
//
// Each order's product is the one whose market id is the order's MarketID
// (7319) in its Current set, as the resolver finds it (by default the
// process's product manager); empty when there is none. `recover` waits on
// the calling thread, which must not be the context's.
#include <oom/Recovery.h>

#include <lbm/lbm.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace kre::oom {

class BusTransport {
public:
    using ProductResolver = std::function<kre::product::Data::Ptr(const std::string& marketId)>;

    explicit BusTransport(lbm_context_t* context, ProductResolver resolver = {});
    ~BusTransport();
    BusTransport(const BusTransport&) = delete;
    BusTransport& operator=(const BusTransport&) = delete;

    RecoveryResult recover(const RWCString& topic, const RecoveryCriteria* criteria, unsigned long timeoutMs);

    // The process's product manager, by market id.
    static kre::product::Data::Ptr processProduct(const std::string& marketId);

private:
    lbm_src_t* source(const std::string& topic);

    lbm_context_t* _context;
    ProductResolver _resolver;
    std::mutex _mutex;
    std::map<std::string, lbm_src_t*> _sources;
};

// Makes queries of this process travel from the context, for the rest of
// the process's life.
void installBusTransport(lbm_context_t* context);

}
