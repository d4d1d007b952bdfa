// The MaxMind DB reader on files spelled out byte by byte: the refusals of hostile files
// by table, each field type's JSON, label paths, and walks of trees of every record size
// and both kinds, each also held to the plain reader of the tests.
#include "mmdb/reader.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "address/text.h"
#include "tests/mmdb/file_parts.h"
#include "tests/mmdb/plain_reader.h"

namespace netsift::mmdb {
namespace {

using namespace parts;

// An Error tests true on failure. The reason is copied into a string, so the table below can
// compare the exact wording, not merely the fact of a refusal.
std::string open_error(const std::string& file) {
    Database database;
    return std::string(Database::open(file, database).reason);
}

// A tree of one node whose left record holds the data section's offset 0: 0.0.0.0/1.
std::string one_record(std::string_view data, int record_size = 24) {
    // With one node, the value 1 equals the node count and means an empty record, while 1 + 16
    // steps over the node count and the 16 separator bytes to data offset 0. The right half of the
    // address space is therefore empty.
    return file(node(record_size, 1 + 16, 1), data, metadata(1, static_cast<unsigned>(record_size), 4));
}

// What either reader made of a file. An empty error means success; the plain reader gives no
// reasons, so between the two readers only the emptiness of the error and the lines can be
// compared.
struct Walked {
    std::string error;
    std::vector<std::string> lines;  // NETWORK RECORD
};

// Opens and walks in one go. A refusal at either stage lands in the same error field, so a table
// of bad files need not say which stage turns a file down.
Walked walk(const std::string& bytes) {
    Database database;
    Walked walked;
    if (Error error = Database::open(bytes, database)) return {std::string(error.reason), {}};
    Error error = database.for_each_network([&](const Network& network, std::uint32_t record) {
        char text[network_text_capacity];
        walked.lines.push_back(std::string(text, write_network(text, network)) + " " + std::to_string(record));
    });
    // Lines gathered before an error stay in the result, so a test must look at the error before
    // it takes the lines for the whole tree.
    walked.error = error.reason;
    return walked;
}

// The plain reader's verdict on the whole file: refused, or its networks as lines.
Walked plain_walk(const std::string& bytes) {
    plain::PlainReader reader(bytes);
    if (!reader.open()) return {"refused", {}};
    auto networks = reader.networks();
    // The metadata may open while the tree itself is refused; the empty result of networks()
    // reports that second case, and both end up as "refused".
    if (!networks) return {"refused", {}};
    Walked walked;
    for (const plain::PlainNetwork& network : *networks) {
        char text[network_text_capacity];
        // Rebuilt as the reader's own Network so that both walks are spelled by the same
        // write_network. A difference between the lines then comes from the networks found, not
        // from how they are written.
        Network value{{network.family, network.bits}, network.prefix};
        walked.lines.push_back(std::string(text, write_network(text, value)) + " " + std::to_string(network.record));
    }
    return walked;
}

// Each row is a whole file. The rows with incomplete maps also pin the order in which missing keys
// are noticed: a map with only record_size is blamed for node_count, and one with only node_count
// for record_size, though both lack ip_version too.
TEST(MmdbOpen, RefusesHostileFiles) {
    // One node with both records equal to the node count, so both are empty. The tree is well
    // formed, which leaves the metadata or the marker as the cause of a refusal, except where a
    // row states another node count.
    std::string tree = node(24, 1, 1);
    // A valid file followed by exactly 128 KiB of filler. The marker lies wholly before the last
    // 131072 bytes, so a search that keeps to that window finds nothing.
    std::string far_marker = file(tree, "", metadata(1, 24, 4)) + std::string(128 * 1024, 'x');
    // The row with 0xffffffff nodes of 32-bit records claims 8 bytes a node, 34359738360 bytes in
    // all. That does not fit in 32 bits, so the size of the tree has to be worked out in a wider
    // type.
    struct Case {
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"", "not a MaxMind DB file: no metadata marker in its last 128 KiB"},
        {"plain text\n", "not a MaxMind DB file: no metadata marker in its last 128 KiB"},
        // The marker is there, but further from the end than metadata may be.
        {far_marker, "not a MaxMind DB file: no metadata marker in its last 128 KiB"},
        {tree + std::string(16, '\0') + marker + text("map"), "the metadata is not a map"},
        {tree + std::string(16, '\0') + marker, "a data field runs past the end of its section"},
        {file(tree, "", map(1) + text("record_size") + number(5, 24)), "the metadata has no node_count"},
        {file(tree, "", map(1) + text("node_count") + number(6, 1)), "the metadata has no record_size"},
        {file(tree, "", map(2) + text("node_count") + number(6, 1) + text("record_size") + number(5, 24)),
         "the metadata has no ip_version"},
        {file(tree, "", map(3) + text("node_count") + number(6, 1) + text("record_size") + number(5, 24) +
                            text("ip_version") + number(5, 4)),
         "the metadata has no binary_format_major_version"},
        {file(tree, "", metadata(1, 20, 4)), "the record size is not 24, 28 or 32 bits"},
        {file(tree, "", metadata(1, 0, 4)), "the record size is not 24, 28 or 32 bits"},
        {file(tree, "", metadata(1, 24, 5)), "the IP version is not 4 or 6"},
        {file(tree, "", metadata(1, 24, 4, 3)), "the format's major version is not 2"},
        {file("", "", metadata(0, 24, 4)), "the search tree has no nodes"},
        // Two nodes said, one there: the tree would run into the marker.
        {file(tree, "", metadata(2, 24, 4)), "the search tree runs past the start of the metadata"},
        {file(tree, "", metadata(0xffffffffu, 32, 6)), "the search tree runs past the start of the metadata"},
        {file(tree, "", map(4) + text("node_count") + text("1") + text("record_size") + number(5, 24) +
                            text("ip_version") + number(5, 4) + text("binary_format_major_version") + number(5, 2)),
         "a metadata value has the wrong type"},
        // A node count past 32 bits, in a 128-bit number.
        {file(tree, "", map(4) + text("node_count") + control(10, 5) + std::string("\x01\0\0\0\0", 5) +
                            text("record_size") + number(5, 24) + text("ip_version") + number(5, 4) +
                            text("binary_format_major_version") + number(5, 2)),
         "a metadata value has the wrong type"},
        {file(tree, "", metadata(1, 24, 4, 2, text("languages") + text("en"), 1)), "a metadata value has the wrong type"},
        {file(tree, "", metadata(1, 24, 4, 2, text("description") + map(1) + text("en") + number(5, 1), 1)),
         "a metadata value has the wrong type"},
        {file(tree, "", metadata(1, 24, 4, 2, text("database_type") + pointer(60000), 1)),
         "a pointer points past the end of its section"},
        {file(tree, "", metadata(1, 24, 4, 2, text("database_type") + control(2, 200), 1)),
         "a data field runs past the end of its section"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(open_error(c.bytes), c.reason) << c.reason;
        // The plain reader answers only yes or no, so this checks that it refuses the same file,
        // not that it does so for the same reason.
        EXPECT_FALSE(plain::PlainReader(c.bytes).open()) << "the plain reader: " << c.reason;
    }
}

TEST(MmdbOpen, ReadsMetadataOfAnyLayout) {
    // Values through pointers, which count from the metadata's start; numbers of wider
    // types than needed; unknown keys of every kind skipped; the optional keys.
    std::string more = text("database_type") + text("City") + text("build_epoch") + number(9, 1700000000) +
                       text("binary_format_minor_version") + number(5, 1) + text("languages") + array(2) +
                       text("de") + text("en") + text("description") + map(2) + text("de") + text("Orte") +
                       text("en") + text("Places") + text("unknown") + map(1) + text("x") + array(1) + boolean(true) +
                       text("other") + number(10, 7);
    // The count in the map's control must match the entries that follow: four required keys and
    // the seven in `more`. The numbers are deliberately wide, with node_count in 64 bits and
    // ip_version in 128, because the value decides and not the width of its type.
    std::string meta = map(4 + 7) + text("node_count") + number(9, 1) + text("record_size") + number(6, 24) +
                       text("ip_version") + number(10, 6) + text("binary_format_major_version") + number(5, 2) + more;
    Database database;
    // ASSERT rather than EXPECT, since the checks below read metadata that means nothing if the
    // open failed.
    ASSERT_FALSE(Database::open(file(node(24, 1, 1), "", meta), database));
    const Metadata& metadata = database.metadata();
    EXPECT_EQ(metadata.node_count, 1u);
    EXPECT_EQ(metadata.record_size, 24);
    EXPECT_EQ(metadata.ip_version, 6);
    EXPECT_EQ(metadata.minor_version, 1);
    EXPECT_EQ(metadata.build_epoch, 1700000000u);
    EXPECT_EQ(metadata.database_type, "City");
    // Vectors compare in order, so this and the next check also require that languages and
    // descriptions keep the order they have in the file.
    EXPECT_EQ(metadata.languages, (std::vector<std::string>{"de", "en"}));
    EXPECT_EQ(metadata.descriptions, (std::vector<std::pair<std::string, std::string>>{{"de", "Orte"}, {"en", "Places"}}));

    // The four keys, each value a two-byte pointer to the number laid after the map.
    const std::string values[] = {number(6, 1), number(5, 28), number(5, 4), number(5, 2)};
    // Paired with `values` by index; the two arrays must keep the same order.
    const char* keys[] = {"node_count", "record_size", "ip_version", "binary_format_major_version"};
    // The values start where the map ends, so its length is needed before the first pointer can be
    // written. It is 1 byte for the map, and for each key a control byte, the name and a 2-byte
    // pointer: 1 + 13 + 14 + 13 + 30 = 71. A pointer keeps to two bytes up to 2047, so the fixed 2
    // holds.
    std::size_t map_size = map(4).size();
    for (const char* name : keys) map_size += text(name).size() + 2;
    std::string laid = map(4);
    std::string after;
    for (int index = 0; index < 4; ++index) {
        // The pointer has to be made before its value is appended, while after.size() still gives
        // the place where that value will start. The first one points to 71.
        laid += text(keys[index]) + pointer(static_cast<std::uint32_t>(map_size + after.size()));
        after += values[index];
    }
    laid += after;
    // The same Database is opened a second time. The record size was 24 before and must now be 28,
    // so the second open has to replace the earlier metadata.
    ASSERT_FALSE(Database::open(file(node(28, 1, 1), "", laid), database));
    EXPECT_EQ(database.metadata().record_size, 28);
    EXPECT_TRUE(plain::PlainReader(file(node(28, 1, 1), "", laid)).open());
}

// The JSON of the record at offset 0 of a data section.
std::string json_of(const std::string& data, std::size_t limit = default_text_limit) {
    Database database;
    std::string bytes = one_record(data);
    // The prefixes "open: " and "error: " cannot begin the expected JSON, so a failure shows up as
    // a mismatch that also tells at which stage it came.
    if (Error error = Database::open(bytes, database)) return "open: " + std::string(error.reason);
    std::string out;
    Error error = database.record_json(0, out, limit);
    plain::PlainReader reader(bytes);
    bool opened = reader.open();
    std::string plain_out;
    std::size_t next = 0;
    // The && keeps the decoder from being built over the plain reader's data when that reader did
    // not open.
    bool plain_ok = opened && plain::PlainDecoder(reader.data(), limit).json(0, 0, plain_out, next);
    // Both readers must agree on whether the record can be read, under the same limit. The texts
    // are compared only when both succeed, as a refusal promises nothing about what the output
    // holds.
    EXPECT_EQ(plain_ok, !error) << "the plain reader disagrees on " << out;
    if (plain_ok && !error) {
        EXPECT_EQ(plain_out, out);
    }
    return error ? "error: " + std::string(error.reason) : out;
}

// Takes ints so that a table can write 0xff without a narrowing error. The bytes are appended one
// by one, which keeps zeros that would end a string built from a plain literal.
std::string bytes_of(std::initializer_list<int> values) {
    std::string out;
    for (int value : values) out += static_cast<char>(value);
    return out;
}

TEST(MmdbRecord, EveryTypeAsJson) {
    // A size up to 28 fits in the control byte. The value 29 there adds one byte, reaching 29 +
    // 255 = 284; 30 adds two, reaching 285 + 65535 = 65820; 31 adds three. The lengths 29, 285 and
    // 65821 are thus the first of each form.
    std::string long_text(29, 'a');
    std::string longer_text(285, 'b');
    std::string longest_text(65821, 'c');
    // In the rows spelled in bytes, the top three bits of the first byte are the type and the low
    // five the size. So 0x68 is type 3, a double, with 8 bytes. Type 0 means that a second byte
    // plus 7 gives the type: 0x04 0x08 is type 15, a float, with 4 bytes. NaN and infinity become
    // null, as JSON has no number for them.
    struct Case {
        std::string data;
        std::string json;
    } cases[] = {
        {text("abc"), "\"abc\""},
        {text(""), "\"\""},
        {text("a\"b\\c\n\x1f\x7f\xc3\xa9"), "\"a\\\"b\\\\c\\u000a\\u001f\x7f\xc3\xa9\""},
        // Sizes in one, two and three more bytes, at their first values.
        {control(2, 29) + long_text, "\"" + long_text + "\""},
        {control(2, 285) + longer_text, "\"" + longer_text + "\""},
        {control(2, 65821) + longest_text, "\"" + longest_text + "\""},
        {bytes_of({0x68, 0x3f, 0xf8, 0, 0, 0, 0, 0, 0}), "1.5"},
        {bytes_of({0x68, 0x3f, 0xb9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9a}), "0.1"},
        {bytes_of({0x68, 0x7f, 0xf8, 0, 0, 0, 0, 0, 0}), "null"},
        {bytes_of({0x68, 0xff, 0xf0, 0, 0, 0, 0, 0, 0}), "null"},
        // A float is written as the float it is, not as the double it widens to.
        {bytes_of({0x04, 0x08, 0x3f, 0x8c, 0xcc, 0xcd}), "1.1"},
        {bytes_of({0x82, 0x0a, 0xff}), "\"0aff\""},
        {bytes_of({0x80}), "\"\""},
        {bytes_of({0xa0}), "0"},
        {bytes_of({0xa2, 0x01, 0x00}), "256"},
        {bytes_of({0xc4, 0xff, 0xff, 0xff, 0xff}), "4294967295"},
        {bytes_of({0x04, 0x01, 0xff, 0xff, 0xff, 0xff}), "-1"},
        {bytes_of({0x04, 0x01, 0x80, 0, 0, 0}), "-2147483648"},
        {bytes_of({0x04, 0x01, 0x7f, 0xff, 0xff, 0xff}), "2147483647"},
        // Fewer than four bytes of a signed number are its low bytes, the number not negative.
        {bytes_of({0x02, 0x01, 0xff, 0xff}), "65535"},
        {bytes_of({0x08, 0x02, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}), "18446744073709551615"},
        {control(10, 16) + std::string(16, '\xff'), "340282366920938463463374607431768211455"},
        {control(10, 0), "0"},
        {boolean(true), "true"},
        {boolean(false), "false"},
        {array(0), "[]"},
        {map(0), "{}"},
        {map(2) + text("a") + number(5, 1) + text("b") + array(2) + boolean(true) + text("x"),
         "{\"a\":1,\"b\":[true,\"x\"]}"},
        // Keys and values through pointers, which count from the data section's start; the
        // next field comes after the pointer, not after what it points to.
        {map(2) + pointer(9) + pointer(11) + text("k") + text("v") + text("n") + text("key"),
         "{\"n\":\"key\",\"k\":\"v\"}"},
        {array(2) + pointer(2048) + boolean(true) + std::string(2041, '\0') + text("far"), "[\"far\",true]"},
        {array(1) + pointer(526336) + std::string(526330, '\0') + text("farther"), "[\"farther\"]"},
        {array(1) + bytes_of({0x38, 0, 0x08, 0x08, 0x01}) + std::string(526330, '\0') + text("as 32 bits"),
         "[\"as 32 bits\"]"},
    };
    // The padded rows place the target exactly where the pointer leads: array 2 bytes, pointer 3,
    // boolean 2, then 2041 zeros make 2048. The offsets 2048 and 526336 are the first that need
    // the three-byte and four-byte pointer forms; the 0x38 form stores its offset in 32 bits
    // without a bias, here 0x00080801 = 526337.
    for (const Case& c : cases) EXPECT_EQ(json_of(c.data), c.json) << c.json;
}

TEST(MmdbRecord, RefusesHostileData) {
    // A chain of arrays, each pointing twice to the one before: 2^20 copies of a text.
    std::string doubling = text("0123456789");
    // Offset 0 is the text itself, so the innermost array points to it twice.
    std::uint32_t previous = 0;
    for (int level = 0; level < 20; ++level) {
        // Taken before the append, this is where the new array will start. The text fills 11 bytes
        // and an array with two short pointers 6, so the arrays start at 11, 17 and so on up to
        // 125, and the whole is 131 bytes.
        auto here = static_cast<std::uint32_t>(doubling.size());
        doubling += array(2) + pointer(previous) + pointer(previous);
        previous = here;
    }
    // The outermost array is placed last, at offset 131, because pointers here lead back to data
    // already laid. That row therefore reads the record at doubling.size() and not at 0.
    std::string at_start = doubling + array(1) + pointer(previous);
    // `record` is the data section offset handed straight to record_json, not a value from the
    // search tree. Size rows go one past or short of what a type takes, such as 0x64 for a double
    // of 4 bytes; others claim more bytes or elements than the section holds.
    struct Case {
        std::string data;
        std::uint32_t record;
        std::string reason;
    } cases[] = {
        {pointer(100) + text("x"), 0, "a pointer points past the end of its section"},
        {pointer(2) + pointer(0), 0, "a pointer points to a pointer"},
        {array(1) + pointer(4) + pointer(0), 0, "a pointer points to a pointer"},
        {control(2, 10) + "short", 0, "a data field runs past the end of its section"},
        {control(2, 65821), 0, "a data field runs past the end of its section"},
        {bytes_of({0x5f, 0xff}), 0, "a data field runs past the end of its section"},
        {array(3) + boolean(true), 0, "a data field runs past the end of its section"},
        {bytes_of({0x00}), 0, "a data field runs past the end of its section"},
        // Extended types: 0 would be a map spelled the long way, 9 would be type 16.
        {bytes_of({0x00, 0x00}), 0, "a data field has an unknown type"},
        {bytes_of({0x00, 0x09}), 0, "a data field has an unknown type"},
        {bytes_of({0x64, 1, 2, 3, 4}), 0, "a number's size does not fit its type"},
        {bytes_of({0x05, 0x08, 1, 2, 3, 4, 5}), 0, "a number's size does not fit its type"},
        {bytes_of({0x02, 0x07}), 0, "a number's size does not fit its type"},
        {bytes_of({0xa3, 1, 2, 3}), 0, "a number's size does not fit its type"},
        {bytes_of({0xc5, 1, 2, 3, 4, 5}), 0, "a number's size does not fit its type"},
        {bytes_of({0x05, 0x01, 1, 2, 3, 4, 5}), 0, "a number's size does not fit its type"},
        {control(9, 9) + std::string(9, '\1'), 0, "a number's size does not fit its type"},
        {control(10, 17) + std::string(17, '\1'), 0, "a number's size does not fit its type"},
        {map(1) + number(5, 1) + text("v"), 0, "a map key is not a string"},
        {map(1) + pointer(5) + text("v") + number(5, 1), 0, "a map key is not a string"},
        {control(12, 1) + "x", 0, "a data cache container or an end marker stands where a value should"},
        {control(13, 0), 0, "a data cache container or an end marker stands where a value should"},
        // A map that holds itself: nesting without end.
        {map(1) + text("a") + pointer(0), 0, "the data nests maps and arrays more than 512 deep"},
        {at_start, static_cast<std::uint32_t>(doubling.size()), "a record is longer as text than the limit"},
    };
    for (const Case& c : cases) {
        Database database;
        std::string bytes = one_record(c.data);
        // Opening must succeed even here: the faults lie in the data section, and are due to be
        // reported when the record is decoded.
        ASSERT_FALSE(Database::open(bytes, database));
        std::string out;
        // A limit of 1048576 bytes stops the doubling chain, whose 2^20 texts of ten characters
        // would come to more than 10 MB. The map that holds itself adds about five characters a
        // level, some 2560 at 512 levels, so there the nesting limit is met first.
        Error error = database.record_json(c.record, out, 1 << 20);
        EXPECT_EQ(error.reason, c.reason) << c.reason;
        plain::PlainReader reader(bytes);
        ASSERT_TRUE(reader.open());
        std::string plain_out;
        std::size_t next = 0;
        // The plain decoder returns true on success, the opposite sense of an Error. It gets the
        // same limit, so that it too has to stop at the doubling chain.
        EXPECT_FALSE(plain::PlainDecoder(reader.data(), 1 << 20).json(c.record, 0, plain_out, next))
            << "the plain reader: " << c.reason;
    }
}

TEST(MmdbRecord, LabelsAtPaths) {
    // Holds a nested map, an array of maps and scalars of several types, so that one record serves
    // all the paths. Its count of 5 covers country, autonomous_system_number, subdivisions, eu and
    // location.
    std::string record =
        map(5) + text("country") + map(2) + text("iso_code") + text("DE") + text("names") + map(2) + text("de") +
        text("Deutschland") + text("en") + text("Germany") + text("autonomous_system_number") + number(6, 3320) +
        text("subdivisions") + array(2) + map(1) + text("iso_code") + text("BE") + map(1) + text("iso_code") +
        text("HH") + text("eu") + boolean(true) + text("location") + map(1) + text("latitude") +
        bytes_of({0x68, 0x40, 0x4a, 0x40, 0, 0, 0, 0, 0});
    // Array steps are decimal indexes from 0, and a leading zero is accepted: "01" selects the
    // second element. A string label comes bare, without JSON quotes, while a map or array comes
    // as JSON. Keys match by exact case, and a trailing dot asks for an empty key, which this
    // record does not have.
    struct Case {
        const char* path;
        bool found;
        std::string label;
    } cases[] = {
        {"country.iso_code", true, "DE"},
        {"country.names.en", true, "Germany"},
        {"autonomous_system_number", true, "3320"},
        {"subdivisions.0.iso_code", true, "BE"},
        {"subdivisions.1.iso_code", true, "HH"},
        {"subdivisions.2.iso_code", false, ""},
        {"subdivisions.first", false, ""},
        {"subdivisions.01.iso_code", true, "HH"},
        {"eu", true, "true"},
        {"location.latitude", true, "52.5"},
        {"country.names", true, "{\"de\":\"Deutschland\",\"en\":\"Germany\"}"},
        {"subdivisions", true, "[{\"iso_code\":\"BE\"},{\"iso_code\":\"HH\"}]"},
        {"country.iso_code.more", false, ""},
        {"missing", false, ""},
        {"country.", false, ""},
        {"Country.iso_code", false, ""},
    };
    Database database;
    std::string bytes = one_record(record);
    ASSERT_FALSE(Database::open(bytes, database));
    plain::PlainReader reader(bytes);
    ASSERT_TRUE(reader.open());
    for (const Case& c : cases) {
        std::string out;
        // Starts as true so that the rows without a label prove that label() itself sets it to
        // false.
        bool found = true;
        // A path that leads nowhere is not an error: the call succeeds, `found` is false and the
        // label stays empty. Only `found` tells a missing label from an empty one.
        EXPECT_FALSE(database.label(0, c.path, out, found));
        EXPECT_EQ(found, c.found) << c.path;
        EXPECT_EQ(out, c.label) << c.path;
        std::string plain_out;
        bool plain_found = false;
        EXPECT_TRUE(plain::PlainDecoder(reader.data(), default_text_limit).label(0, c.path, plain_out, plain_found));
        EXPECT_EQ(plain_found, c.found) << c.path;
        EXPECT_EQ(plain_out, c.label) << c.path;
    }
    std::string whole;
    bool found = false;
    // An empty path selects the record itself, so the label must equal what record_json writes.
    ASSERT_FALSE(database.label(0, "", whole, found));
    std::string json;
    ASSERT_FALSE(database.record_json(0, json));
    EXPECT_TRUE(found);
    EXPECT_EQ(whole, json);
}

// A tree of IPv4 networks in each record size: 10.0.0.0/8 and 192.168.1.0/24 with two
// records, the rest empty. Node 0 is the root; the chain for 192.168.1.0/24 follows.
std::string ipv4_tree(int record_size, std::uint32_t node_count_offset = 0) {
    std::string tree;
    // 10.0.0.0/8 = 00001010: nodes 0..7 on that path; 192.168.1.0/24: a second path.
    const std::uint32_t ten[8] = {0, 0, 0, 0, 1, 0, 1, 0};
    std::uint32_t nodes = 8 + 23 + node_count_offset;
    // A record equal to the node count means that no network is there.
    std::uint32_t empty = nodes;
    std::uint32_t first_record = nodes + 16;
    // The second record starts at data offset 5, because the first map takes 1 byte, its key 2 and
    // its value 2. The data passed along with this tree has to keep that layout.
    std::uint32_t second_record = nodes + 16 + 5;
    // Node i < 8 walks the bits of 10; node 0's right record starts the path of 192.168.1/24.
    for (std::uint32_t index = 0; index < 8; ++index) {
        std::uint32_t next = index == 7 ? first_record : index + 1;
        std::uint32_t left = ten[index] == 0 ? next : empty;
        std::uint32_t right = ten[index] == 1 ? next : empty;
        // The first bit of 10 is 0, so the root's right side would be empty; 192 starts with a 1
        // and takes it. This must follow the general assignment above, which would otherwise
        // overwrite it.
        if (index == 0) right = 8;
        tree += node(record_size, left, right);
    }
    const std::uint32_t network = 0xc0a80100u;
    // Starts at 1 because the root has already used bit 0. The node for a depth has index 7 +
    // depth, so its successor is 8 + depth; depth 23 tests the last bit of the prefix and leads to
    // the data instead.
    for (std::uint32_t depth = 1; depth < 24; ++depth) {
        std::uint32_t next = depth == 23 ? second_record : 8 + depth;
        bool one = (network >> (31 - depth) & 1) != 0;
        tree += node(record_size, one ? empty : next, one ? next : empty);
    }
    for (std::uint32_t index = 0; index < node_count_offset; ++index) tree += node(record_size, empty, empty);
    return tree;
}

TEST(MmdbWalk, EveryRecordSizeAlike) {
    std::string data = map(1) + text("a") + text("x") + map(1) + text("a") + text("y");
    // The number after each network is a data section offset, with the node count and separator
    // already taken off. That makes the lines the same for each record size.
    std::vector<std::string> expected = {"10.0.0.0/8 0", "192.168.1.0/24 5"};
    for (int record_size : {24, 28, 32}) {
        std::string bytes = file(ipv4_tree(record_size), data, metadata(31, static_cast<unsigned>(record_size), 4));
        Walked walked = walk(bytes);
        EXPECT_EQ(walked.error, "") << record_size;
        EXPECT_EQ(walked.lines, expected) << record_size;
        EXPECT_EQ(plain_walk(bytes).lines, expected) << record_size;
    }
}

// The top four bits of a 28-bit record sit in the middle byte, the left record's high:
// records past 2^24 need a data section of more than 16 MiB.
TEST(MmdbWalk, TwentyEightBitRecordsPastTwentyFourBits) {
    std::string data = map(1) + text("a") + text("low");
    // Padding to exactly 2^24 puts the second map at offset 16777216.
    data.resize(std::size_t{1} << 24, '\0');
    data += map(1) + text("a") + text("high");
    std::uint32_t nodes = 1;
    // The left record is 1 + 16 + 2^24 = 0x1000011 and the right one 17 = 0x0000011, so they
    // differ only in the top four bits. A reader that dropped those bits would give offset 0
    // twice, and one that swapped the halves of the middle byte would exchange the two networks.
    std::string bytes = file(node(28, nodes + 16 + (1u << 24), nodes + 16), data, metadata(1, 28, 4));
    Walked walked = walk(bytes);
    EXPECT_EQ(walked.lines, (std::vector<std::string>{"0.0.0.0/1 16777216", "128.0.0.0/1 0"}));
    EXPECT_EQ(plain_walk(bytes).lines, walked.lines);
}

// A tree sketched by its records: paths made from the root as records are set, each
// record empty, a node or an offset of the data section, encoded once the count is known.
class TreeSketch {
public:
    // The width is the address length in bits, 128 in the tests below. The root is made at once,
    // since node_at starts from index 0.
    explicit TreeSketch(int width) : width_(width) { nodes_.emplace_back(); }

