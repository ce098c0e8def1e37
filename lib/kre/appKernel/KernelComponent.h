#pragma once
// The component that owns the engine's handlers: it keeps the configuration
// of every handler by handler id. The engine's component derives from it and
// fills the map while it reads its handler configurations, before any
// handler starts; afterwards the map is only read.
//
// Traits supply KernelHandlerConfig, the configuration record of one handler.
#include <map>

#include <kre/appKernel/Assertion.h>
#include <rw/RWCString.h>
#include <toolkit/QVLog.h>
#include <wlt/WLTComponent.h>

namespace kre::appKernel {

template <class Traits>
class KernelComponentT : public WLTComponent {
public:
    using KernelHandlerConfig = typename Traits::KernelHandlerConfig;
    using KernelHandlerConfigMap = std::map<int, KernelHandlerConfig>;

    explicit KernelComponentT(const kre::app::core::ComponentType& type_) : WLTComponent(type_) {}

    bool initialize(const QVHDOMElementPtr& config_) override = 0;

    // The configuration of that handler. An id without one is a wiring
    // fault: logged at Error, then the kernel assertion; nothing returns.
    const KernelHandlerConfig& getKernelHandlerConfig(int handlerId_) const
    {
        const auto it = _handlerConfiguration.find(handlerId_);
        if (it != _handlerConfiguration.end()) return it->second;
        QV_LOG(QVLog::Error) << "Invalid Handler: " << handlerId_ << QVLog::send;
        Assertion::raise("0", __FILE__, __LINE__);
    }

    // Replaces what the id had.
    void setKernelHandlerConfig(int handlerId_, const KernelHandlerConfig& config_)
    {
        _handlerConfiguration.insert_or_assign(handlerId_, config_);
    }

    size_t getNumberOfHandlers() const noexcept { return _handlerConfiguration.size(); }

    static const RWCString& className()
    {
        static const RWCString name("KernelComponent");
        return name;
    }

private:
    KernelHandlerConfigMap _handlerConfiguration;
};

} // namespace kre::appKernel
