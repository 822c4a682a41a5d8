// The embedded hyphenation dictionaries: libhyphen's automata, compiled
// from Debian's pattern files at build time (tools/hyphen_compile.cpp) and
// rebuilt from that form on first use, without parsing the patterns again.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct _HyphenDict;

namespace lanyx_layout::inline_ {

// The first bytes of a compiled dictionary; the number names the layout.
inline constexpr char kHyphenMagic[8] = {'L', 'X', 'H', 'Y', 'P', 'H', '0', '1'};

// Whether a two-letter language code has an embedded dictionary.
bool has_hyphen_dictionary(std::string_view code);

// The dictionary of a two-letter language code, or null when none is
// embedded. Built once a process and kept; safe to call from any thread.
const _HyphenDict* hyphen_dictionary(std::string_view code);

// The codes of every embedded dictionary, in table order.
std::vector<std::string> hyphen_languages();

}  // namespace lanyx_layout::inline_
