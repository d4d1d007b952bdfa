// AWS WAF IP sets as JSON, one object a line for each family (NAME, NAME6), in the form
// `aws wafv2 create-ip-set --cli-input-json` and update-ip-set take.
#include <string>

#include "formats/writer_text.h"
#include "formats/writers.h"

namespace netsift {

namespace {

using set_text::line_capacity;

class AwsWafWriter : public SetWriter {
public:
    AwsWafWriter(OutputStream& out, const SetFile& file) : out_(out), file_(file) {}

    void begin_family(Family family, uint128) override {
        bool ipv4 = family == Family::ipv4;
        // Names hold letters, digits, _ and -: nothing in them needs a JSON escape.
        out_.write("{\"Name\": \"" + (ipv4 ? file_.name : file_.name6()) + "\", \"IPAddressVersion\": \"" +
                   (ipv4 ? "IPV4" : "IPV6") + "\", \"Addresses\": [");
        first_ = true;
    }
    void element(const SetElement& element) override {
        char* p = out_.reserve(line_capacity);
        p = put_text(p, first_ ? "\"" : ", \"");
        p = set_text::put_element(p, element);
        *p++ = '"';
        out_.commit(p);
        first_ = false;
    }
    void end_family(Family) override { out_.write("]}\n"); }

private:
    OutputStream& out_;
    const SetFile& file_;
    bool first_ = true;
};

}  // namespace

std::unique_ptr<SetWriter> make_aws_waf_writer(OutputStream& out, const SetFile& file) {
    return std::make_unique<AwsWafWriter>(out, file);
}

}  // namespace netsift