    static constexpr std::int64_t empty = -1;
    // Follows the first `depth` bits from the root and returns the index of the node reached,
    // making those that are missing. Depth 0 gives the root. A data record met on the way is
    // replaced by a node and its offset lost, so a shorter prefix must not be set before a longer
    // one inside it.
    std::uint32_t node_at(uint128 bits, int depth) {
        std::uint32_t at = 0;
        for (int level = 0; level < depth; ++level) {
            int way = side(bits, level);
            if (nodes_[at].side[way].kind != Kind::node) {
                // The present size is the index the new node will get, so the record is written
                // before the node is appended. No reference into the vector is held across the
                // append, which may move its elements.
                nodes_[at].side[way] = {Kind::node, static_cast<std::uint32_t>(nodes_.size())};
                nodes_.emplace_back();
            }
            at = nodes_[at].side[way].value;
        }
        return at;
    }
    // The record that stands for (bits, depth), depth >= 1.
    void data(uint128 bits, int depth, std::uint32_t offset) { place(bits, depth, {Kind::data, offset}); }
    // Points a second path at a node that already exists, so the sketch may become a graph with
    // shared parts. The index should come from node_at, as it is encoded unchanged.
    void link(uint128 bits, int depth, std::uint32_t node) { place(bits, depth, {Kind::node, node}); }

