// The one output of write_formatted's calls.
#include "classic/frame/format_output.h"

namespace netsift::formatting {

constinit CallOutput call_output;

}  // namespace netsift::formatting
