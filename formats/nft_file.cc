// The nft file: the table and both sets added when missing, flushed and filled, or the
// changes deleted and added, all in the one transaction of `nft -f`.
#include <string>

#include "formats/writer_text.h"
#include "formats/writers.h"

namespace netsift {

namespace {

using set_text::line_capacity;
using set_text::write_line;

// nft's element comments hold 128 bytes.
constexpr std::size_t comment_limit = 128;
// The elements of a statement: nft reads each statement whole before the next.
constexpr std::size_t elements_a_statement = 4096;

// Streams a set as nft statements, each element written as it arrives. A whole file starts with
// begin_file, while a change in place starts at begin_changes and so flushes nothing. Both then go
// through open, which only stores a statement's opening words, write_element, which prints them
// before the first element, and close_statement. in_statement_ ties these together: zero means
// that no brace is open.
class NftWriter : public SetWriter {
public:
    NftWriter(OutputStream& out, const SetFile& file)
        : out_(out), file_(file), where_(file.nft_family + " " + file.nft_table + " ") {}

    void begin_file() override {
        std::string flags = file_.timeout ? "flags interval, timeout; " : "flags interval; ";
        if (file_.counters) flags += "counter; ";
        write_line(out_, "add table " + file_.nft_family + " " + file_.nft_table);
        write_line(out_, "add set " + where_ + file_.name + " { type ipv4_addr; " + flags + "}");
        write_line(out_, "add set " + where_ + file_.name6() + " { type ipv6_addr; " + flags + "}");
        // Adding a set that exists keeps its elements, so without the flush old entries would stay
        // beside the new ones.
        write_line(out_, "flush set " + where_ + file_.name);
        write_line(out_, "flush set " + where_ + file_.name6());
    }
    void begin_family(Family family, uint128) override { open("add element ", family, true); }
    void element(const SetElement& element) override { write_element(element); }
    void end_family(Family) override { close_statement(); }

    void begin_changes(Family family, Change change) override {
        open(change == Change::added ? "add element " : "delete element ", family, change == Change::added);
    }
    void changed(const SetElement& element) override { write_element(element); }
    void end_changes(Family, Change) override { close_statement(); }

private:
    void open(std::string_view verb, Family family, bool adding) {
        statement_ = std::string(verb) + where_ + (family == Family::ipv4 ? file_.name : file_.name6());
        adding_ = adding;
    }

    void close_statement() {
        // With no element written there is no opening to close, so an empty family or change
        // leaves no statement behind.
        if (in_statement_ > 0) write_line(out_, "\n}");
        in_statement_ = 0;
    }

    void write_element(const SetElement& element) {
        // statement_ outlives the close, so the next element opens the same statement again: 10000
        // elements become statements of 4096, 4096 and 1808.
        if (in_statement_ == elements_a_statement) close_statement();
        char* p = out_.reserve(line_capacity + label_text_capacity(comment_limit));
        p = in_statement_ == 0 ? put_text(put_text(p, statement_), " {\n\t") : put_text(p, ",\n\t");
        p = set_text::put_element(p, element);
        // A deletion names the element alone; timeout and comment go only with an added one.
        if (adding_) {
            if (file_.timeout) p = put_text(write_decimal(put_text(p, " timeout "), *file_.timeout), "s");
            if (file_.comments) p = set_text::put_quoted_comment(p, "comment", element.label, comment_limit);
        }
        out_.commit(p);
        ++in_statement_;
    }

    OutputStream& out_;
    const SetFile& file_;
    std::string where_;  // "FAMILY TABLE "
    std::string statement_;
    std::size_t in_statement_ = 0;
    bool adding_ = true;
};

}  // namespace

// The writer keeps references to out and file, so both must outlive it.
std::unique_ptr<SetWriter> make_nft_writer(OutputStream& out, const SetFile& file) {
    return std::make_unique<NftWriter>(out, file);
}

}  // namespace netsift
