#pragma once
// The filter attributes the engine crosses on, typed: each reads its value
// from a filter data event when the event reports the attribute as changed
// and leaves it alone otherwise.
//
// A price ("pop", "uipl", "lipl") whose text is empty reads as 0.0, no
// price. A non-empty text that is not a finite number is refused: it is
// logged at Error with the key, the attribute and the text, and the value
// keeps what it held.
#include <string>

#include <rw/RWCString.h>

namespace kre::appKernel::filter::attribute {

// Flag texts, as the filter data publish them.
extern const char* const Y;
extern const char* const P;
extern const char* const On;

// What reading one attribute from an event did.
enum class Read { NotChanged, Taken, Refused };

namespace detail {

bool equalsIgnoringCase(const std::string& text, const char* constant) noexcept;
// False for a text that is not a price, after logging it.
bool readPrice(const std::string& text, double& value, const char* name, const RWCString& key);

} // namespace detail

// Every attribute: `type`, shortname(), read(event, value) and get(event, value).
template <class Derived>
struct AttributeBase {
    template <class Event, class Value>
    static void get(const Event& event, Value& value)
    {
        (void)Derived::read(event, value);
    }

protected:
    // The attribute's text when the event reports it changed, else null.
    template <class Event>
    static const std::string* changedText(const Event& event)
    {
        const auto& changed = event.changedAttributes();
        auto it = changed.find(std::string(Derived::shortname()));
        if (it == changed.end()) return nullptr;
        return &event.latestData(*it);
    }
};

// True when the whole text is the flag's text, in any letter case.
template <class Derived>
struct FlagAttribute : AttributeBase<Derived> {
    using type = bool;

    template <class Event>
    static Read read(const Event& event, bool& value)
    {
        const std::string* text = AttributeBase<Derived>::changedText(event);
        if (!text) return Read::NotChanged;
        value = detail::equalsIgnoringCase(*text, Derived::flag());
        return Read::Taken;
    }
};

template <class Derived>
struct TextAttribute : AttributeBase<Derived> {
    using type = RWCString;

    template <class Event>
    static Read read(const Event& event, RWCString& value)
    {
        const std::string* text = AttributeBase<Derived>::changedText(event);
        if (!text) return Read::NotChanged;
        value = RWCString(*text);
        return Read::Taken;
    }
};

template <class Derived>
struct PriceAttribute : AttributeBase<Derived> {
    using type = double;

    template <class Event>
    static Read read(const Event& event, double& value)
    {
        const std::string* text = AttributeBase<Derived>::changedText(event);
        if (!text) return Read::NotChanged;
        double price = 0.0;
        if (!detail::readPrice(*text, price, Derived::shortname(), event.key())) return Read::Refused;
        value = price;
        return Read::Taken;
    }
};

struct ShortSellRestriction : FlagAttribute<ShortSellRestriction> {
    static constexpr const char* shortname() { return "ssr"; }
    static const char* flag() { return Y; }
};
struct Restriction : FlagAttribute<Restriction> {
    static constexpr const char* shortname() { return "r"; }
    static const char* flag() { return P; }
};
struct RestrictionType : TextAttribute<RestrictionType> {
    static constexpr const char* shortname() { return "rt"; }
};
struct PrimaryOpeningPrice : PriceAttribute<PrimaryOpeningPrice> {
    static constexpr const char* shortname() { return "pop"; }
};
struct TradeHalt : FlagAttribute<TradeHalt> {
    static constexpr const char* shortname() { return "th"; }
    static const char* flag() { return On; }
};
struct UpperBand : PriceAttribute<UpperBand> {
    static constexpr const char* shortname() { return "uipl"; }
};
struct LowerBand : PriceAttribute<LowerBand> {
    static constexpr const char* shortname() { return "lipl"; }
};

} // namespace kre::appKernel::filter::attribute
