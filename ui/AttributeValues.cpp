#include "ui/AttributeValues.h"

#include <algorithm>
#include <vector>

#include "ui/DuiString.h"

namespace ui {
namespace {

// A layout's numbers are pixels, counts, ids and slider steps, none near this. The toolkit
// adds them up and multiplies two of them (a thumb over a track), which must fit an int.
constexpr long long kLimit = 32767;

std::vector<int> ParseInts(std::u16string_view value) {
    std::vector<int> out;
    size_t i = 0;
    while (i < value.size()) {
        while (i < value.size() && (value[i] == u' ' || value[i] == u',')) ++i;
        if (i >= value.size()) break;
        bool negative = false;
        if (value[i] == u'-' || value[i] == u'+') negative = value[i++] == u'-';
        // Too many digits stop at the limit, a mistyped number as much as a large one.
        long long n = 0;
        bool digits = false;
        while (i < value.size() && value[i] >= u'0' && value[i] <= u'9') {
            n = std::min<long long>(n * 10 + (value[i++] - u'0'), kLimit + 1);
            digits = true;
        }
        out.push_back(static_cast<int>(negative ? std::max(-n, -kLimit) : std::min(n, kLimit)));
        if (!digits) {
            // Skip one junk character so a stray letter cannot stall the scan.
            while (i < value.size() && value[i] != u',') ++i;
        }
    }
    return out;
}

}  // namespace

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (ToLowerWide(a[i]) != ToLowerWide(b[i])) return false;
    }
    return true;
}

uint32_t ParseColor(std::u16string_view value) {
    while (!value.empty() && value.front() == u' ') value.remove_prefix(1);
    if (!value.empty() && value.front() == u'#') value.remove_prefix(1);
    if (value.size() > 2 && value[0] == u'0' && (value[1] == u'x' || value[1] == u'X')) value.remove_prefix(2);
    uint32_t color = 0;
    int digits = 0;
    for (char16_t ch : value) {
        int d = ch >= u'0' && ch <= u'9'   ? ch - u'0'
                : ch >= u'a' && ch <= u'f' ? ch - u'a' + 10
                : ch >= u'A' && ch <= u'F' ? ch - u'A' + 10
                                           : -1;
        if (d < 0 || digits == 8) break;
        color = (color << 4) | static_cast<uint32_t>(d);
        ++digits;
    }
    if (digits == 6) color |= 0xFF000000u;
    return color;
}

RECT ParseRect(std::u16string_view value) {
    auto v = ParseInts(value);
    v.resize(4, 0);
    return {v[0], v[1], v[2], v[3]};
}

SIZE ParseSize(std::u16string_view value) {
    auto v = ParseInts(value);
    v.resize(2, 0);
    return {v[0], v[1]};
}

int ParseInt(std::u16string_view value) {
    auto v = ParseInts(value);
    return v.empty() ? 0 : v[0];
}

bool ParseBool(std::u16string_view value) {
    if (EqualsNoCase(value, u"true")) return true;
    return ParseInt(value) != 0;
}

}  // namespace ui
