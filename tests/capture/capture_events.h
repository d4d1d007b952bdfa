// What the capture reader hands on, as lines of text, from a capture read whole or fed a
// chunk at a time as a command's buffer feeds it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "address/text.h"
#include "capture/capture_reader.h"
#include "capture/packet_addresses.h"
#include "tests/support/chunks.h"

namespace netsift::testing {

inline std::string packet_text(std::uint16_t link_type, std::string_view data) {
    PacketAddresses addresses = packet_addresses(link_type, data);
    switch (addresses.kind) {
    case PacketKind::ip: {
        char text[2 * 40 + 4];
        char* end = write_address(text, addresses.source);
        end = std::copy_n(" > ", 3, end);
        end = write_address(end, addresses.destination);
        return std::string(text, end);
    }
    case PacketKind::other_link_type:
        return "other link type";
    case PacketKind::other_protocol:
        return "other protocol";
    case PacketKind::cut_short:
        return "cut short";
    }
    return "?";
}

class EventLines final : public CaptureSink {
public:
    void header(CaptureHeaderKind kind, std::string_view bytes) override {
        static constexpr std::string_view names[] = {"pcap file header", "section header", "interface description"};
        lines.push_back(std::string(names[static_cast<int>(kind)]) + " " + std::to_string(bytes.size()));
    }
    void packet(const PacketRecord& record) override {
        lines.push_back("packet " + std::to_string(record.number) + ": " + packet_text(record.link_type, record.data) +
                        ", " + std::to_string(record.data.size()) + " of " + std::to_string(record.original_length));
        records.push_back(std::string(record.record));
    }
    void problem(const CaptureProblem& problem) override { lines.push_back(describe(problem)); }

    std::vector<std::string> lines;
    std::vector<std::string> records;
};

struct ChunkedRead {
    std::vector<std::string> lines;
    std::size_t most_held = 0;  // the largest buffer the reader was given
};

// A reader of the kind the capture's first bytes say it is.
inline CaptureReader reader_for(std::string_view bytes) {
    return CaptureReader(capture_kind(bytes.substr(0, std::min(bytes.size(), capture_kind_bytes))));
}

// Feeds the capture `chunk` bytes at a time; the reader must have taken all it could
// each time: it wants more than is left.
inline ChunkedRead read_in_chunks(std::string_view bytes, std::size_t chunk) {
    CaptureReader reader = reader_for(bytes);
    EventLines sink;
    ChunkedRead result;
    std::string left = fed_in_chunks(bytes, chunk, [&](std::string_view held, bool at_end, std::size_t) {
        result.most_held = std::max(result.most_held, held.size());
        std::size_t taken = reader.read(held, at_end, sink);
        if (!at_end && !reader.ended()) {
            EXPECT_LT(held.size() - taken, reader.wanted()) << "a read stopped short of what it could take";
        }
        return taken;
    });
    EXPECT_TRUE(left.empty()) << "a read at the end takes what is left";
    result.lines = std::move(sink.lines);
    return result;
}

inline std::vector<std::string> read_whole(std::string_view bytes) { return read_in_chunks(bytes, bytes.size()).lines; }

}  // namespace netsift::testing
