// The writer of each target, made by make_set_writer.
#pragma once

#include <memory>

#include "formats/set_writer.h"

namespace netsift {

// The makers share one signature, so whatever a writer needs beyond the output has to come from
// the SetFile.
std::unique_ptr<SetWriter> make_ipset_writer(OutputStream& out, const SetFile& file);
std::unique_ptr<SetWriter> make_nft_writer(OutputStream& out, const SetFile& file);
std::unique_ptr<SetWriter> make_iptables_writer(OutputStream& out, const SetFile& file);
std::unique_ptr<SetWriter> make_server_writer(OutputStream& out, const SetFile& file);  // nginx, apache, pf
std::unique_ptr<SetWriter> make_bird_writer(OutputStream& out, const SetFile& file);
std::unique_ptr<SetWriter> make_prefix_list_writer(OutputStream& out, const SetFile& file);  // frr, cisco, juniper
std::unique_ptr<SetWriter> make_cisco_acl_writer(OutputStream& out, const SetFile& file);
std::unique_ptr<SetWriter> make_mikrotik_writer(OutputStream& out, const SetFile& file);
// Keeps references to out and file, and reads file.name and file.allow while it writes, so both
// must outlive the writer.
std::unique_ptr<SetWriter> make_windows_writer(OutputStream& out, const SetFile& file);
std::unique_ptr<SetWriter> make_aws_waf_writer(OutputStream& out, const SetFile& file);
// Takes its pieces from file.text by reference; the file must stay alive and in place.
std::unique_ptr<SetWriter> make_template_writer(OutputStream& out, const SetFile& file);

}  // namespace netsift
