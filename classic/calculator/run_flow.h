// The calculator's run flow: from the arguments to the report or a message.
#pragma once

namespace netsift {

[[noreturn]] void run_calculator();

}  // namespace netsift
