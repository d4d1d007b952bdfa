// The parallel engine: pieces of whole lines, taken in the input's order whatever the
// threads, block and read sizes; a failed read and a stop part-way.
#include "threads/parallel_lines.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "address/entry_scanner.h"
#include "tests/support/memory_files.h"

namespace netsift {
namespace {

using testing::MemoryFiles;

struct PieceRun {
    std::string taken;  // the pieces joined in the order taken
    std::size_t pieces = 0;
    bool completed = false;
    bool whole_lines = true;  // only the last piece that holds bytes may end without a line feed
    bool workers_apart = true;  // no worker ran two pieces at once
    bool read_failed = false;
    std::string reason;  // why the read failed
};

// Standard input is read block after block; a named file, a regular one, at offsets.
PieceRun run_pieces(MemoryFiles& files, unsigned threads, std::size_t block, std::size_t stop_after = SIZE_MAX,
                    std::string_view path = "-") {
    LineReader reader(files, path);
    EXPECT_TRUE(reader.open());
    ParallelLines engine(threads, block);
    std::vector<std::string> results(engine.slots());
    std::vector<int> busy(threads, 0);
    PieceRun run;
    bool last_seen = false;
    run.completed = engine.run(
        reader,
        [&](std::size_t slot, unsigned worker, std::string_view text) {
            if (++busy[worker] != 1) run.workers_apart = false;
            results[slot].assign(text);
            --busy[worker];
        },
        [&](std::size_t slot) {
            if (last_seen && !results[slot].empty()) run.whole_lines = false;  // after a piece without a line feed
            if (!results[slot].empty() && results[slot].back() != '\n') last_seen = true;
            run.taken += results[slot];
            return ++run.pieces < stop_after;
        });
    run.read_failed = reader.failed();
    run.reason = reader.reason();
    return run;
}

std::string random_lines(std::mt19937& random, std::size_t count) {
    std::string text;
    for (std::size_t line = 0; line < count; ++line) {
        std::size_t length = random() % 5 == 0 ? random() % 200 : random() % 12;  // a few longer than a block
        for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('a' + random() % 26);
        text += '\n';
    }
    return text;
}

TEST(ParallelLines, GivesTheInputBackInOrderWhateverTheSizes) {
    std::mt19937 random(5);
    std::string lines = random_lines(random, 150);
    for (const std::string& input : {lines, lines + "no line feed", std::string("\n"), std::string()}) {
        for (unsigned threads : {1u, 2u, 3u, 8u}) {
            for (std::size_t block : {2u, 3u, 16u, 61u, 4096u, 1u << 20}) {
                for (std::size_t read_limit : {std::size_t{1}, std::size_t{7}, SIZE_MAX}) {
                    for (std::string_view path : {"-", "file"}) {
                        MemoryFiles files;
                        files.standard_input = input;
                        files.files["file"] = input;
                        files.read_limit = read_limit;
                        PieceRun run = run_pieces(files, threads, block, SIZE_MAX, path);
                        ASSERT_TRUE(run.completed);
                        ASSERT_EQ(run.taken, input) << threads << " threads, block " << block << ", reads of "
                                                    << read_limit << ", " << path;
                        EXPECT_TRUE(run.whole_lines);
                        EXPECT_TRUE(run.workers_apart);
                    }
                }
            }
        }
    }
}

TEST(ParallelLines, LineFeedsOnAndNextToEachBlockEdge) {
    // Lines of the block's length less one, less two, equal and one more: each line feed
    // falls on, just before or just after the edge of a block.
    const std::size_t block = 32;
    for (std::size_t length : {block - 2, block - 1, block, block + 1}) {
        std::string input;
        for (int line = 0; line < 20; ++line) input += std::string(length - 1, static_cast<char>('a' + line)) + "\n";
        for (unsigned threads : {1u, 4u}) {
            for (std::string_view path : {"-", "file"}) {
                MemoryFiles files;
                files.standard_input = input;
                files.files["file"] = input;
                PieceRun run = run_pieces(files, threads, block, SIZE_MAX, path);
                EXPECT_EQ(run.taken, input) << "lines of " << length << ", " << path;
                EXPECT_TRUE(run.whole_lines);
            }
        }
    }
}

TEST(ParallelLines, AFailedReadEndsAfterTheWholeLinesBeforeIt) {
    for (unsigned threads : {1u, 4u}) {
        MemoryFiles files;
        files.standard_input = "one\ntwo\nthree\nfour\npart of";
        files.standard_input_error = "Input/output error";
        files.read_limit = 3;
        PieceRun run = run_pieces(files, threads, 4);
        EXPECT_FALSE(run.completed);
        EXPECT_TRUE(run.read_failed);
        EXPECT_EQ(run.reason, "Input/output error");
        EXPECT_EQ(run.taken, "one\ntwo\nthree\nfour\n") << threads << " threads";
    }
}

TEST(ParallelLines, AFailedReadAtAnOffsetIsTheReadersFailure) {
    // The file fails at its end: every line before is taken, then the reader says why.
    std::string input;
    for (int line = 0; line < 50; ++line) input += "line " + std::to_string(line) + "\n";
    for (unsigned threads : {2u, 8u}) {
        MemoryFiles files;
        files.files["file"] = input;
        files.read_errors["file"] = "Input/output error";
        PieceRun run = run_pieces(files, threads, 64, SIZE_MAX, "file");
        EXPECT_FALSE(run.completed);
        EXPECT_EQ(run.reason, "Input/output error");
        EXPECT_EQ(run.taken, input) << threads << " threads";
    }
}

TEST(ParallelLines, AStopTakesNothingMore) {
    std::mt19937 random(9);
    std::string input = random_lines(random, 2000);
    for (unsigned threads : {1u, 3u, 16u}) {
        MemoryFiles files;
        files.files["file"] = input;
        PieceRun run = run_pieces(files, threads, 64, 5, "file");
        EXPECT_FALSE(run.completed);
        EXPECT_EQ(run.pieces, 5u) << threads << " threads";
        EXPECT_EQ(run.taken, input.substr(0, run.taken.size()));
    }
}

// Lines longer than a block come in pieces of a block or two, each cut where the
// entry scanners allow, or a byte before the block's end where they allow nowhere: the
// pieces give the input back, and their flags tell which pieces make one line.
TEST(ParallelLines, GivesALongLineInPiecesCutBetweenEntries) {
    std::mt19937 random(11);
    std::string text;
    for (int line = 0; line < 40; ++line) {
        std::size_t words = random() % 3 == 0 ? 2000 : random() % 4;
        for (std::size_t word = 0; word < words; ++word) {
            static const std::string_view kinds[] = {"10.0.0.1 ", "2001:db8::1,", "fe80::1%eth0 ", "10.0.0.0/8 - 10.1.2.3 ",
                                                     "dead", "beef:", "x", "\t", "1.2.3.4/24."};
            text += kinds[random() % std::size(kinds)];
        }
        text += '\n';
    }
    std::string no_cut(5000, '.');  // no place to cut: the block's end
    for (const std::string& input : {text, text + "10.0.0.1 no line feed", no_cut, std::string(100000, '\0')}) {
        for (unsigned threads : {1u, 4u}) {
            for (std::size_t block : {300u, 1024u, 4096u}) {
                MemoryFiles files;
                files.standard_input = input;
                files.read_limit = 97;
                LineReader reader(files, "-");
                ASSERT_TRUE(reader.open());
                ParallelLines engine(threads, block);
                engine.cut_long_lines();
                struct Piece {
                    std::string text;
                    bool continues = false;
                    bool runs_on = false;
                };
                std::vector<Piece> results(engine.slots());
                std::string taken;
                bool running_on = false;
                ASSERT_TRUE(engine.run(
                    reader,
                    [&](std::size_t slot, unsigned, std::string_view piece) {
                        results[slot] = {std::string(piece), engine.continues_line(slot), engine.runs_on(slot)};
                    },
                    [&](std::size_t slot) {
                        const Piece& piece = results[slot];
                        EXPECT_EQ(piece.continues, running_on) << "a piece continues the line the one before ran on";
                        // A line's start carried from a piece of whole lines may take the room of two.
                        EXPECT_LE(piece.text.size(), 2 * block);
                        if (piece.runs_on) {
                            EXPECT_EQ(piece.text.find('\n'), std::string::npos) << "a piece that runs on is one line's";
                            std::size_t at = taken.size() + piece.text.size();
                            EXPECT_TRUE(is_entry_cut(input, at) || input.find_last_not_of('.', at) == std::string::npos)
                                << "cut at " << at;
                        }
                        running_on = piece.runs_on;
                        taken += piece.text;
                        return true;
                    }));
                EXPECT_FALSE(running_on);
                EXPECT_EQ(taken, input) << threads << " threads, block " << block;
            }
        }
    }
}

// A file read at offsets is a piece a block, none past its end, whatever the threads (an
// empty piece past it once came for each piece under way); one that grows while it is read
// is read on to its new end.
TEST(ParallelLines, AFileAtOffsetsIsAPieceABlockAndReadOnWhenItGrows) {
    const std::string lines(64 * 20, 'a');
    std::string input;
    for (std::size_t at = 0; at < lines.size(); at += 16) input += lines.substr(at, 15) + "\n";
    for (unsigned threads : {1u, 3u, 16u}) {
        MemoryFiles files;
        files.files["file"] = input;
        PieceRun run = run_pieces(files, threads, 64, SIZE_MAX, "file");
        EXPECT_EQ(run.taken, input);
        EXPECT_EQ(run.pieces, input.size() / 64) << threads << " threads";
    }
    MemoryFiles files;
    files.files["file"] = input;
    LineReader reader(files, "file");
    ASSERT_TRUE(reader.open());
    ParallelLines engine(1, 64);
    std::vector<std::string> results(engine.slots());
    std::string taken;
    const std::string more = "grown\n";
    engine.run(
        reader, [&](std::size_t slot, unsigned, std::string_view text) { results[slot].assign(text); },
        [&](std::size_t slot) {
            if (taken.empty()) files.files["file"] += more;
            taken += results[slot];
            return true;
        });
    EXPECT_EQ(taken, input + more);
}

}  // namespace
}  // namespace netsift
