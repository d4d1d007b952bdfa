// --template TEXT: read once into a plain list of literal runs and fields, each element
// then written from that list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace netsift {

enum class TemplateField : std::uint8_t {
    literal,   // text copied whole; %% is one %
    cidr,      // %c: ADDRESS/PREFIX, or FIRST-LAST for a range
    address,   // %a: the network's (or range's first) address
    prefix,    // %p
    mask,      // %m: the mask as an address
    wildcard,  // %w: the mask's complement
    first,     // %f
    last,      // %l
    label,     // %L: the entry's label
    number,    // %n: the element's number, from 1
};

// A literal is the run of the template's text from `start`, `size` bytes; a field has none.
struct TemplatePiece {
    TemplateField field;
    std::size_t start = 0;
    std::size_t size = 0;
};

class ParsedTemplate {
public:
    const std::vector<TemplatePiece>& pieces() const { return pieces_; }
    std::string_view literal(const TemplatePiece& piece) const {
        return std::string_view(text_).substr(piece.start, piece.size);
    }
    bool uses(TemplateField field) const;
    // A field that needs a block, not a range: %p, %m or %w.
    bool needs_blocks() const;

    friend std::string read_template(std::string_view text, ParsedTemplate& parsed);

private:
    std::string text_;  // the literal runs, %% already made one %
    std::vector<TemplatePiece> pieces_;
};

// Reads TEXT into parsed; returns what is wrong with it ("%x is no field: ..."), or "".
std::string read_template(std::string_view text, ParsedTemplate& parsed);

}  // namespace netsift
