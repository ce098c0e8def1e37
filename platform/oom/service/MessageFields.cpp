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
    const char* const end = text.data() + text.size();
    for (const char* at = text.data(); at < end;) {
        const char* stop = static_cast<const char*>(std::memchr(at, '\x01', size_t(end - at)));
        if (!stop) stop = end;
        const char* eq = static_cast<const char*>(std::memchr(at, '=', size_t(stop - at)));
        if (eq && eq > at) {
            // A tag of digits only; its number as the digits give it, wrapping as an int would.
            unsigned tag = 0;
            bool digits = true;
            for (const char* c = at; c < eq; ++c) {
                digits = digits && *c >= '0' && *c <= '9';
                tag = tag * 10 + unsigned(*c - '0');
            }
            if (digits) _fields.emplace_back(static_cast<int>(tag), std::string_view(eq + 1, size_t(stop - eq - 1)));
        }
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
