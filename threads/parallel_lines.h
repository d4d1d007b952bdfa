// Works an input on several threads: read in large blocks, cut into pieces of whole lines,
// each piece worked on a thread of its own, the results taken back in the input's order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "io/line_reader.h"
#include "threads/pool.h"

namespace netsift {

// The bytes a piece is read in: 1 MiB, or NETSIFT_BLOCK_BYTES from the environment, with
// which the tests cut small inputs into many pieces.
std::size_t default_block_size();

class ParallelLines {
public:

    // Works a piece: its slot (where its result belongs), the worker (0 to threads - 1,
    // never two at once on one worker) and its text, whole lines each with its line feed
    // but the input's final line. Of a reader that keeps at most L bytes of a line (see
    // LineReader::keep_at_most), a longer line comes as its first L + 1 bytes.
    using Work = std::function<void(std::size_t slot, unsigned worker, std::string_view text)>;
    // Takes the result of a slot on the calling thread, in the order of the input; false
    // stops the run (standard output has failed, say).
    using Take = std::function<bool(std::size_t slot)>;

    ParallelLines(unsigned threads, std::size_t block = default_block_size());
    ParallelLines(const ParallelLines&) = delete;
    ParallelLines& operator=(const ParallelLines&) = delete;

    unsigned threads() const { return threads_; }
    // Pieces under way at most: the slots a command keeps a result for.
    std::size_t slots() const { return slots_.size(); }
    // For a work: whether the slot's piece is the input's first, which its first line starts.
    bool starts_input(std::size_t slot) const { return slots_[slot].first; }

    // Before run: a line longer than a block comes in pieces, each cut where no address nor
    // entry reaches over the cut (is_entry_cut; where a stretch of 64 KiB has no such place,
    // at the block's end), so that a line with no end costs no memory. For a command that
    // reads only the addresses and entries of its lines, never a line whole.
    void cut_long_lines() { cut_long_lines_ = true; }
    // For a work: whether the piece's first line is the rest of the line the piece before
    // ended in, and whether its last line goes on in the next piece (it ends with no line
    // feed then). A line in pieces counts as a line once.
    bool continues_line(std::size_t slot) const { return slots_[slot].continues; }
    bool runs_on(std::size_t slot) const { return slots_[slot].runs_on; }

    // Works the whole input of an open reader; false when take stopped it or a read failed
    // (then reader.failed() and the pieces before the failure were all taken; a piece
    // holds no part of a line it does not end).
    // A regular file larger than a block is read by the workers themselves, each its own
    // block at its offset; any other input is read here, block after block. A piece that
    // comes while none is under way and is small is worked on the calling thread: a small
    // input or one that trickles down a pipe starts no thread.
    bool run(LineReader& reader, const Work& work, const Take& take);

    // Cuts a piece of units other than lines: given the bytes read since the last piece
    // ended and whether the input ends with them, how many of them, from the start, make
    // whole units (0: none yet, more bytes are read), all of them when the input ends.
    // Called on the calling thread, in the input's order, with the slot the piece goes to.
    using Cut = std::function<std::size_t(std::size_t slot, std::string_view bytes, bool at_end)>;
    // As run, with pieces cut where `cut` says. The input is read here, block after block,
    // never at offsets: where a unit starts is found only by walking from the first.
    bool run(LineReader& reader, const Cut& cut, const Work& work, const Take& take);

private:
    struct Slot {
        std::unique_ptr<char[]> bytes;
        std::size_t capacity = 0;
        std::size_t begin = 0;  // the piece is [begin, size) of the bytes
        std::size_t size = 0;
        std::uint64_t offset = 0;  // read at offsets: where its block starts in the file
        std::string failure;       // read at offsets: why the read failed
        bool done = false;
        bool first = false;  // the input's first piece
        bool continues = false;  // see continues_line
        bool runs_on = false;    // see runs_on
    };

    bool run_pieces(LineReader& reader, const Cut* cut, const Work& work, const Take& take);
    bool read_piece(LineReader& reader, std::size_t index, bool& ended);
    // The bytes of a piece read for a cut that end with whole units; the rest is carried.
    bool cut_piece(std::size_t index, bool at_end);
    bool read_piece_at(const LineReader& reader, Slot& slot);
    void ensure_capacity(Slot& slot, std::size_t needed);
    bool cut_at_room(std::size_t line_start, std::size_t& size) const;
    void cut_inside_line(Slot& slot);
    bool worker_for_next_piece(HelperRun& helpers);
    void worker_loop(unsigned worker);
    void work_piece(std::size_t slot, unsigned worker, std::unique_lock<std::mutex>& lock);
    void take_finished(std::unique_lock<std::mutex>& lock);
    void fail_with(std::exception_ptr failed);

