// A run that writes a line longer than the screen's 80 columns, then ends normally.
#include "classic/frame/output.h"
#include "classic/frame/run.h"
#include "classic/frame/stop.h"

namespace {

void write_long_line() {
    netsift::write_text("\n0123456789abcdefghij0123456789abcdefghij0123456789abcdefghij0123456789abcdefghijKLMNOPQRST");
    netsift::stop_run(0, netsift::UserStop::no);
}

}  // namespace

int main(int argc, char** argv) {
    netsift::run_process(netsift::native_platform(), argc, argv, write_long_line);
}
