// IOS access lists, each removed first so that the file replaces it: an extended IPv4
// list of ADDRESS WILDCARD entries and an IPv6 list NAME6 of prefixes. A list of denials
// ends by permitting the rest, since every list ends with an unwritten deny of all.
#include <string>

#include "formats/writer_text.h"
#include "formats/writers.h"

namespace netsift {

namespace {

using set_text::line_capacity;
using set_text::write_line;

class CiscoAclWriter : public SetWriter {
public:
    CiscoAclWriter(OutputStream& out, const SetFile& file) : out_(out), file_(file) {}

    void begin_family(Family family, uint128) override {
        std::string list = family == Family::ipv4 ? "ip access-list extended " + file_.name
                                                  : "ipv6 access-list " + file_.name6();
        write_line(out_, "no " + list);
        write_line(out_, list);
        ipv4_ = family == Family::ipv4;
    }
    void element(const SetElement& element) override {
        char* p = out_.reserve(line_capacity);
        p = put_text(p, file_.allow ? " permit " : " deny ");
        if (ipv4_) {
            p = write_address(put_text(p, "ip "), element.first);
            p = write_address(put_text(p, " "), {Family::ipv4, host_mask(Family::ipv4, element.prefix)});
        } else {
            p = set_text::put_element(put_text(p, "ipv6 "), element);
        }
        p = put_text(p, " any\n");
        out_.commit(p);
    }
    void end_family(Family) override {
        if (!file_.allow) write_line(out_, ipv4_ ? " permit ip any any" : " permit ipv6 any any");
    }

private:
    OutputStream& out_;
    const SetFile& file_;
    bool ipv4_ = true;
};

}  // namespace

std::unique_ptr<SetWriter> make_cisco_acl_writer(OutputStream& out, const SetFile& file) {
    return std::make_unique<CiscoAclWriter>(out, file);
}

}  // namespace netsift
