// The parallel engine of the line-oriented commands.
#include "threads/parallel_lines.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "address/entry_scanner.h"
#include "cli/number_option.h"

namespace netsift {

namespace {

// A piece smaller than this, with none under way, costs less worked here than handed over.
std::size_t inline_limit(std::size_t block) { return std::min<std::size_t>(64 * 1024, block / 4); }
// A read at least this large says the writer of a pipe keeps up: the block is filled
// before it is cut. A smaller one is worked at once, so that lines that trickle in come out.
std::size_t keeping_up(std::size_t block) { return std::min<std::size_t>(32 * 1024, block / 8); }

}  // namespace

std::size_t default_block_size() {
    static const std::size_t size = [] {
        std::size_t bytes = 1024 * 1024;
        if (const char* given = std::getenv("NETSIFT_BLOCK_BYTES")) {
            std::size_t value = 0;
            if (read_whole_number(given, std::size_t{2}, ~std::size_t{0}, value)) bytes = value;
        }
        return bytes;
    }();
    return size;
}

ParallelLines::ParallelLines(unsigned threads, std::size_t block)
    : threads_(std::max(1u, threads)), block_(std::max<std::size_t>(block, 2)) {
    // Two pieces a thread keep each busy while the one before is taken.
    slots_.resize(2 * static_cast<std::size_t>(threads_) + 1);
}

// Under the mutex, before a piece is handed over: a helper is asked for when the pieces
// waiting, this one too, outnumber the idle workers and fewer than `threads` work, so a
// small input keeps only the threads its pieces keep busy. Of one thread, the calling one
// works every piece, one at a time. A process short of address space (a tight ulimit -v)
// may get fewer threads than asked, or none: false then, and the piece is worked on the
// calling thread.
bool ParallelLines::worker_for_next_piece(HelperRun& helpers) {
    std::size_t waiting = queue_.size() - queue_head_ + 1;
    if (threads_ > 1 && waiting > idle_ && workers_ < threads_ && !cannot_start_) {
        if (helpers.add_helper()) {
            ++workers_;
        } else {
            cannot_start_ = true;
        }
    }
    return workers_ > 0;
}

void ParallelLines::worker_loop(unsigned worker) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        ++idle_;
        work_ready_.wait(lock, [this] { return stopping_ || queue_head_ < queue_.size(); });
        --idle_;
        if (queue_head_ == queue_.size()) return;  // stopping, nothing left
        work_piece(queue_[queue_head_++], worker, lock);
    }
}

// On a worker or, with none under way, on the calling thread: the piece is read (at its
// offset) and worked, and whatever is finished is taken. Called and left under the mutex.
void ParallelLines::work_piece(std::size_t slot, unsigned worker, std::unique_lock<std::mutex>& lock) {
    const Work& work = *work_;
    const LineReader* reader = reader_;
    Slot& piece = slots_[slot];
    lock.unlock();
    bool at_end = false;
    std::exception_ptr failed;
    try {
        at_end = reader != nullptr && read_piece_at(*reader, piece);
        work(slot, worker, std::string_view(piece.bytes.get() + piece.begin, piece.size - piece.begin));
    } catch (...) {
        failed = std::current_exception();
    }
    lock.lock();
    if (failed) fail_with(failed);
    if (at_end) ended_ = true;
    piece.done = true;
    take_finished(lock);
}

// Whoever finishes the oldest piece takes it and every finished one after it, so results
// leave as soon as they can while the calling thread waits on a read.
void ParallelLines::take_finished(std::unique_lock<std::mutex>& lock) {
    while (!taking_ && next_take_ < next_read_ && slots_[next_take_ % slots_.size()].done) {
        std::size_t oldest = next_take_ % slots_.size();
        Slot& piece = slots_[oldest];
        taking_ = true;
        if (!stopped_) {
            // A piece whose read failed holds the whole lines read before; the run ends after it.
            lock.unlock();
            bool go_on = false;
            std::exception_ptr failed;
            try {
                go_on = (*take_)(oldest);
            } catch (...) {
                failed = std::current_exception();
            }
            lock.lock();
            if (failed) fail_with(failed);
            if (!go_on) stopped_ = true;
            if (!stopped_ && !piece.failure.empty()) {
                failure_ = piece.failure;
                stopped_ = true;
            }
        }
        piece.done = false;
        piece.failure.clear();
        ++next_take_;
        taking_ = false;
        slot_free_.notify_all();
    }
}

