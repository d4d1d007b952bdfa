// libpng with its output handed to a string; its errors come back through setjmp, so no
// object with a destructor lives in the frame that may be jumped out of.
#include "draw/png_writer.h"

#include <png.h>

#include <csetjmp>

namespace netsift {

namespace {

void append(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

void no_flush(png_structp) {}

bool encode_rows(png_structp png, png_infop info, const Canvas& canvas, std::string& out) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, &out, append, no_flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(canvas.width()), static_cast<png_uint_32>(canvas.height()), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The map is mostly runs of one colour: the up filter and zlib's quickest level
    // compress it nearly as well as the slow defaults, in a fraction of the time.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    for (int y = 0; y < canvas.height(); ++y) png_write_row(png, const_cast<png_bytep>(canvas.row(y)));
    png_write_end(png, info);
    return true;
}

}  // namespace

bool encode_png(const Canvas& canvas, std::string& png_bytes) {
    png_bytes.clear();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    bool good = encode_rows(png, info, canvas, png_bytes);
    png_destroy_write_struct(&png, &info);
    return good;
}

}  // namespace netsift
