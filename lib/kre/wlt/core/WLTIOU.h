#pragma once
// One handler's answer slot for an administration command.
#include <boost/optional.hpp>

class WLTIOUBase {
public:
    enum Error { None = 0, Exception = 1, CmdNotPresent = 2 };

    bool error() const { return _error != None; }
    bool exception() const { return _error == Exception; }
    bool cmdNotPresent() const { return _error == CmdNotPresent; }
    void setException() { _error = Exception; }
    void setCmdNotPresent() { _error = CmdNotPresent; }
    void setError(Error e) { _error = e; }
    bool testError(Error e) const { return _error == e; }

private:
    Error _error = None;
};

template <class R>
class WLTIOU : public WLTIOUBase {
public:
    // The first answer wins; a slot already marked failed or not present
    // cannot be answered any more.
    bool close(const R& value)
    {
        if (_iou || error())
            return false;
        _iou = value;
        return true;
    }

    bool closed() const { return static_cast<bool>(_iou); }
    bool redeemable() const { return _iou && !error(); }

    // Unchecked: callers test redeemable() or closed() first.
    R& redeem() { return *_iou; }
    const R& redeem() const { return *_iou; }
    operator R&() { return *_iou; }
    operator const R&() const { return *_iou; }

private:
    boost::optional<R> _iou;
};
