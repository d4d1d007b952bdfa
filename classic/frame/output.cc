// Routing of every write: to the console writer or to a redirected stream.
#include "classic/frame/output.h"

#include <cstring>

#include "classic/frame/stop.h"

namespace netsift {

namespace {

Platform* platform_in_use = nullptr;
// Set up when the program is loaded, so that the start-up writes none of its pages.
constinit OutputChannel channel;

using StreamSink = WriteResult (Platform::*)(std::string_view);

void flush_stream(TextStream& stream, StreamSink sink) {
    if (stream.length == 0) return;
    const WriteResult result = (platform_in_use->*sink)(std::string_view(stream.buffer, stream.length));
    stream.length = 0;
    // A report that did not arrive is a failure, never a normal end. Nothing is left to
    // tell when the error channel itself fails.
    if (!result.written && sink == &Platform::write_standard_output) stop_for_failed_output(result.reason);
}

void put_stream_byte(TextStream& stream, StreamSink sink, char byte) {
    if (stream.length == sizeof stream.buffer) flush_stream(stream, sink);
    stream.buffer[stream.length++] = byte;
}

// Each line feed goes out as 13 10. A report line holds one line feed, so the stretches
// between line feeds are copied whole rather than byte by byte.
void put_stream_text(TextStream& stream, StreamSink sink, std::string_view text) {
    // With room for the text even if every byte were a line feed, no byte needs the
    // room check.
    if (text.size() <= (sizeof stream.buffer - stream.length) / 2) {
        char* next = stream.buffer + stream.length;
        const char* from = text.data();
        const char* const end = from + text.size();
        while (const void* found = std::memchr(from, '\n', static_cast<std::size_t>(end - from))) {
            const auto* line_feed = static_cast<const char*>(found);
            std::memcpy(next, from, static_cast<std::size_t>(line_feed - from));
            next += line_feed - from;
            *next++ = '\r';
            *next++ = '\n';
            from = line_feed + 1;
        }
        std::memcpy(next, from, static_cast<std::size_t>(end - from));
        next += end - from;
        stream.length = static_cast<std::size_t>(next - stream.buffer);
        return;
    }
    for (char character : text) {
        if (character == '\n') put_stream_byte(stream, sink, '\r');
        put_stream_byte(stream, sink, character);
    }
}

// The first write of a run prepares the console and settles where standard output goes.
void prepare_console() {
    if (channel.console_prepared) return;
    channel.console_prepared = true;
    channel.stdout_is_console = platform_in_use->prepare_console();
    if (channel.stdout_is_console) {
        channel.console_reached = true;
        channel.console_available = true;
    }
}

// To the console writer, or else as text to the stream.
void write_to(bool on_console, TextStream& stream, StreamSink sink, std::string_view text) {
    if (on_console) {
        put_console_text(channel.writer, *platform_in_use, text);
    } else {
        put_stream_text(stream, sink, text);
    }
}

}  // namespace

void set_output_platform(Platform& platform) { platform_in_use = &platform; }

void begin_output() {
    // Field by field: assigning a fresh OutputChannel would zero both stream buffers,
    // which only ever hold what was written into them.
    channel.console_prepared = false;
    channel.stdout_is_console = false;
    channel.console_reached = false;
    channel.console_available = false;
    channel.standard_output.length = 0;
    channel.standard_error.length = 0;
    channel.writer = ConsoleWriter{};
}

Platform& output_platform() { return *platform_in_use; }

const OutputChannel& output_channel() { return channel; }

void write_text(std::string_view text) {
    prepare_console();
    write_to(channel.stdout_is_console, channel.standard_output, &Platform::write_standard_output, text);
}

void write_text(std::int64_t character_code) {
    const char character = static_cast<char>(static_cast<unsigned char>(character_code & 0xff));
    write_text(std::string_view(&character, 1));
}

bool reach_console() {
    prepare_console();
    if (!channel.console_reached) {
        channel.console_reached = true;
        channel.console_available = platform_in_use->reach_console();
    }
    return channel.console_available;
}

void write_error_text(std::string_view text) {
    write_to(reach_console(), channel.standard_error, &Platform::write_standard_error, text);
}

void put_console_text(std::string_view text) {
    if (reach_console()) put_console_text(channel.writer, *platform_in_use, text);
}

void set_flush_at_end(bool on) { channel.writer.flush_at_end = on; }

void flush_pending_line() {
    if (channel.console_available) flush_pending_line(channel.writer, *platform_in_use);
}

void set_writer_column(int column) { channel.writer.column = column; }

void flush_output_streams() {
    flush_stream(channel.standard_output, &Platform::write_standard_output);
    flush_error_stream();
}

void flush_error_stream() { flush_stream(channel.standard_error, &Platform::write_standard_error); }

}  // namespace netsift
