// The glyphs of the console's code page 437, for showing a console cell on a terminal.
#pragma once

#include <string_view>

namespace netsift {

// The glyph the code page gives the byte, as UTF-8 text. Printable ASCII (32 to 126)
// stands for itself; every other byte, control bytes included, has a picture of its own,
// so no byte that a terminal would act on ever comes out of a cell.
std::string_view code_page_437_glyph(unsigned char byte);

}  // namespace netsift
