#include <product/Data.h>

#include <sstream>
#include <utility>
#include <strings.h>

namespace kre::product {

namespace {

const RWCString& emptyText()
{
    static const RWCString text;
    return text;
}

const char* const ConsolidatedTick = "consolidatedMdTick";
const char* const ConsolidatedExch = "consolidatedMdExch";

bool equalsIgnoreCase(const std::string& a, const char* b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

} // namespace

Data::Data(const RWCString& mdSymbol)
{
    setAttribute(AttributeEnumTraits::MdSymbol, mdSymbol);
}

bool Data::parse(const std::string& text, Data& out, std::string& error)
{
    std::istringstream in(text);
    std::string symbol;
    if (!(in >> symbol)) {
        error = "no md symbol";
        return false;
    }
    if (symbol.find('=') != std::string::npos) {
        error = "first word {" + symbol + "} is not an md symbol";
        return false;
    }
    Data data{RWCString(symbol)};
    bool tickGiven = false;
    bool exchGiven = false;
    std::string word;
    while (in >> word) {
        const std::string::size_type eq = word.find('=');
        if (eq == std::string::npos || eq == 0) {
            error = "{" + word + "} is not name=value";
            return false;
        }
        const std::string name = word.substr(0, eq);
        const RWCString value(word.substr(eq + 1));
        bool twice = false;
        if (equalsIgnoreCase(name, ConsolidatedTick)) {
            twice = std::exchange(tickGiven, true);
            data._consolidatedMdTick = value;
        } else if (equalsIgnoreCase(name, ConsolidatedExch)) {
            twice = std::exchange(exchGiven, true);
            data._consolidatedMdExch = value;
        } else {
            const AttributeEnum attribute = AttributeEnumTraits::caseInsensitiveEnumLookup(name);
            if (!attribute.isValid()) {
                error = "unknown product attribute {" + name + "}";
                return false;
            }
            twice = data.hasAttribute(attribute);
            data.setAttribute(attribute, value);
        }
        if (twice) {
            error = "attribute {" + name + "} given twice";
            return false;
        }
    }
    out = std::move(data);
    return true;
}

bool Data::hasAttribute(const AttributeEnum& attribute) const
{
    return _attributes.count(attribute.value()) != 0;
}

const RWCString& Data::attributeValue(const AttributeEnum& attribute) const
{
    auto it = _attributes.find(attribute.value());
    return it == _attributes.end() ? emptyText() : it->second;
}

bool Data::setAttribute(const AttributeEnum& attribute, const RWCString& text)
{
    if (!attribute.isValid()) return false;
    _attributes[attribute.value()] = text;
    return true;
}

bool Data::marketPrimaryFlag() const
{
    const std::string& text = attributeValue(AttributeEnumTraits::MarketPrimaryFlag).std();
    return equalsIgnoreCase(text, "Y") || text == "1" || equalsIgnoreCase(text, "true");
}

int Data::lotSize(const RWCString&) const
{
    int size = 0;
    return _deserialize(AttributeEnumTraits::LotSize, size) ? size : 0;
}

RWCString Data::consolidatedMdSymbol() const
{
    if (_consolidatedMdTick.isNull() || _consolidatedMdExch.isNull()) return RWCString();
    return RWCString(_consolidatedMdTick.std() + "." + _consolidatedMdExch.std());
}

void Data::setConsolidated(const RWCString& tick, const RWCString& exch)
{
    _consolidatedMdTick = tick;
    _consolidatedMdExch = exch;
}

std::string Data::toString() const
{
    std::string out = mdSymbol().std();
    for (const auto& [value, text] : _attributes) {
        if (value == AttributeEnumTraits::MdSymbol) continue;
        out += ' ';
        out += AttributeEnum(value).asString();
        out += '=';
        out += text.std();
    }
    if (!_consolidatedMdTick.isNull()) out += std::string(" ") + ConsolidatedTick + "=" + _consolidatedMdTick.std();
    if (!_consolidatedMdExch.isNull()) out += std::string(" ") + ConsolidatedExch + "=" + _consolidatedMdExch.std();
    return out;
}

} // namespace kre::product
