// The commands not built yet: each says so and ends with exit code 2. A command's own
// file (commands/info.cc and so on) replaces its stub here.
#include "commands/commands.h"

namespace netsift {

namespace {

int not_built(CommandContext& context) {
    context.report(context.name, "not built yet");
    return 2;
}

}  // namespace

// netsift sift [OPTION...] [NETWORKS] [FILE...]
int run_sift(CommandContext& context, Arguments) { return not_built(context); }

}  // namespace netsift