// Under the mutex: the run stops, and run() throws the first exception again on its thread.
void ParallelLines::fail_with(std::exception_ptr failed) {
    if (!thrown_) thrown_ = failed;
    stopped_ = true;
}

void ParallelLines::ensure_capacity(Slot& slot, std::size_t needed) {
    if (slot.capacity >= needed) return;
    std::size_t larger = std::max(needed, slot.capacity * 2);
    std::unique_ptr<char[]> grown(new char[larger]);
    if (slot.size > 0) std::memcpy(grown.get(), slot.bytes.get(), slot.size);
    slot.bytes = std::move(grown);
    slot.capacity = larger;
}

// A line that runs on past its room keeps the room's bytes, and the rest of it up to its
// line feed is dropped by the read.
bool ParallelLines::cut_at_room(std::size_t line_start, std::size_t& size) const {
    if (size - line_start <= line_room_) return false;
    size = line_start + line_room_;
    return true;
}

bool ParallelLines::cut_piece(std::size_t index, bool at_end) {
    Slot& slot = slots_[index];
    std::size_t whole = (*cut_)(index, std::string_view(slot.bytes.get(), slot.size), at_end);
    if (whole == 0) return false;
    carry_.assign(slot.bytes.get() + whole, slot.bytes.get() + slot.size);
    slot.size = whole;
    return true;
}

// A block that holds no line feed ends at the last cut of a line in pieces near its end;
// the bytes after it start the next piece.
void ParallelLines::cut_inside_line(Slot& slot) {
    std::string_view bytes(slot.bytes.get(), slot.size);
    std::size_t searched = std::min<std::size_t>(slot.size / 2, 64 * 1024);
    std::size_t cut = last_entry_cut(bytes, slot.size - searched);
    // None: the next piece keeps a byte, so that the line ends in a piece of its own.
    if (cut == 0) cut = slot.size - 1;
    carry_.assign(slot.bytes.get() + cut, slot.bytes.get() + slot.size);
    slot.size = cut;
    slot.runs_on = true;
    next_continues_ = true;
}

bool ParallelLines::read_piece(LineReader& reader, std::size_t index, bool& ended) {
    Slot& slot = slots_[index];
    slot.size = 0;
    slot.begin = 0;
    slot.continues = next_continues_;
    slot.runs_on = false;
    next_continues_ = false;
    ensure_capacity(slot, std::max(block_, carry_.size() * 2));
    if (!carry_.empty()) std::memcpy(slot.bytes.get(), carry_.data(), carry_.size());
    slot.size = carry_.size();
    carry_.clear();
    std::size_t searched = slot.size;  // bytes known to hold no line feed
    std::size_t line_start = 0;        // where the line not yet ended starts
    for (;;) {
        // One line fills the whole block: only then does it grow, or is cut.
        if (slot.size == slot.capacity) {
            if (cut_long_lines_ && line_room_ == SIZE_MAX) {
                cut_inside_line(slot);
                return true;
            }
            ensure_capacity(slot, slot.capacity * 2);
        }
        std::size_t bytes = 0;
        char* fresh_start = slot.bytes.get() + slot.size;
        if (!reader.read_raw(fresh_start, slot.capacity - slot.size, bytes)) {
            // The whole lines read before are worked, as a reader line by line gives them out
            // before it reads again; the start of a line after them is lost, as there.
            ended = true;
            if (cut_ != nullptr) return slot.size > 0 && cut_piece(index, false);
            std::size_t last = std::string_view(slot.bytes.get(), slot.size).rfind('\n');
            if (last == std::string_view::npos) return false;
            slot.size = last + 1;
            return true;
        }
        if (bytes == 0) {
            ended = true;
            return slot.size > 0 && (cut_ == nullptr || cut_piece(index, true));
        }
        if (skipping_) {
            const void* found = std::memchr(fresh_start, '\n', bytes);
            if (found == nullptr) continue;
            std::size_t dropped = static_cast<std::size_t>(static_cast<const char*>(found) - fresh_start);
            std::memmove(fresh_start, fresh_start + dropped, bytes - dropped);
            bytes -= dropped;
            skipping_ = false;
        }
        slot.size += bytes;
        if (line_room_ != SIZE_MAX) {
            std::size_t last = std::string_view(fresh_start, bytes).rfind('\n');
            if (last != std::string_view::npos) line_start = static_cast<std::size_t>(fresh_start - slot.bytes.get()) + last + 1;
            if (cut_at_room(line_start, slot.size)) {
                searched = std::min(searched, slot.size);
                skipping_ = true;
            }
        }
        if (bytes >= keeping_up(block_) && slot.size < block_) continue;
        if (cut_ != nullptr) {
            if (cut_piece(index, false)) return true;
            continue;
        }
        std::string_view fresh(slot.bytes.get() + searched, slot.size - searched);
        std::size_t found = fresh.rfind('\n');
        if (found == std::string_view::npos) {
            searched = slot.size;
            continue;
        }
        std::size_t last = searched + found;
        carry_.assign(slot.bytes.get() + last + 1, slot.bytes.get() + slot.size);
        slot.size = last + 1;
        return true;
    }
}

