#include <fixrtr/UMPMonitoring.h>

#include <QVBase/QVSingleton.h>

namespace kre::router::vumo {

UMPMonitoring& UMPMonitoring::instance() { return QVSingleton<UMPMonitoring>::instance(); }

bool UMPMonitoring::monitorSource(lbm_src_t* source, const RWCString& name, unsigned int interval)
{
    if (source == nullptr) return false;
    boost::mutex::scoped_lock g(_lock);
    _sources[source] = Monitored{name, interval};
    return true;
}

bool UMPMonitoring::unmonitorSource(lbm_src_t* source)
{
    boost::mutex::scoped_lock g(_lock);
    _sources.erase(source);
    return true;
}

bool UMPMonitoring::isMonitored(lbm_src_t* source, Monitored* monitored) const
{
    boost::mutex::scoped_lock g(_lock);
    auto it = _sources.find(source);
    if (it == _sources.end()) return false;
    if (monitored) *monitored = it->second;
    return true;
}

size_t UMPMonitoring::size() const
{
    boost::mutex::scoped_lock g(_lock);
    return _sources.size();
}

} // namespace kre::router::vumo
