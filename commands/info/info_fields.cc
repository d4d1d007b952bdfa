// The fields of info: what each holds in every view, the texts kept by prefix length,
// and one network's fields written straight into the output buffer.
#include "commands/info/info_fields.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "address/address_type.h"
#include "address/characters.h"
#include "address/host_range.h"
#include "address/text.h"
#include "io/buffer_text.h"

namespace netsift {

namespace {


enum class Kind { string, number };

// What a field's value follows from: the whole network, or only its family and prefix
// length, whose text is then written once for each length and copied after.
enum class Source { network, length };

// The text of a value kept to be copied: one copy of the whole array, then the length.
// The longest kept, a count of 2^128 or an IPv6 mask, has 39 characters.
struct KeptText {
    char text[47];
    std::uint8_t length;
};

// One network's values, worked out once for all its fields, and the kept texts of its
// family and length.
struct Values {
    Network network;
    HostRange hosts;
    const KeptText* length_texts;
};

// A field after `input`: what goes before its value in each view (JSON strings get their
// opening quote from the value's kind; the human labels are padded to one column, the
// longest and two blanks), and its value.
struct Field {
    std::string_view json_key;
    std::string_view kv_key;
    std::string_view human_label;
    Kind kind;
    Source source;
    char* (*write)(char* out, const Values& values);  // nullptr out when it has no value
};

Address with_family(const Values& values, uint128 bits) { return {values.network.address.family, bits}; }

// The fields in the order of every view.
constexpr Field fields[] = {
    {", \"version\": ", "VERSION=", "version          ", Kind::number, Source::network,
     [](char* out, const Values& v) {
         *out++ = v.network.address.family == Family::ipv4 ? '4' : '6';
         return out;
     }},
    {", \"address\": ", "ADDRESS=", "address          ", Kind::string, Source::network,
     [](char* out, const Values& v) { return write_address(out, v.network.address); }},
    {", \"prefix\": ", "PREFIX=", "prefix           ", Kind::number, Source::network,
     [](char* out, const Values& v) { return write_decimal(out, static_cast<unsigned>(v.network.prefix)); }},
    {", \"netmask\": ", "NETMASK=", "netmask          ", Kind::string, Source::length,
     [](char* out, const Values& v) {
         return write_address(out, with_family(v, prefix_mask(v.network.address.family, v.network.prefix)));
     }},
    {", \"wildcard\": ", "WILDCARD=", "wildcard         ", Kind::string, Source::length,
     [](char* out, const Values& v) {
         return write_address(out, with_family(v, host_mask(v.network.address.family, v.network.prefix)));
     }},
    {", \"network\": ", "NETWORK=", "network          ", Kind::string, Source::network,
     [](char* out, const Values& v) { return write_network(out, v.network); }},
    {", \"broadcast\": ", "BROADCAST=", "broadcast        ", Kind::string, Source::network,
     [](char* out, const Values& v) {
         return v.hosts.has_broadcast ? write_address(out, v.hosts.broadcast) : nullptr;
     }},
    {", \"first\": ", "FIRST=", "first            ", Kind::string, Source::network,
     [](char* out, const Values& v) { return write_address(out, with_family(v, v.hosts.hosts.first)); }},
    {", \"last\": ", "LAST=", "last             ", Kind::string, Source::network,
     [](char* out, const Values& v) { return write_address(out, with_family(v, v.hosts.hosts.last)); }},
    {", \"hosts\": ", "HOSTS=", "hosts            ", Kind::string, Source::length,
     [](char* out, const Values& v) { return write_count(out, v.hosts.count); }},
    {", \"addresses\": ", "ADDRESSES=", "addresses        ", Kind::string, Source::length,
     [](char* out, const Values& v) { return write_count(out, address_count(v.network)); }},
    {", \"type\": ", "TYPE=", "type             ", Kind::string, Source::network,
     [](char* out, const Values& v) { return put_text(out, address_type(v.network.address)); }},
    {", \"reverse_pointer\": ", "REVERSE_POINTER=", "reverse_pointer  ", Kind::string, Source::network,
     [](char* out, const Values& v) { return write_reverse_pointer(out, v.network.address); }},
};

constexpr std::size_t kept_field_count = [] {
    std::size_t count = 0;
    for (const Field& field : fields) count += field.source == Source::length;
    return count;
}();

// Where a field kept by length stands among the kept fields.
constexpr std::size_t kept_place(std::size_t index) {
    std::size_t place = 0;
    for (std::size_t i = 0; i < index; ++i) place += fields[i].source == Source::length;
    return place;
}

// The text of every field kept by length, for each family and length: IPv4's 33 lengths,
// then IPv6's 129.
class LengthTexts {
public:
    LengthTexts() : texts_(rows * kept_field_count) {
        for (Family family : {Family::ipv4, Family::ipv6}) {
            for (int prefix = 0; prefix <= bit_width(family); ++prefix) {
                Network network{{family, 0}, prefix};
                Values values{network, host_range(network), nullptr};
                KeptText* kept = &texts_[row(network) * kept_field_count];
                for (const Field& field : fields) {
                    if (field.source != Source::length) continue;
                    char scratch[count_text_capacity];
                    std::size_t length = static_cast<std::size_t>(field.write(scratch, values) - scratch);
                    std::memcpy(kept->text, scratch, length);
                    kept->length = static_cast<std::uint8_t>(length);
                    ++kept;
                }
            }
        }
    }

