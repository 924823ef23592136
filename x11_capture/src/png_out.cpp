#include "png_out.h"

#include <png.h>

namespace x11_capture {

bool write_png(const Picture& picture, std::FILE* out, std::string* why) {
  // libpng's simplified interface reports errors in the image record, without a long jump.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_RGBA;
  const int written = png_image_write_to_stdio(&image, out, 0, picture.rgba.data(), 0, nullptr);
  if (written == 0) {
    *why = std::string("libpng: ") + image.message;
    png_image_free(&image);
    return false;
  }
  if (std::fflush(out) != 0 || std::ferror(out) != 0) {
    *why = "the PNG could not be written to standard output";
    return false;
  }
  return true;
}

}  // namespace x11_capture
