// The ipset restore file: a whole set filled into a temporary and swapped in, or the
// changes added and deleted in place.
#include <bit>
#include <string>

#include "formats/writer_text.h"
#include "formats/writers.h"

namespace netsift {

namespace {

using set_text::line_capacity;
using set_text::write_line;

// ipset's comments hold 255 bytes.
constexpr std::size_t comment_limit = 255;

// The initial table of the temporary set: a slot an entry up to 2^24, grown by ipset beyond.
std::uint64_t hash_size(uint128 entries) {
    constexpr std::uint64_t smallest = 1024;
    constexpr std::uint64_t largest = std::uint64_t{1} << 24;
    if (entries <= smallest) return smallest;
    if (entries >= largest) return largest;
    return std::bit_ceil(static_cast<std::uint64_t>(entries));
}

class IpsetWriter : public SetWriter {
public:
    explicit IpsetWriter(OutputStream& out, const SetFile& file) : out_(out), file_(file) {
        // Every set netsift writes may grow as the list does: one fixed maximum for NAME and
        // its temporary alike, as ipset takes an existing set for the same only with the
        // same maximum, and the same extensions.
        options_ = " maxelem 4294967295";
        if (file.timeout) options_ += " timeout " + std::to_string(*file.timeout);
        if (file.counters) options_ += " counters";
        if (file.comments) options_ += " comment";
        options_ += " -exist";
    }

    void begin_family(Family family, uint128 elements) override {
        name_ = name_of(family);
        std::string kind = family == Family::ipv4 ? " hash:net family inet" : " hash:net family inet6";
        temporary_ = name_ + ".tmp";
        write_line(out_, "create " + name_ + kind + " hashsize 1024" + options_);
        write_line(out_, "create " + temporary_ + kind + " hashsize " + std::to_string(hash_size(elements)) + options_);
        write_line(out_, "flush " + temporary_);
        lead_ = "add " + temporary_ + " ";
        tail_.clear();
    }
    void element(const SetElement& element) override { write_element(element); }
    void end_family(Family) override {
        write_line(out_, "swap " + temporary_ + " " + name_);
        write_line(out_, "destroy " + temporary_);
    }

    bool adds_first() const override { return true; }
    bool relabel_by_adding() const override { return true; }
    void begin_changes(Family family, Change change) override {
        lead_ = (change == Change::added ? "add " : "del ") + name_of(family) + " ";
        tail_ = " -exist";
        adding_ = change == Change::added;
    }
    void changed(const SetElement& element) override { write_element(element); }

private:
    std::string name_of(Family family) const { return family == Family::ipv4 ? file_.name : file_.name6(); }

    void write_element(const SetElement& element) {
        char* p = out_.reserve(line_capacity + label_text_capacity(comment_limit));
        p = set_text::put_element(put_text(p, lead_), element);
        if (adding_) {
            if (file_.timeout) p = write_decimal(put_text(p, " timeout "), *file_.timeout);
            if (file_.comments) p = set_text::put_quoted_comment(p, "comment", element.label, comment_limit);
        }
        p = put_text(p, tail_);
        *p++ = '\n';
        out_.commit(p);
    }

    OutputStream& out_;
    const SetFile& file_;
    std::string options_;
    std::string name_;
    std::string temporary_;
    std::string lead_;
    std::string tail_;
    bool adding_ = true;
};

}  // namespace

std::unique_ptr<SetWriter> make_ipset_writer(OutputStream& out, const SetFile& file) {
    return std::make_unique<IpsetWriter>(out, file);
}

}  // namespace netsift
