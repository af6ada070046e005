// Pictures embedded as PNG resources, decoded with libpng.
#pragma once

#include <windows.h>

#include <string_view>

namespace ui {

// Decodes PNG bytes into a 24-bit bitmap, transparent pixels blended onto `background`.
// Null when the bytes are no PNG.
HBITMAP DecodePngPicture(std::string_view png, COLORREF background);

// The same for an RCDATA resource of the program.
HBITMAP LoadPngPicture(int resourceId, COLORREF background);

}  // namespace ui