// The piece of block k holds the lines that start in [k * block, (k + 1) * block): read
// from the byte before the block, to see whether a line starts at its first byte, on to
// the line feed that ends the last line starting inside. True when the file ends there.
bool ParallelLines::read_piece_at(const LineReader& reader, Slot& slot) {
    std::uint64_t from = slot.offset == 0 ? 0 : slot.offset - 1;
    std::size_t lead = static_cast<std::size_t>(slot.offset - from);  // 0 or 1
    std::size_t block_end = lead + block_;                             // in the bytes read
    slot.size = 0;
    slot.begin = 0;
    ensure_capacity(slot, block_end + 4096);
    std::uint64_t position = from;  // where the next read starts in the file
    std::size_t searched = 0;       // from here on, no line feed looked for yet
    bool begun = lead == 0;
    bool skipping = false;  // the last line is cut: the bytes up to its line feed are dropped
    for (;;) {
        if (slot.size == slot.capacity) ensure_capacity(slot, slot.capacity * 2);
        char* fresh = slot.bytes.get() + slot.size;
        IoResult read = reader.read_at(position, fresh, slot.capacity - slot.size);
        if (!read.ok()) {
            // The whole lines that start in the block and were read are worked; then the run ends.
            slot.failure = read.reason.empty() ? "read failed" : read.reason;
            std::size_t last = std::string_view(slot.bytes.get(), slot.size).rfind('\n');
            if (!begun || last == std::string_view::npos || last < slot.begin) {
                slot.begin = slot.size = 0;
            } else {
                slot.size = last + 1;
            }
            return true;
        }
        bool at_end = read.bytes == 0;
        position += read.bytes;
        if (skipping) {
            if (at_end) return true;
            if (std::memchr(fresh, '\n', read.bytes) == nullptr) continue;
            *fresh = '\n';
            slot.size += 1;
            return false;
        }
        slot.size += read.bytes;
        if (!begun) {
            const void* found = std::memchr(slot.bytes.get(), '\n', std::min(slot.size, block_end));
            if (found != nullptr) {
                slot.begin = static_cast<std::size_t>(static_cast<const char*>(found) - slot.bytes.get()) + 1;
                begun = true;
                searched = std::max(slot.begin, block_end - 1);
            } else if (slot.size >= block_end || at_end) {
                // No line starts in the block: the piece before holds them all.
                slot.begin = slot.size = 0;
                return at_end;
            }
        }
        if (begun) {
            if (slot.begin >= block_end) {
                slot.begin = slot.size = 0;
                return at_end;
            }
            searched = std::max(searched, block_end - 1);
            if (slot.size > searched) {
                const void* found = std::memchr(slot.bytes.get() + searched, '\n', slot.size - searched);
                if (found != nullptr) {
                    slot.size = static_cast<std::size_t>(static_cast<const char*>(found) - slot.bytes.get()) + 1;
                    return false;
                }
                searched = slot.size;
            }
            // The last line runs on past the block: beyond its room it is cut.
            if (line_room_ != SIZE_MAX && slot.size > block_end + line_room_) {
                std::size_t last = std::string_view(slot.bytes.get() + slot.begin, block_end - slot.begin).rfind('\n');
                std::size_t line_start = last == std::string_view::npos ? slot.begin : slot.begin + last + 1;
                if (cut_at_room(line_start, slot.size)) {
                    skipping = true;
                    if (at_end) return true;
                    continue;
                }
            }
        }
        if (at_end) return true;
    }
}

