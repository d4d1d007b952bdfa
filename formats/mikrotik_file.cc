// A RouterOS script of address lists, IPv4 under /ip firewall and IPv6 under /ipv6
// firewall: the list's entries removed and added anew, or only the changes. RouterOS
// shows an IPv4 /32 as the bare address, which `find` then matches, so it is written so.
#include <string>

#include "formats/writer_text.h"
#include "formats/writers.h"

namespace netsift {

namespace {

using set_text::line_capacity;
using set_text::write_line;

class MikrotikWriter : public SetWriter {
public:
    MikrotikWriter(OutputStream& out, const SetFile& file) : out_(out), file_(file) {}

    void begin_family(Family family, uint128) override {
        write_line(out_, menu(family));
        write_line(out_, "remove [find list=" + file_.name + "]");
        adding_ = true;
    }
    void element(const SetElement& element) override { write_element(element); }

    void begin_changes(Family family, Change change) override {
        write_line(out_, menu(family));
        adding_ = change == Change::added;
    }
    void changed(const SetElement& element) override { write_element(element); }

private:
    static std::string menu(Family family) {
        return family == Family::ipv4 ? "/ip firewall address-list" : "/ipv6 firewall address-list";
    }

    void write_element(const SetElement& element) {
        char* p = out_.reserve(line_capacity + label_text_capacity(set_text::comment_line_limit));
        p = put_text(put_text(p, adding_ ? "add list=" : "remove [find list="), file_.name);
        p = put_text(p, " address=");
        if (element.first.family == Family::ipv4 && element.prefix == 32) {
            p = write_address(p, element.first);
        } else {
            p = set_text::put_element(p, element);
        }
        if (adding_) {
            if (file_.timeout) p = put_text(write_decimal(put_text(p, " timeout="), *file_.timeout), "s");
            if (file_.comments && !element.label.empty()) {
                p = put_text(p, " comment=\"");
                p = write_label_text(p, element.label, LabelQuoting::routeros, set_text::comment_line_limit);
                *p++ = '"';
            }
        } else {
            *p++ = ']';
        }
        *p++ = '\n';
        out_.commit(p);
    }

    OutputStream& out_;
    const SetFile& file_;
    bool adding_ = true;
};

}  // namespace

std::unique_ptr<SetWriter> make_mikrotik_writer(OutputStream& out, const SetFile& file) {
    return std::make_unique<MikrotikWriter>(out, file);
}

}  // namespace netsift
