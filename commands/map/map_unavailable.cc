// netsift map in a build without the drawing libraries (NETSIFT_MAP=OFF, as the Windows
// build is): the command is known, and says why it draws nothing.
#include "commands/commands.h"

namespace netsift {

int run_map(CommandContext& context, Arguments) {
    context.report("map", "this build of netsift has no map: it was built without PNG support (NETSIFT_MAP=OFF)");
    return 2;
}

}  // namespace netsift
