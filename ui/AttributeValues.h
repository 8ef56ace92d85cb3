#pragma once
// Parsing of layout attribute values: colours, rectangles, sizes, numbers, flags.

#include <cstdint>
#include <string_view>

#include "ui/Geometry.h"

namespace ui {

// "#AARRGGBB", "AARRGGBB" or "0xAARRGGBB"; six digits mean an opaque RGB colour.
uint32_t ParseColor(std::u16string_view value);
// "l,t,r,b"; missing parts are 0.
RECT ParseRect(std::u16string_view value);
// "cx,cy".
SIZE ParseSize(std::u16string_view value);
int ParseInt(std::u16string_view value);
// "true" (any case) or a non-zero number.
bool ParseBool(std::u16string_view value);
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);

}  // namespace ui
