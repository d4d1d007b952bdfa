// The iptables-restore (or ip6tables-restore) file of one family: a chain of its own,
// created when missing and flushed, one rule an element; or rules deleted and appended.
// It is loaded with --noflush, which leaves every other chain as it is.
#include <string>

#include "address/range_set.h"
#include "formats/writer_text.h"
#include "formats/writers.h"

namespace netsift {

namespace {

using set_text::line_capacity;
using set_text::write_line;

// A rule's comment holds 255 bytes (the kernel's 256 with the last zero).
constexpr std::size_t comment_limit = 255;

class IptablesWriter : public SetWriter {
public:
    IptablesWriter(OutputStream& out, const SetFile& file) : out_(out), file_(file) {}

    void begin_file() override {
        write_line(out_, "*filter");
        write_line(out_, ":" + file_.name + " - [0:0]");
        lead_ = "-A " + file_.name;
    }
    void element(const SetElement& element) override { write_rule(element); }
    void end_file() override { write_line(out_, "COMMIT"); }

    void begin_delta() override { write_line(out_, "*filter"); }
    void begin_changes(Family, Change change) override {
        lead_ = (change == Change::added ? "-A " : "-D ") + file_.name;
    }
    void changed(const SetElement& element) override { write_rule(element); }
    void end_delta() override { write_line(out_, "COMMIT"); }

private:
    void write_rule(const SetElement& element) {
        char* p = out_.reserve(line_capacity + label_text_capacity(comment_limit));
        p = put_text(p, lead_);
        std::optional<Network> block;
        if (element.is_block()) block = Network{element.first, element.prefix};
        else block = single_block({element.first.family, element.first.bits, element.last.bits});
        if (block) {
            p = write_network(put_text(p, " -s "), *block);
        } else {
            p = put_text(write_address(put_text(p, " -m iprange --src-range "), element.first), "-");
            p = write_address(p, element.last);
        }
        if (file_.comments && !element.label.empty()) {
            p = set_text::put_quoted_comment(put_text(p, " -m comment"), "--comment", element.label, comment_limit);
        }
        p = put_text(put_text(p, " -j "), file_.jump);
        *p++ = '\n';
        out_.commit(p);
    }

    OutputStream& out_;
    const SetFile& file_;
    std::string lead_;
};

}  // namespace

std::unique_ptr<SetWriter> make_iptables_writer(OutputStream& out, const SetFile& file) {
    return std::make_unique<IptablesWriter>(out, file);
}

}  // namespace netsift