    std::string bytes(int record_size = 24) const {
        auto count = static_cast<std::uint32_t>(nodes_.size());
        // Turns a record into its number in the file: the count itself for empty, the index for a
        // node, and count + 16 + offset for data. Empty and data depend on the final count, which
        // is why kinds are stored and not numbers.
        auto value = [&](const Record& record) {
            return record.kind == Kind::empty ? count : record.kind == Kind::node ? record.value : count + 16 + record.value;
        };
        std::string tree;
        for (const Node& n : nodes_) tree += node(record_size, value(n.side[0]), value(n.side[1]));
        return tree;
    }
    // Goes into the metadata next to bytes(), so both have to be taken after the last record is
    // set; a later path could add nodes and change the meaning of the encoded values.
    std::uint32_t count() const { return static_cast<std::uint32_t>(nodes_.size()); }

private:
    enum class Kind { empty, node, data };
    struct Record {
        Kind kind = Kind::empty;
        std::uint32_t value = 0;
    };
    struct Node {
        Record side[2];
    };
    // Level 0 is the highest bit of the address: at width 128 it shifts by 127. Levels must stay
    // below the width, or the shift count turns negative.
    int side(uint128 bits, int level) const { return static_cast<int>(bits >> (width_ - 1 - level) & 1); }
    void place(uint128 bits, int depth, Record record) {
        // The parent sits one level above the record, and the last bit of the prefix picks its
        // side. For ::/64 that makes nodes 0 to 63 and sets the left record of node 63. The index
        // is fetched first because node_at may grow the vector.
        std::uint32_t parent = node_at(bits, depth - 1);
        nodes_[parent].side[side(bits, depth - 1)] = record;
    }