bool ParallelLines::run(LineReader& reader, const Work& work, const Take& take) {
    return run_pieces(reader, nullptr, work, take);
}

bool ParallelLines::run(LineReader& reader, const Cut& cut, const Work& work, const Take& take) {
    return run_pieces(reader, &cut, work, take);
}

bool ParallelLines::run_pieces(LineReader& reader, const Cut* cut, const Work& work, const Take& take) {
    std::uint64_t file_size = 0;
    bool at_offsets = cut == nullptr && !cut_long_lines_ && reader.regular_size(file_size) && file_size > block_;
    cut_ = cut;
    HelperRun helpers([this](unsigned worker) { worker_loop(worker); });
    {
        std::lock_guard<std::mutex> lock(mutex_);
        work_ = &work;
        take_ = &take;
        reader_ = at_offsets ? &reader : nullptr;
        queue_.clear();
        queue_head_ = 0;
        next_read_ = 0;
        next_take_ = 0;
        stopped_ = false;
        stopping_ = false;
        ended_ = false;
        failure_.clear();
        workers_ = 0;
        cannot_start_ = false;
        carry_.clear();
        skipping_ = false;
        next_continues_ = false;
        line_room_ = cut != nullptr || reader.kept_at_most() == SIZE_MAX ? SIZE_MAX : reader.kept_at_most() + 1;
    }
    bool ended = false;
    // An exception here (out of memory) waits for the pieces under way, which use the
    // caller's work and take, before it leaves.
    try {
        for (std::uint64_t block = 0;; ++block) {
            std::unique_lock<std::mutex> lock(mutex_);
            slot_free_.wait(lock, [this] { return stopped_ || next_read_ - next_take_ < slots_.size(); });
            // A block past the size the file had is handed over only when, every piece before
            // it taken, none came to the end and the file has grown past the block's start.
            // Else the pieces under way would be followed by empty ones, each a thread's
            // wake, until one came to the end.
            if (at_offsets && block * block_ >= file_size) {
                slot_free_.wait(lock, [this] { return stopped_ || ended_ || next_take_ == next_read_; });
                if (!stopped_ && !ended_ && (!reader.regular_size(file_size) || file_size <= block * block_)) break;
            }
            if (stopped_ || ended || ended_) break;
            std::size_t index = next_read_ % slots_.size();
            Slot& slot = slots_[index];
            slot.first = block == 0;
            // A small piece that comes while none is under way is worked here, and so is
            // every piece when no worker can be had: one thread works one piece at a time.
            bool hand_over = true;
            if (at_offsets) {
                slot.offset = block * block_;
            } else {
                bool idle = next_read_ == next_take_;
                lock.unlock();
                if (!read_piece(reader, index, ended)) break;
                hand_over = !idle || slot.size >= inline_limit(block_);
                lock.lock();
            }
            ++next_read_;
            if (hand_over && worker_for_next_piece(helpers)) {
                queue_.push_back(index);
                lock.unlock();
                work_ready_.notify_one();
                continue;
            }
            work_piece(index, 0, lock);
        }
    } catch (...) {
        std::lock_guard<std::mutex> lock(mutex_);
        fail_with(std::current_exception());
    }
    // Every piece handed over is worked and taken (or dropped after a stop) before the end.
    std::unique_lock<std::mutex> lock(mutex_);
    slot_free_.wait(lock, [this] { return next_take_ == next_read_; });
    stopping_ = true;
    lock.unlock();
    work_ready_.notify_all();
    helpers.finish();
    lock.lock();
    queue_.clear();
    queue_head_ = 0;
    bool completed = !stopped_;
    if (!failure_.empty()) reader.fail(failure_);
    work_ = nullptr;
    take_ = nullptr;
    reader_ = nullptr;
    cut_ = nullptr;
    if (thrown_) {
        std::exception_ptr thrown = thrown_;
        thrown_ = nullptr;
        lock.unlock();
        std::rethrow_exception(thrown);
    }
    return completed && !reader.failed();
}

}  // namespace netsift