    unsigned threads_;
    std::size_t block_;
    std::vector<Slot> slots_;
    std::vector<char> carry_;  // the start of a line read with the piece before
    // Of a reader that keeps at most L bytes of a line, a piece holds at most L + 1 bytes of
    // each, so that a line with no end costs no memory and the worker still sees it was cut.
    std::size_t line_room_ = SIZE_MAX;
    bool skipping_ = false;  // the bytes up to the next line feed end a line already cut
    bool cut_long_lines_ = false;
    bool next_continues_ = false;  // the last piece read runs on

    // What the threads share, under the mutex.
    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable slot_free_;
    std::vector<std::size_t> queue_;  // slots waiting for a worker, oldest first
    std::size_t queue_head_ = 0;
    std::size_t next_read_ = 0;  // the count of pieces handed over
    std::size_t next_take_ = 0;  // the count of those taken
    bool taking_ = false;        // a worker is taking results
    bool stopped_ = false;       // take said to stop
    bool ended_ = false;         // read at offsets: a piece reached the end of the file
    std::string failure_;        // read at offsets: why the first failed piece failed
    std::exception_ptr thrown_;  // what a work, a take or a read threw first
    const LineReader* reader_ = nullptr;  // set when the workers read at offsets
    const Work* work_ = nullptr;
    const Take* take_ = nullptr;
    const Cut* cut_ = nullptr;   // none: pieces of whole lines
    bool stopping_ = false;      // the run's pieces are all handed over: the workers end
    unsigned workers_ = 0;       // helpers asked for in this run
    unsigned idle_ = 0;          // workers waiting for a piece
    bool cannot_start_ = false;  // a thread could not be started: no more are tried
};

// Texts a piece keeps for the taker (the reasons of its bad lines, say), one after the
// other in one string, so that a piece of many messages costs no heap for each.
class PackedTexts {
public:
    void clear() {
        bytes_.clear();
        ends_.clear();
    }
    void add(std::string_view text) {
        bytes_.append(text);
        ends_.push_back(bytes_.size());
    }
    std::size_t size() const { return ends_.size(); }
    std::string_view operator[](std::size_t index) const {
        std::size_t begin = index == 0 ? 0 : ends_[index - 1];
        return std::string_view(bytes_).substr(begin, ends_[index] - begin);
    }

private:
    std::string bytes_;
    std::vector<std::size_t> ends_;
};

// The messages a piece's lines gave, kept for the taker, who tells them as the piece is
// taken: in order, with the line numbers counted from the input's start, as one thread
// reading line by line would tell them.
class PieceMessages {
public:
    void clear() {
        texts_.clear();
        lines_.clear();
        places_.clear();
    }
    // A message about line `line` of the piece (from 1; 0 for none), of the input named
    // `input` (empty for the reader's own), to be told once `place` bytes of the piece's
    // output are written.
    void add(std::uint64_t line, std::string_view reason, std::string_view input = {}, std::size_t place = 0) {
        texts_.add(input);
        texts_.add(reason);
        lines_.push_back(line);
        places_.push_back(place);
    }
    std::size_t size() const { return lines_.size(); }
    // Calls tell(input, line, reason, place) for each, the line after the `lines_before`
    // lines of the pieces before (0 stays 0).
    template <typename Tell>
    void replay(std::uint64_t lines_before, Tell&& tell) const {
        for (std::size_t index = 0; index < lines_.size(); ++index) {
            std::uint64_t line = lines_[index] == 0 ? 0 : lines_before + lines_[index];
            tell(texts_[2 * index], line, texts_[2 * index + 1], places_[index]);
        }
    }

private:
    PackedTexts texts_;  // the input, then the reason, of each
    std::vector<std::uint64_t> lines_;
    std::vector<std::size_t> places_;
};

// The lines of a piece in order, as a work takes them: each without its line feed, and one
// longer than `kept` cut to it (the engine gives such a line one byte more, to tell the cut).
template <typename EachLine>
void for_each_piece_line(std::string_view text, std::size_t kept, EachLine&& each_line) {
    while (!text.empty()) {
        std::size_t line_feed = text.find('\n');
        std::string_view line = text.substr(0, line_feed);
        text.remove_prefix(line_feed == std::string_view::npos ? text.size() : line_feed + 1);
        bool cut = line.size() > kept;
        each_line(cut ? line.substr(0, kept) : line, cut);
    }
}

}  // namespace netsift
