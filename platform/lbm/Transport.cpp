#include "Transport.h"

#include "Bus.h"
#include "Errors.h"
#include "Options.h"
#include "nats/NatsTransport.h"

#include <map>
#include <mutex>

namespace lbm::core {

std::shared_ptr<Transport> makeInProcTransport(Context& ctx);

namespace {

class DirectRoute final : public ResponseRoute {
public:
    explicit DirectRoute(Request& req) : _req(&req) {}
    int respond(const char* data, size_t len) override
    {
        if (_req->closed()) return fail(LBM_EOP, "the request was deleted");
        _req->respond(data, len);
        return LBM_OK;
    }

private:
    Ref<Request> _req;
};

struct Registry {
    std::mutex mutex;
    std::map<std::string, TransportFactory> factories{{"inproc", &makeInProcTransport},
                                                        {"nats", &nats::makeTransport}};
};
Registry& registry()
{
    static Registry r;
    return r;
}

}

Ref<ResponseRoute> Transport::routeFor(Request& req) { return Ref<ResponseRoute>(new DirectRoute(req)); }

bool registerTransport(const std::string& name, TransportFactory factory)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.factories.emplace(name, factory).second;
}

std::shared_ptr<Transport> makeTransport(const std::string& name, Context& ctx)
{
    TransportFactory factory = nullptr;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.factories.find(name);
        if (it != r.factories.end()) factory = it->second;
    }
    return factory ? factory(ctx) : nullptr;
}

bool knownTransport(const std::string& name)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.factories.count(name) > 0;
}

}
