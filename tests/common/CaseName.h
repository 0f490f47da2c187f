// CaseName.h — names for the cases of parameterised tests that read as words in test listings
// ("007_x_eq_2_then_x"), made from the text a case is about, so that CTest shows neither numbers
// nor dumps of the parameter's bytes.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>

namespace vqtest {

inline std::string caseName(const std::string &text, size_t index)
{
    static const struct {
        char c;
        const char *word;
    } words[] = {{'+', "plus"}, {'-', "minus"}, {'*', "times"}, {'/', "over"}, {'%', "pct"}, {'=', "eq"},
                 {'<', "lt"},   {'>', "gt"},    {'!', "not"},   {'&', "and"},  {'|', "or"},  {'^', "xor"},
                 {'?', "if"},   {':', "else"},  {';', "then"},  {'.', "dot"},  {'~', "inv"}};
    char number[16];
    std::snprintf(number, sizeof number, "%03zu_", index);
    std::string name = number;
    auto separate = [&] {
        if (name.back() != '_')
            name += '_';
    };
    for (char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            name += c;
            continue;
        }
        separate();
        for (const auto &w : words)
            if (w.c == c) {
                name += w.word;
                separate();
            }
        if (name.size() > 60)
            break;
    }
    while (name.back() == '_')
        name.pop_back();
    return name;
}

} // namespace vqtest
