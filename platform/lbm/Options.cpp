#include "Options.h"

#include "Errors.h"
#include "Transport.h"

#include <cstdio>
#include <cstdlib>

namespace lbm::core {

namespace {

bool isDigits(const std::string& s, size_t from, size_t to)
{
    if (from >= to) return false;
    for (size_t i = from; i < to; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

bool isUnsigned32(const std::string& s)
{
    return isDigits(s, 0, s.size()) && s.size() <= 10 && std::strtoull(s.c_str(), nullptr, 10) <= 0xFFFFFFFFull;
}

// "name[:registration id[:group index]]"
bool isStoreName(const std::string& s)
{
    const size_t first = s.find(':');
    if (first == 0 || s.empty()) return false;
    if (first == std::string::npos) return true;
    const size_t second = s.find(':', first + 1);
    if (second == std::string::npos) return isDigits(s, first + 1, s.size());
    return isDigits(s, first + 1, second) && isDigits(s, second + 1, s.size());
}

// "group index:number of stores"
bool isStoreGroup(const std::string& s)
{
    const size_t colon = s.find(':');
    return colon != std::string::npos && isDigits(s, 0, colon) && isDigits(s, colon + 1, s.size());
}

bool isTransport(const std::string& s) { return knownTransport(s); }

const char* const SourceTransports[] = {"tcp", "lbtru", "lbtrm", "lbtrdma", "lbtipc", nullptr};

const OptionDef ContextDefs[] = {
    {"bus_transport", OptionDef::Text, "inproc", 0, nullptr, isTransport},
    {"context_name", OptionDef::Text, "", 0, nullptr, nullptr},
    {"context_spin_before_sleep_usec", OptionDef::Unsigned, "0", 0, nullptr, nullptr},
};
const OptionDef SourceDefs[] = {
    {"transport", OptionDef::Text, "tcp", 0, SourceTransports, nullptr},
    {"transport_lbtrm_multicast_address", OptionDef::Text, "0.0.0.0", 0, nullptr, nullptr},
    {"transport_lbtrm_destination_port", OptionDef::Unsigned, "14400", 0, nullptr, nullptr},
    {"ume_store_name", OptionDef::Repeatable, nullptr, 0, nullptr, isStoreName},
    {"ume_store_group", OptionDef::Repeatable, nullptr, 0, nullptr, isStoreGroup},
    {"ume_flight_size", OptionDef::Unsigned, "1000", 0, nullptr, nullptr},
    {"ume_force_reclaim_function", OptionDef::Binary, nullptr, sizeof(lbm_ume_src_force_reclaim_func_t), nullptr,
     nullptr},
};
const OptionDef ReceiverDefs[] = {
    {"source_notification_function", OptionDef::Binary, nullptr, sizeof(lbm_rcv_src_notification_func_t), nullptr,
     nullptr},
    {"ume_recovery_sequence_number_info_function", OptionDef::Binary, nullptr,
     sizeof(lbm_ume_rcv_recovery_info_ex_func_t), nullptr, nullptr},
};
const OptionDef WildcardDefs[] = {
    {"receiver_create_callback", OptionDef::Binary, nullptr, sizeof(lbm_wildcard_rcv_create_func_t), nullptr,
     nullptr},
    {"receiver_delete_callback", OptionDef::Binary, nullptr, sizeof(lbm_wildcard_rcv_delete_func_t), nullptr,
     nullptr},
};

template <size_t N>
constexpr size_t countOf(const OptionDef (&)[N])
{
    return N;
}

void copyText(char* to, const std::string& from)
{
    std::snprintf(to, LBM_CONFIG_OPTION_LEN, "%s", from.c_str());
}

const std::vector<std::string> NoValues;

}

const OptionScope ContextScope{"context", ContextDefs, countOf(ContextDefs)};
const OptionScope SourceScope{"source", SourceDefs, countOf(SourceDefs)};
const OptionScope ReceiverScope{"receiver", ReceiverDefs, countOf(ReceiverDefs)};
const OptionScope WildcardScope{"wildcard_receiver", WildcardDefs, countOf(WildcardDefs)};

OptionSet::OptionSet(const OptionScope& scope) : _scope(&scope), _slots(scope.count)
{
    for (size_t i = 0; i < scope.count; ++i)
        if (scope.defs[i].defaultValue) _slots[i].texts.push_back(scope.defs[i].defaultValue);
}

const OptionDef* OptionSet::find(const char* name, size_t* index) const
{
    for (size_t i = 0; i < _scope->count; ++i)
        if (std::strcmp(_scope->defs[i].name, name) == 0) {
            *index = i;
            return &_scope->defs[i];
        }
    return nullptr;
}

int OptionSet::setText(const char* name, const char* value)
{
    if (!name || !*name) return fail(LBM_EINVAL, "option name is empty");
    if (!value) return fail(LBM_EINVAL, std::string("no value for option ") + name);
    const std::string v(value);
    size_t i = 0;
    const OptionDef* def = find(name, &i);
    if (!def) {
        for (auto& e : _extra)
            if (e.first == name) {
                e.second = v;
                return LBM_OK;
            }
        _extra.emplace_back(name, v);
        return LBM_OK;
    }
    bool ok = true;
    switch (def->kind) {
    case OptionDef::Binary: ok = false; break;
    case OptionDef::Unsigned: ok = isUnsigned32(v); break;
    case OptionDef::Text:
    case OptionDef::Repeatable:
        if (def->choices) {
            ok = false;
            for (const char* const* c = def->choices; *c; ++c) ok = ok || v == *c;
        }
        if (def->check) ok = ok && def->check(v);
        break;
    }
    if (!ok) return fail(LBM_EINVAL, std::string("invalid value [") + v + "] for option " + name);
    Slot& slot = _slots[i];
    if (def->kind != OptionDef::Repeatable || !slot.set) slot.texts.clear();
    slot.texts.push_back(v);
    slot.set = true;
    return LBM_OK;
}

int OptionSet::setBinary(const char* name, const void* value, size_t len)
{
    if (!name || !*name) return fail(LBM_EINVAL, "option name is empty");
    size_t i = 0;
    const OptionDef* def = find(name, &i);
    if (!def || (def->kind != OptionDef::Binary && def->kind != OptionDef::Unsigned))
        return fail(LBM_EINVAL, std::string("option ") + name + " takes no binary value");
    if (!value) return fail(LBM_EINVAL, std::string("no value for option ") + name);
    Slot& slot = _slots[i];
    if (def->kind == OptionDef::Unsigned) {
        if (len != sizeof(unsigned int)) return fail(LBM_EINVAL, std::string("wrong size for option ") + name);
        unsigned int u = 0;
        std::memcpy(&u, value, sizeof u);
        slot.texts.assign(1, std::to_string(u));
        slot.set = true;
        return LBM_OK;
    }
    if (len != def->binarySize) return fail(LBM_EINVAL, std::string("wrong size for option ") + name);
    const auto* p = static_cast<const unsigned char*>(value);
    slot.bytes.assign(p, p + len);
    slot.set = true;
    return LBM_OK;
}

const std::string* OptionSet::text(const char* name) const
{
    size_t i = 0;
    if (const OptionDef* def = find(name, &i)) {
        (void)def;
        return _slots[i].texts.empty() ? nullptr : &_slots[i].texts.back();
    }
    for (const auto& e : _extra)
        if (e.first == name) return &e.second;
    return nullptr;
}

const std::vector<std::string>& OptionSet::values(const char* name) const
{
    size_t i = 0;
    return find(name, &i) ? _slots[i].texts : NoValues;
}

const std::vector<unsigned char>* OptionSet::binaryBytes(const char* name) const
{
    size_t i = 0;
    if (!find(name, &i) || _slots[i].bytes.empty()) return nullptr;
    return &_slots[i].bytes;
}

unsigned long long OptionSet::unsignedValue(const char* name, unsigned long long fallback) const
{
    const std::string* t = text(name);
    return t && !t->empty() ? std::strtoull(t->c_str(), nullptr, 10) : fallback;
}

int OptionSet::optionSize(const OptionScope& scope) noexcept
{
    return static_cast<int>(scope.count) + LBM_CONFIG_EXTRA_OPTIONS;
}

int OptionSet::dump(int* size, lbm_config_option_t* opts) const
{
    if (!size || *size < 0 || (*size > 0 && !opts)) return fail(LBM_EINVAL, "no room for the option dump");
    std::vector<std::pair<std::string, std::string>> records;
    for (size_t i = 0; i < _scope->count; ++i) {
        const OptionDef& def = _scope->defs[i];
        const Slot& slot = _slots[i];
        if (def.kind == OptionDef::Binary) {
            void* fn = nullptr;
            if (slot.bytes.size() >= sizeof fn) std::memcpy(&fn, slot.bytes.data(), sizeof fn);
            char text[32];
            std::snprintf(text, sizeof text, "0x%llx",
                          static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(fn)));
            records.emplace_back(def.name, text);
            continue;
        }
        for (const auto& v : slot.texts) records.emplace_back(def.name, v);
    }
    for (const auto& e : _extra) records.push_back(e);
    const int needed = static_cast<int>(records.size());
    if (needed > *size) {
        *size = needed;
        return fail(LBM_EINVAL, "the option dump needs room for " + std::to_string(needed) + " options");
    }
    for (int i = 0; i < needed; ++i) {
        copyText(opts[i].type, _scope->name);
        copyText(opts[i].oname, records[i].first);
        copyText(opts[i].val, records[i].second);
    }
    *size = needed;
    return LBM_OK;
}

}
