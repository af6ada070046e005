/*
 * Decodes a whole PNG held in memory with libpng's simplified API and copies the pixels into a DIB
 * section that the caller owns. The resource loader finds the bytes in the program's own module
 * and hands them to the decoder, so both blend onto the background in the same way and both give
 * null on failure.
 */
#include "platform/png_picture.h"

#include <png.h>

#include <cstring>
#include <vector>

namespace ui {

HBITMAP DecodePngPicture(std::string_view png, COLORREF background) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return nullptr;
  image.format = PNG_FORMAT_BGR;
  const int width = static_cast<int>(image.width);
  const int height = static_cast<int>(image.height);
  // A width of 5 needs 15 bytes a row: 15 + 3 = 18, and clearing the two low bits leaves 16.
  const int stride = (width * 3 + 3) & ~3;  // DIB rows are DWORD-aligned
  std::vector<unsigned char> pixels(static_cast<size_t>(stride) * height);
  png_color back{GetRValue(background), GetGValue(background), GetBValue(background)};
  if (!png_image_finish_read(&image, &back, pixels.data(), stride, nullptr)) {
    png_image_free(&image);
    return nullptr;
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down, as libpng gives the rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  // One copy is enough, because the buffer was filled with the DIB's own padded stride and row
  // order.
  if (bitmap && bits) std::memcpy(bits, pixels.data(), pixels.size());
  return bitmap;
}

HBITMAP LoadPngPicture(int resourceId, COLORREF background) {
  HMODULE module = GetModuleHandleA(nullptr);
  HRSRC res = FindResourceA(module, MAKEINTRESOURCEA(resourceId), MAKEINTRESOURCEA(10) /* RT_RCDATA */);
  if (!res) return nullptr;
  HGLOBAL loaded = LoadResource(module, res);
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) return nullptr;
  return DecodePngPicture(std::string_view(static_cast<const char*>(data), SizeofResource(module, res)), background);
}

}  // namespace ui
