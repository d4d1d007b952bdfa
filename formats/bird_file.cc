// BIRD's prefix sets, one a family (BIRD keeps IPv4 and IPv6 sets apart): define NAME
// and NAME6, a route filter's length range as {SHORTEST,LONGEST}.
#include "formats/writer_text.h"
#include "formats/writers.h"

namespace netsift {

namespace {

using set_text::line_capacity;
using set_text::write_line;

class BirdWriter : public SetWriter {
public:
    BirdWriter(OutputStream& out, const SetFile& file) : out_(out), file_(file) {}

    void begin_family(Family family, uint128) override {
        std::string name = family == Family::ipv4 ? file_.name : file_.name6();
        char* p = out_.reserve(line_capacity);
        p = put_text(put_text(put_text(p, "define "), name), " = [");
        out_.commit(p);
        first_ = true;
    }
    // The comma goes after the element before, so that the last one has none.
    void element(const SetElement& element) override {
        char* p = out_.reserve(line_capacity + label_text_capacity(set_text::comment_line_limit));
        p = put_text(p, first_ ? "\n\t" : ",\n\t");
        if (file_.comments && !element.label.empty()) p = put_text(set_text::put_comment_line(p, element), "\t");
        p = set_text::put_element(p, element);
        if (element.shortest != element.prefix || element.longest != element.prefix) {
            p = write_decimal(put_text(p, "{"), static_cast<unsigned>(element.shortest));
            p = put_text(write_decimal(put_text(p, ","), static_cast<unsigned>(element.longest)), "}");
        }
        out_.commit(p);
        first_ = false;
    }
    void end_family(Family) override { write_line(out_, "\n];"); }

private:
    OutputStream& out_;
    const SetFile& file_;
    bool first_ = true;
};

}  // namespace

std::unique_ptr<SetWriter> make_bird_writer(OutputStream& out, const SetFile& file) {
    return std::make_unique<BirdWriter>(out, file);
}

}  // namespace netsift
