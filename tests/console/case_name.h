// Test names for tables of cases: the case's description with every
// character that a test name cannot hold turned into '_'.
#pragma once

#include <cctype>
#include <string>

inline std::string case_name(const char *what)
{
    std::string name;
    for (const char *c = what; *c != '\0'; ++c) {
        name += std::isalnum(static_cast<unsigned char>(*c)) != 0 ? *c : '_';
    }
    return name;
}
