#include "ProcessResources.h"

#include <ZV/fr/ump/UMPConfigMgr.h>
#include <ZV/utility/core/ExceptionText.h>
#include <ZV/utility/core/StringConverter.h>
#include <QVBase/QVSingleton.h>
#include <app/base/App.h>
#include <app/base/Config.h>
#include <app/filter/Manager.h>
#include <fixrtr/UMPContext.h>
#include <bmgr/BucketsMgr.h>
#include <kre/kreApp/core/ResourceMgr.h>
#include <oom/BusTransport.h>
#include <oom/service/Service.h>
#include <product/Manager.h>
#include <toolkit/QVLog.h>
#include <zarnClient/Client.h>
#include <zarnClient/Run.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>

namespace kre::pool::OM {

namespace {

using kre::app::core::Component;

// A data service configured from its block; it has nothing to start.
template <class Service>
class ServiceResource : public Component {
public:
    static const RWCString& className() { return Service::className(); }
    ServiceResource() : Component(Component::typeImpl<ServiceResource>()) {}
    bool initialize(const QVHDOMElementPtr& config_) override { return Service::instance().initialize(config_); }
    bool reload(const QVHDOMElementPtr&) override { return false; }
    RWCString statusAdmin(const RWCString&, const QVAdminCommandArgList&) override
    {
        return RWCString("{" + className().std() + "} configured");
    }
};

// The bus configuration, read from its file once.
class BusConfigResource : public Component {
public:
    static const RWCString& className()
    {
        static const RWCString name("UMPConfigMgr");
        return name;
    }
    BusConfigResource() : Component(Component::typeImpl<BusConfigResource>()) {}
    bool initialize(const QVHDOMElementPtr& config_) override
    {
        _file.clear();
        if (config_) config_->getValue(_file, "ConfigFile");
        if (_file.empty()) {
            QV_LOG(QVLog::Error) << "{" << className() << "} has no ConfigFile" << QVLog::send;
            return false;
        }
        const kre::app::core::ConfigParser parser(_file);
        if (!parser.isValid()) {
            QV_LOG(QVLog::Error) << "{" << className() << "} cannot read {" << _file << "}: " << parser.errors()
                                 << QVLog::send;
            return false;
        }
        using kre::router::vumo::UMPContext;
        kre::router::vumo::UMPConfigMgr& registry = QVSingleton<kre::router::vumo::UMPConfigMgr>::instance();
        if (!registry.initialize(parser.rootElement())) return false;
        // Each context of the block with the lines it gives it. The contexts
        // live as long as the registry, which keeps its lines for the life
        // of the process: they are never deleted.
        for (const auto& def : registry.contextDefs()) {
            UMPContext* context = nullptr;
            try {
                context = new UMPContext(def.id, def.domain, def.transport,
                                         UMPContext::Options(def.options.begin(), def.options.end()));
            } catch (const std::exception& e) {
                QV_LOG(QVLog::Error) << "{" << className() << "} cannot open context {" << def.id << "}: " << e.what()
                                     << QVLog::send;
                return false;
            }
            if (!registry.addContext(context) || !registry.createSources(def.id) || !registry.createReceivers(def.id))
                return false;
            // The order-state queries of restart recovery leave from the first context.
            if (!_queriesInstalled) {
                kre::oom::installBusTransport(context->getLbmCtx());
                _queriesInstalled = true;
            }
        }
        return true;
    }
    bool reload(const QVHDOMElementPtr&) override { return false; }
    RWCString statusAdmin(const RWCString&, const QVAdminCommandArgList&) override
    {
        return RWCString("{" + className().std() + "} " + _file);
    }

private:
    std::string _file;
    bool _queriesInstalled = false;
};

// The order-state service inside the engine's process, on its in-process
// bus: that bus keeps nothing beyond the process, so neither does the
// service's store, a fresh folder removed at shutdown.
class OrderStateServiceResource : public Component {
public:
    static const RWCString& className()
    {
        static const RWCString name("OrderStateService");
        return name;
    }
    OrderStateServiceResource() : Component(Component::typeImpl<OrderStateServiceResource>()) {}
    ~OrderStateServiceResource() noexcept override { shutdown(); }

