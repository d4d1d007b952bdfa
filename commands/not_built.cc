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

// netsift info [--json | --kv] [INPUT...]
int run_info(CommandContext& context, Arguments) { return not_built(context); }

// netsift split NETWORK /PREFIX | --hosts N[,N...]
int run_split(CommandContext& context, Arguments) { return not_built(context); }

// netsift hosts NETWORK [--all]
int run_hosts(CommandContext& context, Arguments) { return not_built(context); }

}  // namespace netsift
