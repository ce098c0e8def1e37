#pragma once
// Environment switches with defaults. An owner builds the variable, calls
// doLookup() once and copies the value into its own static or member; later
// changes of the environment are not seen.
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

namespace kre::utility {

class EnvironmentVariableBase {
public:
    explicit EnvironmentVariableBase(const std::string& name) : _name(name) {}
    virtual ~EnvironmentVariableBase() = default;
    // _valueString points into this object.
    EnvironmentVariableBase(const EnvironmentVariableBase&) = delete;
    EnvironmentVariableBase& operator=(const EnvironmentVariableBase&) = delete;

    // Reads the variable from the process environment: _valueString becomes
    // a copy of its text, or null when it is not set.
    virtual void doLookup();

    const std::string& name() const noexcept { return _name; }
    // Looks the variable up first when that has not been done.
    const char* getValueString();
    bool lookupPerformed() const noexcept { return _lookupPerformed; }
    // Sets the variable in the process environment; false when that fails.
    bool put(const char* text);

protected:
    std::string _name;
    const char* _valueString = nullptr;
    const char* _putValueString = nullptr;
    bool _lookupPerformed = false;

private:
    // getenv's pointer does not survive a later setenv; keep our own copy.
    std::string _valueText;
    std::string _putText;
};

// Logs, at priority Warning, that the text of a variable did not convert.
void logUnconvertedEnvironmentVariable(const std::string& name, const char* text, const std::string& defaultText);

template <class T>
class EnvironmentVariable : public EnvironmentVariableBase {
public:
    // False when the text does not convert; the value is then untouched.
    using FromStringToTypeFuncPtr = bool (*)(const char* text, T& value);
    using FromTypeToStringFuncPtr = std::string (*)(const T& value);

    EnvironmentVariable(const std::string& name, FromStringToTypeFuncPtr to, FromTypeToStringFuncPtr from)
        : EnvironmentVariableBase(name), _value(), _toFunction(to), _fromFunction(from)
    {
    }
    EnvironmentVariable(const std::string& name, const T& defaultValue, FromStringToTypeFuncPtr to,
                        FromTypeToStringFuncPtr from)
        : EnvironmentVariableBase(name), _value(defaultValue), _toFunction(to), _fromFunction(from)
    {
    }

    // The environment is read on the first call only; an absent or empty
    // variable, or a text that does not convert, keeps the default.
    void doLookup() override
    {
        if (!lookupPerformed()) EnvironmentVariableBase::doLookup();
        const char* text = getValueString();
        if (!text || *text == '\0' || !_toFunction) return;
        T converted = _value;
        if (_toFunction(text, converted)) {
            _value = converted;
        } else {
            logUnconvertedEnvironmentVariable(_name, text, _fromFunction ? _fromFunction(_value) : std::string());
        }
    }

    // Whether the lookup found a non-empty text; the second form also copies it.
    bool isSet() const noexcept { return _valueString && *_valueString; }
    bool isSet(std::string& text) const
    {
        if (!isSet()) return false;
        text = _valueString;
        return true;
    }

    operator const T&() const noexcept { return _value; }
    const T& value() const noexcept { return _value; }
    EnvironmentVariable& operator=(const T& value)
    {
        _value = value;
        return *this;
    }

protected:
    T _value;
    FromStringToTypeFuncPtr _toFunction;
    FromTypeToStringFuncPtr _fromFunction;
};

class BoolEnvironmentVariable : public EnvironmentVariable<bool> {
public:
    explicit BoolEnvironmentVariable(const std::string& name, bool defaultValue = false)
        : EnvironmentVariable<bool>(name, defaultValue, &convert_to, &convert_from)
    {
    }
    using EnvironmentVariable<bool>::operator=;

    // "true", "yes", "on", "1" and "false", "no", "off", "0", in any letter case.
    static bool convert_to(const char* text, bool& value);
    static std::string convert_from(const bool& value);
};

class IntEnvironmentVariable : public EnvironmentVariable<int32_t> {
public:
    explicit IntEnvironmentVariable(const std::string& name, int32_t defaultValue = 0)
        : EnvironmentVariable<int32_t>(name, defaultValue, &convert_to, &convert_from)
    {
    }
    using EnvironmentVariable<int32_t>::operator=;

    // Leading blanks and one sign, then decimal digits; reading stops at the
    // first other character. No digit, or a number out of range, does not convert.
    static bool convert_to(const char* text, int32_t& value);
    static std::string convert_from(const int32_t& value);
};

class LongEnvironmentVariable : public EnvironmentVariable<int64_t> {
public:
    explicit LongEnvironmentVariable(const std::string& name, int64_t defaultValue = 0)
        : EnvironmentVariable<int64_t>(name, defaultValue, &convert_to, &convert_from)
    {
    }
    using EnvironmentVariable<int64_t>::operator=;

    // As IntEnvironmentVariable::convert_to, for 64 bits.
    static bool convert_to(const char* text, int64_t& value);
    static std::string convert_from(const int64_t& value);
};

// The switches of the system, each with its kind and default. read() makes
// one lookup and returns the value; owners keep the result.
namespace envswitch {

template <class Var>
struct Switch {
    using value_type = std::remove_cv_t<std::remove_reference_t<decltype(std::declval<const Var&>().value())>>;
    const char* name;
    value_type defaultValue;

    value_type read() const
    {
        Var variable(name, defaultValue);
        variable.doLookup();
        return variable.value();
    }
};

inline constexpr Switch<IntEnvironmentVariable> KREAPP_EVENTQUEUE_INIT_NUM_RECS{"KREAPP_EVENTQUEUE_INIT_NUM_RECS",
                                                                               5000};
inline constexpr Switch<IntEnvironmentVariable> KREAPP_EVENTQUEUE_RESIZE_INC{"KREAPP_EVENTQUEUE_RESIZE_INC", 1000};
inline constexpr Switch<BoolEnvironmentVariable> BFIX_NO_ABORT_ON_TYPE_MISMATCH{"BFIX_NO_ABORT_ON_TYPE_MISMATCH",
                                                                               false};
inline constexpr Switch<BoolEnvironmentVariable> FR_DISABLE_ADAPTIVE_TAPE{"FR_DISABLE_ADAPTIVE_TAPE", true};
inline constexpr Switch<BoolEnvironmentVariable> FR_UMP_DEBUG{"FR_UMP_DEBUG", false};
inline constexpr Switch<LongEnvironmentVariable> FR_UMP_FLIGHT_SIZE_BLOCK_THRESHOLD{
    "FR_UMP_FLIGHT_SIZE_BLOCK_THRESHOLD", 5000};
inline constexpr Switch<LongEnvironmentVariable> FR_OBJ_POOL_OVERFLOW_LOG_INTERVAL{
    "FR_OBJ_POOL_OVERFLOW_LOG_INTERVAL", 60};
inline constexpr Switch<BoolEnvironmentVariable> FR_UMP_JOIN_LIVE_STREAM_ONLY{"FR_UMP_JOIN_LIVE_STREAM_ONLY",
                                                                             false};

}

}
