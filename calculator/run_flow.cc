// Stand-in run flow until the calculator lands: writes the arguments back.
#include "calculator/run_flow.h"

#include "frame/arguments.h"
#include "frame/output.h"
#include "frame/stop.h"

namespace netsift {

void run_calculator() {
    ArgumentList arguments = argument_list();
    for (std::size_t index = 2; index < arguments.size(); ++index) {
        write_text("\n");
        write_text(arguments[index]);
    }
    stop_run(0, UserStop::no);
}

}  // namespace netsift
