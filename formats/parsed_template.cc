// The reader of --template: one pass, one switch on the character after each %.
#include "formats/parsed_template.h"

namespace netsift {

// Turns a template's text into an ordered list of pieces and answers which fields that list holds.
// read_template walks from one % to the next, gathering literal text in one string and fields as
// pieces without text. The pieces point into that string by offset, so the two are built together
// and handed over together.
bool ParsedTemplate::uses(TemplateField field) const {
    for (const TemplatePiece& piece : pieces_) {
        if (piece.field == field) return true;
    }
    return false;
}

bool ParsedTemplate::needs_blocks() const {
    return uses(TemplateField::prefix) || uses(TemplateField::mask) || uses(TemplateField::wildcard);
}

std::string read_template(std::string_view text, ParsedTemplate& parsed) {
    std::string literals;
    std::vector<TemplatePiece> pieces;
    // Joins text to a literal piece just before it, so "a%%b" becomes one piece with start 0 and
    // size 3, not three pieces.
    auto literal = [&](std::string_view part) {
        if (part.empty()) return;
        if (!pieces.empty() && pieces.back().field == TemplateField::literal) {
            pieces.back().size += part.size();
        } else {
            // The offset counts in literals, not in the template, and must be taken before the
            // append below.
            pieces.push_back({TemplateField::literal, literals.size(), part.size()});
        }
        literals += part;
    };
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t percent = text.find('%', at);
        if (percent == std::string_view::npos) {
            literal(text.substr(at));
            break;
        }
        literal(text.substr(at, percent - at));
        if (percent + 1 == text.size()) return "ends with a lone %: write %% for a %";
        char conversion = text[percent + 1];
        // Staying at literal tells the push after the switch that %% has already been stored as
        // text.
        TemplateField field = TemplateField::literal;
        switch (conversion) {
        case '%': literal("%"); break;
        case 'c': field = TemplateField::cidr; break;
        case 'a': field = TemplateField::address; break;
        case 'p': field = TemplateField::prefix; break;
        case 'm': field = TemplateField::mask; break;
        case 'w': field = TemplateField::wildcard; break;
        case 'f': field = TemplateField::first; break;
        case 'l': field = TemplateField::last; break;
        case 'L': field = TemplateField::label; break;
        case 'n': field = TemplateField::number; break;
        default: {
            std::string shown = conversion >= ' ' && conversion < 0x7f ? std::string(1, conversion) : "?";
            return "%" + shown + " is no field: %c %a %p %m %w %f %l %L %n or %%";
        }
        }
        if (field != TemplateField::literal) pieces.push_back({field});
        at = percent + 2;
    }
    // Only a template read to its end gets here, so an error leaves parsed as it was.
    parsed.text_ = std::move(literals);
    parsed.pieces_ = std::move(pieces);
    return "";
}

}  // namespace netsift
