// Short names for parameterised cases. Without a name generator GoogleTest
// names a case by its parameter's bytes (a 136-byte struct becomes a dump of
// 136 hex pairs) or by a whole path, and CTest pads every line of its report
// to the longest name. Here a case is its index and the first words of its
// description (`what`), of its `name`, or of the parameter itself when it is a text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

namespace case_names {

template <class T, class = void>
struct HasWhat : std::false_type {};
template <class T>
struct HasWhat<T, std::void_t<decltype(std::declval<const T&>().what)>> : std::true_type {};

// Letters and digits of `text` (ASCII only), runs of anything else as one '_';
// at most `limit` characters, as GoogleTest accepts in a name.
template <class Char>
std::string Words(const Char* text, std::size_t limit = 30)
{
    std::string name;
    for (; text != nullptr && *text != 0 && name.size() < limit; ++text) {
        const auto c = static_cast<unsigned long>(*text);
        const bool word = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (word) {
            name += static_cast<char>(c);
        } else if (!name.empty() && name.back() != '_') {
            name += '_';
        }
    }
    while (!name.empty() && name.back() == '_') {
        name.pop_back();
    }
    return name;
}

template <class T, class = void>
struct HasName : std::false_type {};
template <class T>
struct HasName<T, std::void_t<decltype(std::declval<const T&>().name)>> : std::true_type {};

template <class T>
std::string Describe(const T& param)
{
    if constexpr (HasWhat<T>::value) {
        return Words(param.what);
    } else if constexpr (HasName<T>::value) {
        return Words(param.name);
    } else if constexpr (std::is_convertible_v<const T&, const wchar_t*>) {
        return Words(static_cast<const wchar_t*>(param));
    } else if constexpr (std::is_convertible_v<const T&, const char*>) {
        return Words(static_cast<const char*>(param));
    } else {
        return std::string();
    }
}

struct Short {
    template <class T>
    std::string operator()(const testing::TestParamInfo<T>& info) const
    {
        const std::string words = Describe(info.param);
        return std::to_string(info.index) + (words.empty() ? "" : "_" + words);
    }
};

}  // namespace case_names
