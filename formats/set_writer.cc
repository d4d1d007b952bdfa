// The writer of each target; what a writer does not write, it leaves out.
#include "formats/set_writer.h"

#include "formats/writers.h"

namespace netsift {

// Gives the optional steps of a writer empty bodies and picks the writer for a file's target. A
// format overrides just the steps it has text for, and a step left alone writes nothing. Targets
// with related formats share one writer class, which looks at file.target again for the
// differences.
void SetWriter::begin_file() {}
void SetWriter::begin_family(Family, uint128) {}
void SetWriter::end_family(Family) {}
void SetWriter::end_file() {}
void SetWriter::begin_delta() {}
void SetWriter::begin_changes(Family, Change) {}
void SetWriter::changed(const SetElement&) {}
void SetWriter::end_changes(Family, Change) {}
void SetWriter::end_delta() {}

std::unique_ptr<SetWriter> make_set_writer(OutputStream& out, const SetFile& file) {
    switch (file.target) {
    case Target::ipset: return make_ipset_writer(out, file);
    case Target::nft: return make_nft_writer(out, file);
    case Target::iptables:
    case Target::ip6tables: return make_iptables_writer(out, file);
    case Target::nginx:
    case Target::apache:
    case Target::pf: return make_server_writer(out, file);
    case Target::bird: return make_bird_writer(out, file);
    case Target::frr:
    case Target::cisco:
    case Target::juniper: return make_prefix_list_writer(out, file);
    case Target::cisco_acl: return make_cisco_acl_writer(out, file);
    case Target::mikrotik: return make_mikrotik_writer(out, file);
    case Target::windows: return make_windows_writer(out, file);
    case Target::aws_waf: return make_aws_waf_writer(out, file);
    case Target::template_text: return make_template_writer(out, file);
    }
    // Every Target has its case above, and leaving out a default lets compilers warn when a new
    // one lacks it.
    return nullptr;
}

}  // namespace netsift