    const KeptText* of(Network network) const { return &texts_[row(network) * kept_field_count]; }

private:
    static constexpr std::size_t rows = 33 + 129;
    static std::size_t row(Network network) {
        return static_cast<std::size_t>(network.prefix) + (network.address.family == Family::ipv4 ? 0 : 33);
    }
    std::vector<KeptText> texts_;
};

const LengthTexts& length_texts() {
    static const LengthTexts texts;
    return texts;
}

// One field after its key in the view. A field without a value reads null in JSON, none
// for people and stays empty in KEY=value lines. The field and the view are known when
// this is compiled, so each key is copied as a constant.
template <InfoView view, std::size_t index>
char* write_field(char* out, const Values& values, std::string_view line_end) {
    constexpr const Field& field = fields[index];
    out = put_text(out, view == InfoView::json ? field.json_key
                        : view == InfoView::kv ? field.kv_key
                                           : field.human_label);
    char* value_start = out;
    constexpr bool quoted = view == InfoView::json && field.kind == Kind::string;
    if (quoted) *out++ = '"';
    char* value_end;
    if constexpr (field.source == Source::length) {
        const KeptText& kept = values.length_texts[kept_place(index)];
        std::memcpy(out, kept.text, sizeof kept.text);
        value_end = out + kept.length;
    } else {
        value_end = field.write(out, values);
    }
    if (value_end == nullptr) {
        out = value_start;
        if (view == InfoView::json) out = put_text(out, "null");
        if (view == InfoView::human) out = put_text(out, human_no_value);
    } else {
        out = value_end;
        if (quoted) *out++ = '"';
    }
    if (view != InfoView::json) out = put_text(out, line_end);
    return out;
}

template <InfoView view, std::size_t... index>
char* write_fields_in(char* out, const Values& values, std::string_view line_end,
                      std::index_sequence<index...>) {
    ((out = write_field<view, index>(out, values, line_end)), ...);
    return out;
}

}  // namespace

char* write_info_fields(char* out, Network network, InfoView view, std::string_view line_end) {
    Values values{network, host_range(network), length_texts().of(network)};
    constexpr auto every_field = std::make_index_sequence<std::size(fields)>();
    switch (view) {
    case InfoView::json:
        return write_fields_in<InfoView::json>(out, values, line_end, every_field);
    case InfoView::kv:
        return write_fields_in<InfoView::kv>(out, values, line_end, every_field);
    case InfoView::human:
        return write_fields_in<InfoView::human>(out, values, line_end, every_field);
    }
    return out;
}

}  // namespace netsift