    int width_;
    std::vector<Node> nodes_;
};

TEST(MmdbWalk, Ipv6TreeHoldsIpv4OnceAndSplitsARecordOverIt) {
    std::string data = map(1) + text("a") + text("x");
    // A record at ::/64 holds ::/96: the IPv4 space, then the 32 blocks beside the zero
    // path from ::1:0:0/96 to ::8000:0:0:0/65.
    TreeSketch over(128);
    over.data(0, 64, 0);
    std::string bytes = file(over.bytes(), data, metadata(over.count(), 24, 6));
    Walked walked = walk(bytes);
    ASSERT_EQ(walked.error, "");
    ASSERT_EQ(walked.lines.size(), 33u);
    EXPECT_EQ(walked.lines[0], "0.0.0.0/0 0");
    EXPECT_EQ(walked.lines[1], "::1:0:0/96 0");
    EXPECT_EQ(walked.lines[2], "::2:0:0/95 0");
    EXPECT_EQ(walked.lines[32], "::8000:0:0:0/65 0");
    EXPECT_EQ(plain_walk(bytes).lines, walked.lines);

    // A record at ::/96 itself is the whole IPv4 space; one below it an IPv4 network.
    TreeSketch at(128);
    at.data(0, 96, 0);
    // This is the sibling of ::/96, on the right side of the same node. Both records hold offset
    // 0, yet they stay two lines because one is written as IPv4 and the other as IPv6.
    at.data(uint128{1} << 32, 96, 0);
    EXPECT_EQ(walk(file(at.bytes(), data, metadata(at.count(), 24, 6))).lines,
              (std::vector<std::string>{"0.0.0.0/0 0", "::1:0:0/96 0"}));
}

TEST(MmdbWalk, AliasesIntoTheIpv4PartAreLeftOut) {
    std::string data = map(1) + text("a") + text("x") + map(1) + text("a") + text("y");
    // The prefixes under which IPv6 carries IPv4 addresses: ::ffff:0:0/96, 2001::/32 (Teredo) and
    // 2002::/16 (6to4). In this tree the 32 bits after each prefix continue as an IPv4 address.
    const uint128 mapped = make_uint128(0, 0x0000ffff00000000u);
    const uint128 teredo = make_uint128(0x2001000000000000u, 0);
    const uint128 six_to_four = make_uint128(0x2002000000000000u, 0);
    TreeSketch tree(128);
    tree.data(0, 97, 0);                  // 0.0.0.0/1
    tree.data(uint128{1} << 31, 97, 5);   // 128.0.0.0/1
    std::uint32_t ipv4 = tree.node_at(0, 96);
    tree.link(mapped, 96, ipv4);
    tree.link(teredo, 32, ipv4);
    tree.link(six_to_four, 16, ipv4);
    // The IPv4 part reached at another place is no alias: it is read again, as IPv6.
    tree.link(make_uint128(0x3000000000000000u, 0), 4, ipv4);
    std::string bytes = file(tree.bytes(), data, metadata(tree.count(), 24, 6));
    plain::PlainReader reader(bytes);
    ASSERT_TRUE(reader.open());
    // The aliases really lead to the IPv4 records.
    EXPECT_EQ(reader.lookup(Address::ipv6(mapped | 0x80000000u)), std::optional<std::uint32_t>(5));
    EXPECT_EQ(reader.lookup(Address::ipv6(make_uint128(0x2002000100000000u, 0))), std::optional<std::uint32_t>(0));
    EXPECT_EQ(reader.lookup(Address::ipv6(make_uint128(0x20010000c0000000u, 0))), std::optional<std::uint32_t>(5));
    // The lookups above reach the shared node through the aliases, so their absence from the lines
    // shows that the walk skips them, not that the tree lacks them. The link at 3000::/4 adds one
    // bit for each half, which gives 3000::/5 and 3800::/5.
    Walked walked = walk(bytes);
    EXPECT_EQ(walked.error, "");
    EXPECT_EQ(walked.lines,
              (std::vector<std::string>{"0.0.0.0/1 0", "128.0.0.0/1 5", "3000::/5 0", "3800::/5 5"}));
    EXPECT_EQ(plain_walk(bytes).lines, walked.lines);
}

TEST(MmdbWalk, RefusesHostileTrees) {
    std::string data = map(1) + text("a") + text("x");
    // Nodes whose both records lead to the next: 2^32 paths through 32 nodes.
    std::string doubling;
    for (std::uint32_t index = 0; index < 32; ++index) {
        // The last node leads to data offset 0, as 32 is the node count. Every path is 32 bits
        // long, which an IPv4 address allows, so the depth check does not catch this tree; only
        // counting visits to nodes does.
        std::uint32_t next = index == 31 ? 32 + 16 : index + 1;
        doubling += node(24, next, next);
    }
    // Nodes each leading to the next on the left, the last to a record.
    auto chain = [](std::uint32_t count) {
        std::string tree;
        for (std::uint32_t index = 0; index < count; ++index) {
            // The right record is `count`, thus empty, and the last left record is offset 0. A
            // chain of n nodes therefore holds a single network of prefix length n.
            tree += node(24, index + 1 == count ? count + 16 : index + 1, count);
        }
        return tree;
    };
    // For one node, 0 leads back to the root, 1 is empty, 2 to 16 fall in the separator and 17 is
    // the first byte of data; 17 + 8 lies beyond the 5 bytes of this data. The 32-node chain is
    // the row that must pass: its depth is fine in an IPv6 tree.
    struct Case {
        std::string bytes;
        const char* reason;
    } cases[] = {
        {file(chain(33), data, metadata(33, 24, 4)), "the search tree is deeper than an address is long"},
        {file(chain(129), data, metadata(129, 24, 6)), "the search tree is deeper than an address is long"},
        {file(chain(32), data, metadata(32, 24, 6)), ""},
        {file(node(24, 0, 1), data, metadata(1, 24, 4)), "the search tree reaches its nodes more than twice over (a loop)"},
        {file(node(24, 1, 0), data, metadata(1, 24, 6)), "the search tree reaches its nodes more than twice over (a loop)"},
        {file(doubling, data, metadata(32, 24, 4)), "the search tree reaches its nodes more than twice over (a loop)"},
        {file(node(24, 2, 1), data, metadata(1, 24, 4)), "a search tree record points into the separator"},
        {file(node(24, 16, 1), data, metadata(1, 24, 4)), "a search tree record points into the separator"},
        {file(node(24, 17 + 8, 1), data, metadata(1, 24, 4)), "a search tree record points past the data section"},
        {file(node(24, 1, 0xffffff), data, metadata(1, 24, 4)), "a search tree record points past the data section"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(walk(c.bytes).error, c.reason) << c.reason;
        // An empty reason marks a file that must be accepted, so the plain reader is expected to
        // report no error there and "refused" in the other rows.
        EXPECT_EQ(plain_walk(c.bytes).error, *c.reason == 0 ? "" : "refused") << c.reason;
    }
}

}  // namespace
}  // namespace netsift::mmdb
