// Chinese-to-English word maps for user-entered names: the common map, a module's additions,
// and the numbered fallbacks (第 3 组 -> Group 3) tried when no entry matches.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tsy {

// Chinese term -> English term.
using WordMap = std::map<std::string, std::string, std::less<>>;

// The 54 words every labeller knows (group roles, doses, genotypes, compartments).
const WordMap& commonWordMap();

// The common map with a module's own words added over it (the module wins on equal keys).
WordMap labellerWordMap(const WordMap& moduleWords);

// The English form of a numbered Chinese name (第 3 组, 3天, 泳道 2 ...), matched against the
// whole text; nothing when no pattern fits.
std::optional<std::string> numberedFallback(std::string_view text);

// The English form of a trimmed user name: the word map first, then the numbered fallbacks.
std::optional<std::string> translateWord(const WordMap& words, std::string_view trimmed);

}  // namespace tsy
