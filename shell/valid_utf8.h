#pragma once

#include <string>
#include <string_view>

namespace kb::shell {

// The text with every byte sequence that is not well-formed UTF-8 (stray continuation
// bytes, truncated or overlong sequences, surrogates, code points above U+10FFFF)
// replaced by U+FFFD. Well-formed text comes back unchanged. Replacing only ever puts a
// complete character where the bad bytes were, so JSON text stays JSON.
std::string validUtf8(std::string text);

}  // namespace kb::shell
