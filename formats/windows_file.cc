// A PowerShell script of Windows Firewall rules: the rules NAME-1, NAME-2, ... that an
// earlier file made are removed by their display names, then made anew, 1,000 remote
// addresses a rule at most. A list without addresses makes no rule, since a rule
// without remote addresses would match every address.
#include <string>

#include "formats/writer_text.h"
#include "formats/writers.h"

namespace netsift {

namespace {

using set_text::line_capacity;
using set_text::write_line;

constexpr std::size_t addresses_a_rule = 1000;

class WindowsWriter : public SetWriter {
public:
    WindowsWriter(OutputStream& out, const SetFile& file) : out_(out), file_(file) {}

    void begin_file() override {
        // The wildcard finds NAME-anything; the pattern keeps only NAME-N.
        write_line(out_, "Get-NetFirewallRule -DisplayName '" + file_.name +
                             "-*' -ErrorAction SilentlyContinue | Where-Object { $_.DisplayName -match '^" +
                             file_.name + "-[0-9]+$' } | Remove-NetFirewallRule");
    }
    void element(const SetElement& element) override {
        char* p = out_.reserve(line_capacity);
        if (in_rule_ == 0) {
            ++rules_;
            p = put_text(put_text(p, "New-NetFirewallRule -DisplayName '"), file_.name);
            p = write_decimal(put_text(p, "-"), rules_);
            p = put_text(p, file_.allow ? "' -Direction Inbound -Action Allow -RemoteAddress '"
                                        : "' -Direction Inbound -Action Block -RemoteAddress '");
        } else {
            p = put_text(p, ",'");
        }
        p = set_text::put_element(p, element);
        *p++ = '\'';
        out_.commit(p);
        if (++in_rule_ == addresses_a_rule) close_rule();
    }
    void end_file() override { close_rule(); }

private:
    void close_rule() {
        if (in_rule_ > 0) write_line(out_, " | Out-Null");
        in_rule_ = 0;
    }

    OutputStream& out_;
    const SetFile& file_;
    std::uint64_t rules_ = 0;
    std::size_t in_rule_ = 0;
};

}  // namespace

std::unique_ptr<SetWriter> make_windows_writer(OutputStream& out, const SetFile& file) {
    return std::make_unique<WindowsWriter>(out, file);
}

}  // namespace netsift
