#include "worker/Text.h"

#include <cstdint>

namespace worker {

bool utf8ToUtf16(const char* data, size_t size, std::vector<JSChar>& out)
{
    out.clear();
    out.reserve(size);
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    const unsigned char* end = p + size;
    while (p < end) {
        const unsigned c = *p;
        if (c == 0)
            return false;
        if (c < 0x80) {
            out.push_back(static_cast<JSChar>(c));
            ++p;
            continue;
        }
        int extra;
        uint32_t cp;
        uint32_t minimum;
        if ((c & 0xE0) == 0xC0) {
            extra = 1, cp = c & 0x1F, minimum = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, cp = c & 0x0F, minimum = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, cp = c & 0x07, minimum = 0x10000;
        } else {
            return false;
        }
        if (end - p <= extra)
            return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<JSChar>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<JSChar>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<JSChar>(cp));
        }
        p += extra + 1;
    }
    return true;
}

bool utf16ToUtf8(const JSChar* chars, size_t length, size_t limit, std::vector<char>& out)
{
    out.clear();
    out.reserve(length < limit ? length : limit);
    auto put = [&](uint32_t byte) { out.push_back(static_cast<char>(byte)); };
    for (size_t i = 0; i < length; ++i) {
        uint32_t cp = chars[i];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 1 >= length || chars[i + 1] < 0xDC00 || chars[i + 1] > 0xDFFF)
                return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (chars[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return false;
        }
        if (cp < 0x80) {
            put(cp);
        } else if (cp < 0x800) {
            put(0xC0 | (cp >> 6));
            put(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            put(0xE0 | (cp >> 12));
            put(0x80 | ((cp >> 6) & 0x3F));
            put(0x80 | (cp & 0x3F));
        } else {
            put(0xF0 | (cp >> 18));
            put(0x80 | ((cp >> 12) & 0x3F));
            put(0x80 | ((cp >> 6) & 0x3F));
            put(0x80 | (cp & 0x3F));
        }
        if (out.size() > limit)
            return false;
    }
    return true;
}

} // namespace worker
