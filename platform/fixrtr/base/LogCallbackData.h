#pragma once
// The record of one message that a connection of the router logs. It refers
// to the producer's connection name and bytes, so it is only valid during the
// call that receives it; a consumer that keeps anything copies it.
#include <cstdint>
#include <functional>

#include <boost/any.hpp>

#include <rw/RWCString.h>

namespace kre::router::vumo {

class LogCallbackData {
public:
    enum Direction : std::int32_t { Incoming = 0, Outgoing = 1 };
    enum DataFormat : std::int32_t { DONTLOG = 0, SFIX = 1, BFIX = 2, RAW = 3, XML = 4 };

    LogCallbackData(Direction direction, const RWCString& connName, const char* data, std::uint64_t length,
                    std::uint32_t seqNo, DataFormat msgFormat, DataFormat wireFormat)
        : _direction(direction), _connName(connName), _data(data), _length(length), _seqNo(seqNo),
          _msgFormat(msgFormat), _wireFormat(wireFormat)
    {
    }
    LogCallbackData(const LogCallbackData&) = default;
    LogCallbackData& operator=(const LogCallbackData&) = default;
    ~LogCallbackData() = default;

    Direction direction() const noexcept { return _direction; }
    const RWCString& connName() const noexcept { return _connName.get(); }
    const char* data() const noexcept { return _data; }
    std::uint64_t length() const noexcept { return _length; }
    std::uint32_t seqNo() const noexcept { return _seqNo; }
    DataFormat msgFormat() const noexcept { return _msgFormat; }
    DataFormat wireFormat() const noexcept { return _wireFormat; }

    // Empty unless the producer sets one.
    const boost::any& anyValue() const noexcept { return _anyValue; }
    void anyValue(const boost::any& value) { _anyValue = value; }

private:
    Direction _direction;
    // A reference that copy assignment can move to another name.
    std::reference_wrapper<const RWCString> _connName;
    const char* _data;
    std::uint64_t _length;
    std::uint32_t _seqNo;
    DataFormat _msgFormat;
    DataFormat _wireFormat;
    boost::any _anyValue;
};

} // namespace kre::router::vumo
