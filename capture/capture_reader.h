// Packet captures read over bytes: pcap files of either byte order, with microsecond or
// nanosecond times, and pcapng files of sections of either byte order. The reader is fed
// the input a buffer at a time and never needs more of it than one record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace netsift {

enum class CaptureKind : std::uint8_t { not_a_capture, pcap, pcapng };

// The bytes that tell a capture from text: the pcapng section header's type and its
// byte-order magic; pcap's magic takes the first 4.
inline constexpr std::size_t capture_kind_bytes = 12;

// What an input is, from its first bytes (up to capture_kind_bytes; fewer only when the
// input is that short). A text never starts so: each magic has a byte above 0x7f that no
// UTF-8 text has there, or, for pcapng, CR LF LF CR followed by one of two fixed words.
CaptureKind capture_kind(std::string_view first_bytes);

// One packet record: a pcap record or a pcapng enhanced or simple packet block.
struct PacketRecord {
    std::uint64_t number = 0;  // from 1, as the records come in the input
    std::uint64_t offset = 0;  // where the record starts in the input
    std::string_view record;   // the whole record as it stands, for a copy byte for byte
    std::string_view data;     // the bytes captured of the packet
    std::uint32_t original_length = 0;
    std::uint16_t link_type = 0;  // of the file, or of the packet's interface
};

// What a copy of selected records needs before them: the pcap file header, a pcapng
// section header or interface description.
enum class CaptureHeaderKind : std::uint8_t { pcap_file_header, section_header, interface_description };

enum class CaptureFault : std::uint8_t {
    file_header_cut_short,   // first: the bytes there are
    pcap_version,            // first.second: the version
    cut_short,               // first of second bytes; second 0: first bytes of its fixed part
    impossible_length,       // first: the captured length
    captured_over_original,  // first, second: the captured and the original length
    block_length,            // first: the length, under 12 or not a multiple of 4
    lengths_differ,          // first at the start, second at the end
    block_too_large,         // first: the length
    header_block_short,      // first: the length; second: 1 for a section header
    no_byte_order_magic,
    section_version,         // first.second: the version
    packet_block_short,      // first: the length
    unknown_interface,       // first: the interface
    data_past_block,         // first: the captured length
};

// A record or block that cannot be read as it stands.
struct CaptureProblem {
    CaptureFault fault = CaptureFault::cut_short;
    std::uint64_t packet = 0;  // the packet's number; 0 for a block that holds none
    std::uint64_t offset = 0;  // where the record or block starts
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    bool ends_input = false;  // nothing after it can be found, so nothing is read
};

// The problem as a message tells it after the input's name: "packet 7: cut short at the
// end of the input (40 of 76 bytes)".
std::string describe(const CaptureProblem& problem);

// The section header a copy of some of its section's blocks starts with: the block as it
// stands, its section length (which the copy changes) made unknown, -1.
std::string section_header_for_part(std::string_view block);

// What the reader hands on, in the input's order.
class CaptureSink {
public:
    virtual ~CaptureSink() = default;
    virtual void header(CaptureHeaderKind /*kind*/, std::string_view /*bytes*/) {}
    virtual void packet(const PacketRecord& record) = 0;
    virtual void problem(const CaptureProblem& problem) = 0;
};

// The largest record or block the reader holds whole: what no capture of real packets
// reaches, and what bounds the buffer of a reader of a corrupt length. A pcap record may
// be as long as the file's snapshot length or 256 KiB, whichever is more, up to this.
inline constexpr std::size_t largest_capture_record = 16 * 1024 * 1024;
inline constexpr std::uint32_t usual_largest_snapshot = 256 * 1024;

class CaptureReader {
public:
    explicit CaptureReader(CaptureKind kind);

    // Reads what `bytes` holds whole, handing it to the sink; `bytes` starts where the
    // bytes taken so far end. Returns the count taken: the caller keeps the rest and gives
    // it again with the bytes that follow. at_end: nothing follows, so a part left is a
    // record cut short.
    std::size_t read(std::string_view bytes, bool at_end, CaptureSink& sink);
    // As read, with nothing handed on, until at least `at_least` bytes are taken: the walk
    // that finds where pieces of whole records end.
    std::size_t pass(std::string_view bytes, bool at_end, std::size_t at_least);

    // The bytes the next call must be given, from where the last one stopped, to take more:
    // the next record's header, or the whole record once its header is known.
    std::size_t wanted() const { return wanted_; }
    // True once the input is read to its end or cannot be read further.
    bool ended() const { return stage_ == Stage::ended; }
    std::uint64_t offset() const { return offset_; }
    std::uint64_t packets() const { return packets_; }

private:
    enum class Stage : std::uint8_t { pcap_header, pcap_records, pcapng_blocks, ended };
    struct Interface {
        std::uint16_t link_type = 0;
        std::uint32_t snapshot_length = 0;
    };

    // The next unit from the front of bytes: a header, a record, a block or a stretch of a
    // block passed over. Returns the bytes it took, 0 when they are not all there yet.
    // Steps until the bytes are taken, the input ends or at_least bytes are taken.
    std::size_t advance(std::string_view bytes, bool at_end, CaptureSink& sink, std::size_t at_least);
    std::size_t step(std::string_view bytes, bool at_end, CaptureSink& sink);
    std::size_t pcap_header(std::string_view bytes, bool at_end, CaptureSink& sink);
    std::size_t pcap_record(std::string_view bytes, bool at_end, CaptureSink& sink);
    std::size_t pcapng_block(std::string_view bytes, bool at_end, CaptureSink& sink);
    std::size_t pass_over(std::string_view bytes, bool at_end, CaptureSink& sink);
    std::size_t section_header(std::string_view block, CaptureSink& sink);
    std::size_t interface_description(std::string_view block, CaptureSink& sink);
    void enhanced_packet(std::string_view block, CaptureSink& sink);
    void simple_packet(std::string_view block, CaptureSink& sink);
    // Tells the problem; one that ends the input stops the reader there.
    void report(CaptureSink& sink, CaptureProblem problem);
    // A part at the end of the input too short for what it starts.
    std::size_t cut_short(std::string_view bytes, std::uint64_t packet, std::size_t whole, CaptureSink& sink);

    Stage stage_;
    bool big_endian_ = false;
    std::size_t wanted_ = 0;
    std::uint64_t offset_ = 0;
    std::uint64_t packets_ = 0;
    // pcap
    std::uint16_t link_type_ = 0;
    std::uint32_t largest_record_ = 0;
    // pcapng: the section's interfaces, and a block being passed over without being held
    std::vector<Interface> interfaces_;
    bool section_unread_ = false;
    std::uint64_t pass_left_ = 0;
    std::uint64_t pass_packet_ = 0;
    std::uint64_t pass_offset_ = 0;
    std::uint64_t pass_length_ = 0;
    bool pass_told_ = false;
};

}  // namespace netsift
