#pragma once

// The worker's text conversions: strict UTF-8 in, UTF-16 for the engine, and the
// engine's UTF-16 back to UTF-8 with a byte limit.

#include <JavaScriptCore/JSStringRef.h>

#include <cstddef>
#include <vector>

namespace worker {

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF, no NUL
// byte, which no JSON text can hold unescaped) to UTF-16. Fails on anything else.
bool utf8ToUtf16(const char* data, size_t size, std::vector<JSChar>& out);

// UTF-16 to UTF-8, refusing lone surrogates (they have no UTF-8 form, and a
// replacement character would change the plug-in's answer) and stopping as soon
// as the result would grow past `limit` bytes.
bool utf16ToUtf8(const JSChar* chars, size_t length, size_t limit, std::vector<char>& out);

} // namespace worker
