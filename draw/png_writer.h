// The PNG file of a picture, encoded in memory.
#pragma once

#include <string>

#include "draw/canvas.h"

namespace netsift {

// False when the encoder fails (it allocates); `png` then holds nothing useful.
bool encode_png(const Canvas& canvas, std::string& png);

}  // namespace netsift
