#include <oom/service/MessageFields.h>

#include <ZV/fixMessage/fixBinMessage/MessageFactory.h>
#include <fix/ZVFixProtocol.h>

#include <cstring>

namespace kre::oom::service {

struct FieldReader::Scratch {
    kre::fix::bin::Message message;
    kre::fix::bin::TagValueGroup::OBuffer text;
};

FieldReader::FieldReader() : _scratch(std::make_unique<Scratch>()) { _fields.reserve(128); }

FieldReader::~FieldReader() = default;

FieldViews FieldReader::read(const char* data, size_t len)
{
    using kre::fix::bin::TagValueGroup;
    _fields.clear();
    std::string_view text(data, len);
    if (len >= sizeof(std::uint32_t) && TagValueGroup::getEncoding(data, len) == TagValueGroup::Binary) {
        if (!_scratch->message.setBinBuffer(data, len, true, true)) return {};
        _scratch->text.reset();
        _scratch->message.writeAscii(_scratch->text, ZVFixProtocol::_tagByte, '\x01', false, nullptr);
        text = std::string_view(_scratch->text.getBuffer(), _scratch->text.pcount());
    }
    // One pass per field: the digits of its tag, then its value up to the SOH.
    const char* const end = text.data() + text.size();
    for (const char* at = text.data(); at < end;) {
        unsigned tag = 0; // wrapping as an int would
        const char* c = at;
        for (; c < end && static_cast<unsigned char>(*c - '0') <= 9; ++c) tag = tag * 10 + unsigned(*c - '0');
        const bool pair = c < end && *c == '=' && c > at;
        if (pair) ++c;
        const char* stop = static_cast<const char*>(std::memchr(c, '\x01', size_t(end - c)));
        if (!stop) stop = end;
        if (pair) _fields.emplace_back(static_cast<int>(tag), std::string_view(c, size_t(stop - c)));
        at = stop + 1;
    }
    return _fields;
}

Fields owned(FieldViews views)
{
    Fields out;
    out.reserve(views.size());
    for (const auto& [tag, value] : views) out.emplace_back(tag, std::string(value));
    return out;
}

}
