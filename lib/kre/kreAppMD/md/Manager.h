#pragma once
// The market-data manager: the process's resource through which the engine
// reaches the market-data interface. It exists from load time: every unit
// that includes this header holds a registrar that creates and registers it
// with the resource manager under the component type "MarketDataMgr".
//
// Subscribers subscribe a row's buffer once, on the owning handler's
// thread; every notice of the interface then becomes, on the interface's
// thread, the subscription's update event (queued at most once at a time)
// on the handler's dispatcher, and the handler snaps the buffer on its own
// thread. Error notices become ErrorEvents published to the application,
// and so does each change of the feed's connection, as a ConnStatusEvent.
#include <cstdint>
#include <string>

#include <QVTools/QVAdminCommandArgList.h>
#include <kre/kreApp/core/Component.h>
#include <kre/kreAppMD/md/Buffer.h>
#include <kre/kreAppMD/md/DataSubscription.h>
#include <kre/kreAppMD/md/UpdateEvent.h>
#include <rtmd/MDI.h>
#include <rw/RWCString.h>
#include <toolkit/QVXml.h>

namespace kre::md {

namespace detail {

// Ties each field of a buffer to one subscription; a refused field is
// logged and does not stop the others.
struct TieToMDI {
    const RWCString _mdTick;
    const RWCString _mdExch;
    std::uint64_t _handle;
    rtmd::MDI& _mdi;
    bool& _success;

    template <class Field>
    void operator()(Field, typename Field::type& value) const
    {
        static_assert(sizeof(typename Field::type) == 8, "the interface copies 8-byte values");
        const std::uint32_t rc = _mdi.tie(_handle, Field::id, &value, 1);
        if (rc != 0) {
            refused(Field::name(), rc);
            _success = false;
        }
    }
    void refused(const char* fieldName, std::uint32_t rc) const;
};

} // namespace detail

class Manager : public kre::app::core::Component {
public:
    Manager();
    // Ends the interface's work (finis) as its last call.
    ~Manager() noexcept override;

    // The process's manager, created on first use and initialised and
    // started through the resource manager; it has no zero-configuration
    // support, so its first use needs a "MarketDataMgr" block.
    static Manager& instance();
    static const RWCString& className();
    static const kre::app::core::ComponentType& type();

    // Reads "ConfigFile" and "ConfigKey"; false, logged, when one is empty.
    bool initialize(const QVHDOMElementPtr& config_) override;
    // Loads the quotes of the "ConfigKey" section of "ConfigFile" into the
    // interface; false, logged, when the interface refuses the file.
    bool start() override;
    // Changes nothing.
    bool reload(const QVHDOMElementPtr& config_) override;
    RWCString statusAdmin(const RWCString& command_, const QVAdminCommandArgList& args_) override;

    const RWCString& configFile() const noexcept { return _configFile; }
    const RWCString& configKey() const noexcept { return _configKey; }
    rtmd::MDI& getMDI() noexcept { return _mdi; }

    // Subscribes the symbol and ties every field of the buffer; on success
    // the buffer's details name the subscription, and only then do its
    // notices reach the dispatcher. On the subscribing handler's thread, or
    // on the main thread while the handlers start. A subscription whose fields cannot all be tied is
    // ended again; one that has no dispatcher for its notices is refused,
    // logged.
    template <class List, class Subscription>
    bool subscribe(const RWCString& mdTick_, const RWCString& mdExch_, Buffer<List>& buffer_,
                   Subscription& subscription_);
    // The interface subscription alone: its handle, 0 on failure.
    template <class List, class Subscription>
    std::uint64_t _subscribe(const RWCString& mdTick_, const RWCString& mdExch_, Buffer<List>& buffer_,
                             Subscription& subscription_);
    template <class List>
    bool _tie(const RWCString& mdTick_, const RWCString& mdExch_, std::uint64_t handle_, Buffer<List>& buffer_);
    template <class List>
    void updateSubscription(Buffer<List>& buffer_, const RWCString& mdTick_, const RWCString& mdExch_,
                            std::uint64_t handle_);
    // Ends the subscription's interface subscription, if it has one: no
    // callback names it afterwards, so it may be released. False, logged,
    // when the interface refuses.
    template <class Subscription>
    bool unsubscribe(Subscription& subscription_);

