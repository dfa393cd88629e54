/*
 * Decodes a PNG held in memory with libpng's simplified API: the header is read first for the
 * size, then the pixels go into a buffer made to fit.
 */
#include "main/png_image.h"

#include <png.h>

#include <memory>

namespace nuvel {

Result<fw::RgbaImage> decode_png(std::span<const std::uint8_t> file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
    return fail(std::string("png: ") + image.message);
  }
  // Frees libpng's reader if anything below returns before finish_read has released it.
  std::unique_ptr<png_image, decltype(&png_image_free)> guard(&image, &png_image_free);
  // Set before PNG_IMAGE_SIZE, which depends on it: at 4 bytes a pixel, a 16 by 16 image needs
  // 1024.
  image.format = PNG_FORMAT_RGBA;
  fw::RgbaImage out{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
    return fail(std::string("png: ") + image.message);
  }
  return out;
}

}  // namespace nuvel
