// The access lists of web servers and pf: nginx's deny (or allow) lines, Apache's
// Require lines inside their block, and pf's table file of one address a line. A label
// goes on a comment line of its own before its element: Apache takes no comment after
// a directive.
#include "formats/writer_text.h"
#include "formats/writers.h"

namespace netsift {

namespace {

using set_text::line_capacity;
using set_text::write_line;

class ServerWriter : public SetWriter {
public:
    ServerWriter(OutputStream& out, const SetFile& file) : out_(out), file_(file) {
        switch (file.target) {
        case Target::nginx:
            lead_ = file.allow ? "allow " : "deny ";
            tail_ = ";";
            break;
        case Target::apache:
            indent_ = "    ";
            lead_ = file.allow ? "    Require ip " : "    Require not ip ";
            break;
        default:
            break;
        }
    }

    // Apache takes negated requirements only beside one that grants, and an allow list
    // always has one that denies, so that an empty list stays valid and means nobody.
    void begin_file() override {
        if (file_.target != Target::apache) return;
        write_line(out_, file_.allow ? "<RequireAny>" : "<RequireAll>");
        write_line(out_, file_.allow ? "    Require all denied" : "    Require all granted");
    }
    void element(const SetElement& element) override {
        char* p = out_.reserve(line_capacity + label_text_capacity(set_text::comment_line_limit));
        if (file_.comments) p = set_text::put_comment_line(p, element, indent_);
        p = put_text(set_text::put_element(put_text(p, lead_), element), tail_);
        *p++ = '\n';
        out_.commit(p);
    }
    void end_file() override {
        if (file_.target == Target::apache) write_line(out_, file_.allow ? "</RequireAny>" : "</RequireAll>");
    }

private:
    OutputStream& out_;
    const SetFile& file_;
    std::string_view indent_;
    std::string_view lead_;
    std::string_view tail_;
};

}  // namespace

std::unique_ptr<SetWriter> make_server_writer(OutputStream& out, const SetFile& file) {
    return std::make_unique<ServerWriter>(out, file);
}

}  // namespace netsift
