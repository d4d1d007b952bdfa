// Prefix lengths as option values.
#include "cli/prefix_option.h"

namespace netsift {

bool read_prefix_option(std::string_view value, Family family, int& prefix, ReadProblem& problem) {
    if (value.starts_with('/')) value.remove_prefix(1);
    return read_prefix_length(value, family, prefix, problem);
}

}  // namespace netsift