    bool initialize(const QVHDOMElementPtr& config_) override
    {
        std::string bus, requestPrefix = "prod/us/zarn/1/oms/REQ", recoverPrefix = "prod/us/zarn/1/oms/REC", error;
        if (config_) {
            config_->getAttribute("busFile", bus);
            config_->getAttribute("requestPrefix", requestPrefix);
            config_->getAttribute("recoverPrefix", recoverPrefix);
        }
        kre::oom::service::Config config;
        char folder[] = "/tmp/zarn-order-state-XXXXXX";
        if (bus.empty() || !config.readBusFile(bus, requestPrefix, recoverPrefix, error) || !::mkdtemp(folder)) {
            QV_LOG(QVLog::Error) << "{" << className() << "} needs busFile, the engine's bus file: " << error
                                 << QVLog::send;
            return false;
        }
        _folder = folder;
        config.storeFolder = _folder + "/state";
        _service = std::make_unique<kre::oom::service::Service>(std::move(config));
        // Up before the engine's handlers ask it.
        if (!_service->start(error)) {
            QV_LOG(QVLog::Error) << "{" << className() << "} cannot start: " << error << QVLog::send;
            return false;
        }
        return true;
    }
    void shutdown() override
    {
        if (_service) _service->stop();
        _service.reset();
        if (!_folder.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(_folder, ec);
            _folder.clear();
        }
    }
    bool reload(const QVHDOMElementPtr&) override { return false; }
    RWCString statusAdmin(const RWCString&, const QVAdminCommandArgList&) override
    {
        return RWCString("{" + className().std() + "} " + std::to_string(_service ? _service->applied() : 0)
                         + " bus messages applied");
    }

private:
    std::unique_ptr<kre::oom::service::Service> _service;
    std::string _folder;
};

// The sample client inside the engine's process.
class ClientResource : public Component {
public:
    static const RWCString& className()
    {
        static const RWCString name("ZarnClient");
        return name;
    }
    ClientResource() : Component(Component::typeImpl<ClientResource>()) {}
    ~ClientResource() noexcept override { shutdown(); }

    bool initialize(const QVHDOMElementPtr& config_) override
    {
        zarnclient::Options o;
        std::string text;
        auto read = [&](const char* name, std::string& to) { return config_ && config_->getAttribute(name, to); };
        bool ok = read("ordersFile", o.ordersFile) && read("requestTopic", o.requestTopic)
                  && read("replyTopic", o.replyTopic);
        if (!ok || o.ordersFile.empty() || o.requestTopic.empty() || o.replyTopic.empty()) {
            QV_LOG(QVLog::Error) << "{" << className() << "} needs ordersFile, requestTopic and replyTopic"
                                 << QVLog::send;
            return false;
        }
        double seconds = 0;
        if (read("timeout", text)) {
            if (!kre::utility::convertFromString(text.c_str(), seconds) || seconds <= 0) return bad("timeout", text);
            o.timeout = std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
        }
        if (read("rate", text) && (!kre::utility::convertFromString(text.c_str(), o.rate) || o.rate < 0))
            return bad("rate", text);
        if (read("repeat", text) && (!kre::utility::convertFromString(text.c_str(), o.repeat) || o.repeat == 0))
            return bad("repeat", text);
        if (read("stores", text)) {
            std::istringstream list(text);
            for (std::string store; std::getline(list, store, ',');)
                if (!store.empty()) o.stores.push_back(store);
        }
        if (read("quiet", text) && !kre::utility::convertFromString(text.c_str(), o.quiet)) return bad("quiet", text);
        if (read("receivers", text) && (!kre::utility::convertFromString(text.c_str(), o.receivers) || o.receivers == 0))
            return bad("receivers", text);
        _client = std::make_unique<zarnclient::Client>(o, [](const std::string& line) {
            std::fwrite(line.data(), 1, line.size(), stdout);
            std::fflush(stdout);
        });
        return true;
    }

    // The client runs on a thread of its own: the engine opens its request
    // topics only after every resource has started.
    bool start() override
    {
        _thread = std::thread([this] { run(); });
        return Component::start();
    }
    void shutdown() override
    {
        if (_client) _client->cancel();
        if (_thread.joinable()) _thread.join();
        if (_client) _client->stop();
    }
    bool reload(const QVHDOMElementPtr&) override { return false; }
    RWCString statusAdmin(const RWCString&, const QVAdminCommandArgList&) override
    {
        return RWCString("{" + className().std() + "} " + std::to_string(_client ? _client->requestsSent() : 0)
                         + " requests sent, " + std::to_string(_client ? _client->reportsSeen() : 0) + " reports");
    }

private:
    bool bad(const char* name, const std::string& text) const
    {
        QV_LOG(QVLog::Error) << "{" << className() << "} invalid " << name << " {" << text << "}" << QVLog::send;
        return false;
    }
    void run()
    {
        std::string error;
        int code = zarnclient::ExitOk;
        if (!_client->start(error)) {
            std::cerr << "zarnClient: " << error << '\n';
            code = _client->failure() == zarnclient::Client::Failure::NoReceiver ? zarnclient::ExitTimeout
                                                                                  : zarnclient::ExitBus;
        } else {
            const bool done = _client->wait();
            code = zarnclient::summarize(*_client, done, std::cerr);
        }
        std::cerr.flush();
        // A shutdown already under way keeps its own code.
        if (!kre::app::core::App::shutdownRequested()) kre::app::core::App::asyncShutdown(code);
    }

    std::unique_ptr<zarnclient::Client> _client;
    std::thread _thread;
};

} // namespace

bool registerProcessResources()
{
    using kre::app::core::ResourceMgr;
    static const bool registered = [] {
        ResourceMgr::get<ServiceResource<kre::product::Manager>>();
        ResourceMgr::get<ServiceResource<kre::bmgr::BucketsMgr>>();
        ResourceMgr::get<ServiceResource<kre::app::filter::Manager>>();
        ResourceMgr::get<BusConfigResource>();
        ResourceMgr::get<OrderStateServiceResource>();
        ResourceMgr::get<ClientResource>();
        return true;
    }();
    return registered;
}

}
