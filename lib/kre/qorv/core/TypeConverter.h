#pragma once
// Conversion of field values between types. convertType picks the converter
// of the pair of types; a pair without one converts nothing and answers false.
// Where the rule depends only on the kinds of the two types, the converter
// hands over to TypeCategoryConverter on their categories:
//   0 text-like (texts and configuration records), 1 scalar, 2 container.
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace qorv {

// Extra arguments a caller may hand to a conversion; none is read so far.
class TypeConverterArgs {
public:
    virtual ~TypeConverterArgs() = default;
};

enum TypeCategoryKind { TextLikeCategory = 0, ScalarCategory = 1, ContainerCategory = 2 };

template <class T>
struct TypeCategory : std::integral_constant<int, TextLikeCategory> {};
template <>
struct TypeCategory<int> : std::integral_constant<int, ScalarCategory> {};
template <>
struct TypeCategory<bool> : std::integral_constant<int, ScalarCategory> {};
template <class T, class A>
struct TypeCategory<std::vector<T, A>> : std::integral_constant<int, ContainerCategory> {};

// A configuration record: a text-like class, other than the text itself,
// that is built from a text.
template <class T>
concept TextRecord = std::is_class_v<T> && TypeCategory<T>::value == TextLikeCategory &&
                     !std::is_same_v<T, std::string> && std::is_constructible_v<T, const std::string&>;

namespace QorvInternal {

// Replaces the value by the record built from the text; a construction that
// throws leaves the value alone and gives false.
template <class T>
bool buildFromText(const std::string& text, T& value) noexcept
{
    try {
        T built(text);
        value = std::move(built);
        return true;
    } catch (...) {
        return false;
    }
}

}

template <class From, class To, int FromCategory, int ToCategory>
struct TypeCategoryConverter {
    static bool convert(const From&, To&, const TypeConverterArgs*) noexcept { return false; }
};

template <TextRecord To>
struct TypeCategoryConverter<std::string, To, TextLikeCategory, TextLikeCategory> {
    static bool convert(const std::string& from, To& to, const TypeConverterArgs*) noexcept
    {
        return QorvInternal::buildFromText(from, to);
    }
};

// Configuration records have no text form.
template <TextRecord From>
struct TypeCategoryConverter<From, std::string, TextLikeCategory, TextLikeCategory> {
    static bool convert(const From&, std::string& to, const TypeConverterArgs*) noexcept
    {
        to.clear();
        return true;
    }
};

template <class From, class To>
struct TypeConverter {
    static bool convert(const From& from, To& to, const TypeConverterArgs* args)
    {
        return TypeCategoryConverter<From, To, TypeCategory<From>::value, TypeCategory<To>::value>::convert(from, to,
                                                                                                          args);
    }
};

// True when the pair converts; on false the target is as the converter left
// it (untouched, except for a list read that stopped at a fault).
template <class From, class To>
bool convertType(const From& from, To& to, const TypeConverterArgs* args = nullptr) noexcept
{
    try {
        return TypeConverter<From, To>::convert(from, to, args);
    } catch (...) {
        return false;
    }
}

} // namespace qorv
