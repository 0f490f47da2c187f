// KindWord.h — bounded scanning of kind words, versions and file identifications as they appear in
// parameter files ("<kind> <version>", "Velmotra-<name> <version>"); shared by the model registry
// and the kind-key functions. Private to the core.
#pragma once

#include <string>
#include <string_view>

namespace simcore {

constexpr size_t kMaxKindName = 127; // longest kind word; longer words are refused

// The text read as "%s %d": a word of non-blank characters, then an optional integer.
struct KindWord {
    enum Status { Ok, Empty, TooLong } status = Empty;
    std::string word;
    int version = 0; // 0 when no number follows
    bool haveVersion = false;
    bool more = false; // something stands behind the word and its version
};

KindWord scanKindWord(const char *text);

// Reads text against a pattern: a fixed part (white space in it matches any amount, none
// included), optionally a kind word, then an integer. Fails unless every part is found.
struct IdentMatch {
    enum Status { Ok, NoMatch, TooLong, More } status = NoMatch; // More: text behind the version
    std::string kind;                                            // with withKind only
    int version = 0;
};

IdentMatch matchIdent(const char *text, std::string_view fixed, bool withKind);

} // namespace simcore
