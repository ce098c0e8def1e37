#pragma once
// Attribute sets: the listed options of one scope with their defaults and
// checks, values set by text or as binary records, unlisted names kept as
// text, and the option dump.
#include <lbm/lbm.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace lbm::core {

struct OptionDef {
    enum Kind { Text, Repeatable, Unsigned, Binary };
    const char* name;
    Kind kind;
    const char* defaultValue; // Text, Unsigned; nullptr for none
    size_t binarySize;        // Binary
    // Text: the values allowed (nullptr-terminated), or a check by name.
    const char* const* choices;
    bool (*check)(const std::string& value);
};

struct OptionScope {
    const char* name; // "source", "receiver", ...
    const OptionDef* defs;
    size_t count;
};

extern const OptionScope ContextScope;
extern const OptionScope SourceScope;
extern const OptionScope ReceiverScope;
extern const OptionScope WildcardScope;

class OptionSet {
public:
    explicit OptionSet(const OptionScope& scope);

    // LBM_OK, or LBM_FAILURE with the thread's error recorded.
    int setText(const char* name, const char* value);
    int setBinary(const char* name, const void* value, size_t len);

    // The last value of a listed text or unsigned option (its default when
    // unset), or of an unlisted one; nullptr when there is none.
    const std::string* text(const char* name) const;
    // Every value of a repeatable option, in the order set.
    const std::vector<std::string>& values(const char* name) const;
    // Copies a binary option's record; false when unset.
    template <class T>
    bool binary(const char* name, T& out) const
    {
        const std::vector<unsigned char>* b = binaryBytes(name);
        if (!b || b->size() != sizeof(T)) return false;
        std::memcpy(&out, b->data(), sizeof(T));
        return true;
    }
    unsigned long long unsignedValue(const char* name, unsigned long long fallback) const;

    int dump(int* size, lbm_config_option_t* opts) const;
    static int optionSize(const OptionScope& scope) noexcept;

    const OptionScope& scope() const noexcept { return *_scope; }

private:
    struct Slot {
        std::vector<std::string> texts;
        std::vector<unsigned char> bytes;
        bool set = false;
    };
    const OptionDef* find(const char* name, size_t* index) const;
    const std::vector<unsigned char>* binaryBytes(const char* name) const;

    const OptionScope* _scope;
    std::vector<Slot> _slots;
    std::vector<std::pair<std::string, std::string>> _extra;
};

// Transport names that "bus_transport" accepts.
bool knownTransport(const std::string& name);

}

// The opaque attribute handles of the C interface are option sets.
struct lbm_context_attr_stct : lbm::core::OptionSet {
    lbm_context_attr_stct() : OptionSet(lbm::core::ContextScope) {}
    explicit lbm_context_attr_stct(const lbm::core::OptionSet& o) : OptionSet(o) {}
};
struct lbm_src_topic_attr_stct : lbm::core::OptionSet {
    lbm_src_topic_attr_stct() : OptionSet(lbm::core::SourceScope) {}
    explicit lbm_src_topic_attr_stct(const lbm::core::OptionSet& o) : OptionSet(o) {}
};
struct lbm_rcv_topic_attr_stct : lbm::core::OptionSet {
    lbm_rcv_topic_attr_stct() : OptionSet(lbm::core::ReceiverScope) {}
    explicit lbm_rcv_topic_attr_stct(const lbm::core::OptionSet& o) : OptionSet(o) {}
};
struct lbm_wildcard_rcv_attr_stct : lbm::core::OptionSet {
    lbm_wildcard_rcv_attr_stct() : OptionSet(lbm::core::WildcardScope) {}
    explicit lbm_wildcard_rcv_attr_stct(const lbm::core::OptionSet& o) : OptionSet(o) {}
};
