// --template: each element written from the parsed template's pieces, one line an element.
#include "formats/writer_text.h"
#include "formats/writers.h"

namespace netsift {

namespace {

using set_text::comment_line_limit;
using set_text::line_capacity;

// Each piece is reserved, written and committed on its own, so a template's total length is not
// bound by line_capacity. Both members that refer outward are references: the output and the
// SetFile must outlive the writer.
class TemplateWriter : public SetWriter {
public:
    TemplateWriter(OutputStream& out, const SetFile& file) : out_(out), parsed_(file.text) {}

    // Walks the pieces in template order. The number goes up before any piece is written, so the
    // first element is 1, and it counts elements even when the template never prints it.
    void element(const SetElement& element) override {
        ++number_;
        Family family = element.first.family;
        for (const TemplatePiece& piece : parsed_.pieces()) {
            if (piece.field == TemplateField::literal) {
                out_.write(parsed_.literal(piece));
                continue;
            }
            if (piece.field == TemplateField::label) {
                // Quoted as a comment line quotes it: a label's CR or LF would end the line.
                char* p = out_.reserve(label_text_capacity(comment_line_limit));
                out_.commit(write_label_text(p, element.label, LabelQuoting::line_comment, comment_line_limit));
                continue;
            }
            // One reservation covers whichever single field the switch writes; p comes back as the
            // end of the text, which commit needs.
            char* p = out_.reserve(line_capacity);
            switch (piece.field) {
            case TemplateField::cidr: p = set_text::put_element(p, element); break;
            case TemplateField::address:
            // An element's address is its first one, so both fields share this case.
            case TemplateField::first: p = write_address(p, element.first); break;
            case TemplateField::last: p = write_address(p, element.last); break;
            case TemplateField::prefix: p = write_decimal(p, static_cast<unsigned>(element.prefix)); break;
            case TemplateField::mask: p = write_address(p, {family, prefix_mask(family, element.prefix)}); break;
            case TemplateField::wildcard: p = write_address(p, {family, host_mask(family, element.prefix)}); break;
            case TemplateField::number: p = write_decimal(p, number_); break;
            // Both were handled above with a continue; they are listed so that the switch names
            // them.
            case TemplateField::literal:
            case TemplateField::label: break;
            }
            out_.commit(p);
        }
        // The line end is not part of the template: even one without pieces gives a line per
        // element.
        out_.put('\n');
    }

private:
    OutputStream& out_;
    const ParsedTemplate& parsed_;
    std::uint64_t number_ = 0;
};

}  // namespace

std::unique_ptr<SetWriter> make_template_writer(OutputStream& out, const SetFile& file) {
    return std::make_unique<TemplateWriter>(out, file);
}

}  // namespace netsift
