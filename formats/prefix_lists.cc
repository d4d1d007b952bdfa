// Router prefix lists, each removed first so that the file replaces it: FRR's and IOS's
// `ip prefix-list NAME seq N permit CIDR [ge A] [le B]` (`ipv6 prefix-list` apart), and
// Junos's prefix-list of both families, or its route-filter-list for length ranges.
#include <string>

#include "formats/writer_text.h"
#include "formats/writers.h"

namespace netsift {

namespace {

using set_text::line_capacity;
using set_text::write_line;

// IOS and FRR number entries by 5, as they do when no number is given.
constexpr std::uint64_t sequence_step = 5;

class PrefixListWriter : public SetWriter {
public:
    PrefixListWriter(OutputStream& out, const SetFile& file) : out_(out), file_(file) {}

    void begin_file() override {
        if (file_.target != Target::juniper) return;
        std::string list = file_.aggregate ? "route-filter-list " : "prefix-list ";
        write_line(out_, "delete policy-options " + list + file_.name);
        lead_ = "set policy-options " + list + file_.name + " ";
    }
    void begin_family(Family family, uint128) override {
        if (file_.target == Target::juniper) return;
        std::string list = family == Family::ipv4 ? "ip prefix-list " : "ipv6 prefix-list ";
        write_line(out_, "no " + list + file_.name);
        lead_ = list + file_.name + " seq ";
        sequence_ = 0;
    }
    void element(const SetElement& element) override {
        char* p = out_.reserve(line_capacity);
        p = put_text(p, lead_);
        if (file_.target == Target::juniper) {
            p = set_text::put_element(p, element);
            if (file_.aggregate) p = put_junos_lengths(p, element);
        } else {
            sequence_ += sequence_step;
            p = put_text(write_decimal(p, sequence_), file_.deny ? " deny " : " permit ");
            p = set_text::put_element(p, element);
            // ge alone would mean up to the family's width, le alone from the block's length.
            if (element.shortest > element.prefix) {
                p = write_decimal(put_text(p, " ge "), static_cast<unsigned>(element.shortest));
            }
            if (element.longest > element.prefix) {
                p = write_decimal(put_text(p, " le "), static_cast<unsigned>(element.longest));
            }
        }
        *p++ = '\n';
        out_.commit(p);
    }

private:
    static char* put_junos_lengths(char* p, const SetElement& element) {
        if (element.longest == element.prefix) return put_text(p, " exact");
        if (element.shortest == element.prefix) {
            return write_decimal(put_text(p, " upto /"), static_cast<unsigned>(element.longest));
        }
        p = write_decimal(put_text(p, " prefix-length-range /"), static_cast<unsigned>(element.shortest));
        return write_decimal(put_text(p, "-/"), static_cast<unsigned>(element.longest));
    }

    OutputStream& out_;
    const SetFile& file_;
    std::string lead_;
    std::uint64_t sequence_ = 0;
};

}  // namespace

std::unique_ptr<SetWriter> make_prefix_list_writer(OutputStream& out, const SetFile& file) {
    return std::make_unique<PrefixListWriter>(out, file);
}

}  // namespace netsift