    // Copies the subscription's latest values into the buffer; on failure
    // logs and leaves the buffer as it was. On the owning handler's thread.
    template <class List>
    bool snap(Buffer<List>& buffer_)
    {
        const std::uint32_t rc = _mdi.snap(buffer_.subscriptionDetails.handle());
        if (rc == 0) [[likely]]
            return true;
        return snapRefused(buffer_.subscriptionDetails.symbol(), rc);
    }

private:
    void subscribeRefused(const RWCString& mdTick_, const RWCString& mdExch_, std::uint32_t rc_) const;
    bool noDispatcher(const RWCString& mdTick_, const RWCString& mdExch_) const;
    bool snapRefused(const RWCString& symbol_, std::uint32_t rc_) const;
    bool unsubscribeRefused(std::uint64_t handle_, std::uint32_t rc_) const;

    rtmd::MDI _mdi;
    RWCString _configFile;
    RWCString _configKey;
};

[[maybe_unused]] static const Manager& registrar = Manager::instance();

template <class List, class Subscription>
bool Manager::subscribe(const RWCString& mdTick_, const RWCString& mdExch_, Buffer<List>& buffer_,
                        Subscription& subscription_)
{
    // Its notices would be handed to no dispatcher on the interface's thread.
    if constexpr (requires { subscription_.dispatcher(); }) {
        if (!subscription_.dispatcher()) return noDispatcher(mdTick_, mdExch_);
    }
    const std::uint64_t handle = _subscribe(mdTick_, mdExch_, buffer_, subscription_);
    if (handle == 0) return false;
    subscription_.setHandle(handle);
    if (!_tie(mdTick_, mdExch_, handle, buffer_)) {
        unsubscribe(subscription_);
        return false;
    }
    updateSubscription(buffer_, mdTick_, mdExch_, handle);
    subscription_.open();
    return true;
}

template <class List, class Subscription>
std::uint64_t Manager::_subscribe(const RWCString& mdTick_, const RWCString& mdExch_, Buffer<List>&,
                                  Subscription& subscription_)
{
    const std::string tick(mdTick_.std());
    const std::string exch(mdExch_.std());
    std::uint64_t handle = 0;
    const std::uint32_t rc =
        _mdi.subscribe(tick, exch, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&subscription_)),
                       &detail::MDCallbackThunk<Subscription>, &handle);
    if (rc == 0) return handle;
    subscribeRefused(mdTick_, mdExch_, rc);
    return 0;
}

template <class List>
bool Manager::_tie(const RWCString& mdTick_, const RWCString& mdExch_, std::uint64_t handle_, Buffer<List>& buffer_)
{
    bool success = true;
    detail::TieToMDI tie{mdTick_, mdExch_, handle_, _mdi, success};
    buffer_.forEachField(tie);
    return success;
}

template <class List>
void Manager::updateSubscription(Buffer<List>& buffer_, const RWCString& mdTick_, const RWCString& mdExch_,
                                 std::uint64_t handle_)
{
    buffer_.subscriptionDetails.setMdExch(mdExch_);
    buffer_.subscriptionDetails.setMdTick(mdTick_);
    buffer_.subscriptionDetails.setHandle(handle_);
}

template <class Subscription>
bool Manager::unsubscribe(Subscription& subscription_)
{
    const std::uint64_t handle = subscription_.handle();
    if (handle == 0) return true;
    const std::uint32_t rc = _mdi.unsubscribe(handle);
    if (rc != 0) return unsubscribeRefused(handle, rc);
    subscription_.setHandle(0);
    subscription_.close();
    return true;
}

template <class... Listed>
bool Buffer<FieldList<Listed...>>::snap()
{
    return Manager::instance().snap(*this);
}

template <class List>
bool UpdateEvent::snap(Buffer<List>& buffer) const
{
    return Manager::instance().snap(buffer);
}

} // namespace kre::md
