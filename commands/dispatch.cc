// The commands' table, the help texts and the run of one command line.
#include "commands/dispatch.h"

#include <array>
#include <new>
#include <vector>

#include "io/output_stream.h"

namespace netsift {

namespace {

// Template of the program's help, which write_program_help prints in two halves around the mark
// "@commands". The rows put at the mark each end their own line, so the line feed right after it
// becomes the blank line below the table. The command list is not repeated by hand here, but the
// exit codes are, and must be changed along with the commands.
constexpr std::string_view program_help =
    "usage: netsift ADDRESS /NN\n"
    "       netsift ADDRESS MASK\n"
    "       netsift COMMAND [OPTION...] [ARGUMENT...]\n"
    "\n"
    "The first two forms print the classic report of an IPv4 address: its class, the\n"
    "mask, the network, the first and last host, the broadcast address and the number\n"
    "of hosts. /NN is a prefix length from /00 to /30, MASK a dotted subnet mask.\n"
    "\n"
    "Commands:\n"
    "@commands"
    "\n"
    "  -h, --help   show this help\n"
    "  --version    show the version\n"
    "Run 'netsift COMMAND --help' for the options of a command.\n"
    "\n"
    "Exit codes of the commands: 0 answered, 1 input could not be read or output\n"
    "written, 2 bad input or usage. sift follows grep: 0 a line selected, 1 none,\n"
    "2 trouble. The classic forms: 0 a report, 1 a fatal error or output that could\n"
    "not be written, 2 a message, 255 a machine-level fault.\n"
    "tally exits as sift does: 0 something counted, 1 nothing, 2 trouble.\n";

// NETSIFT_VERSION has to be a macro that expands to a string literal: the compiler pastes the
// three literals into one, so nothing is put together at run time.
constexpr std::string_view version_text = "netsift " NETSIFT_VERSION "\n";

// The lengths of the CIDRs of every command that writes CIDRs, and the firewall files of
// the set commands, in the details of each.
constexpr std::string_view shaping_details =
    "  --min-prefix N, --min-prefix6 N\n"
    "             no CIDR shorter than /N, for IPv4 and for IPv6: shorter ones are cut\n"
    "  --prefixes N[,N...], --prefixes6 N[,N...]\n"
    "             CIDRs of these lengths only, and of /32 or /128\n"
    "  --reduce PERCENT\n"
    "             fewer distinct lengths for at most PERCENT more CIDRs\n";
// Shared by the commands that write a whole set: merge, common, except and range. diff has
// change_file_details in its place, because its files change a set that is already loaded. An edit
// here shows up in the help of all four commands.
constexpr std::string_view firewall_details =
    "  --format plain | ipset | nft | iptables | ip6tables | nginx | apache | pf | bird\n"
    "             | frr | cisco | cisco-acl | juniper | mikrotik | windows | aws-waf\n"
    "  --set NAME, --set FAMILY/TABLE/NAME (nft)\n"
    "             a file the target loads, replacing what it held: the set, list,\n"
    "             chain or rules NAME (and NAME6 where the IPv6 part needs its own)\n"
    "  --template TEXT\n"
    "             one line an element: %c %a %p %m %w %f %l %L %n, and %% for a %\n"
    "  --routes   the entries are routes: kept as given, each once, not joined\n"
    "  --aggregate\n"
    "             routes in fewer lines whose ge/le permit exactly the same routes\n"
    "  --allow, --deny\n"
    "             allow the addresses (nginx, apache, windows, cisco-acl), deny\n"
    "             the routes (frr, cisco)\n"
    "  --target TARGET\n"
    "             iptables, ip6tables: the rules' target (DROP unless given)\n"
    "  --timeout SECONDS, --comments, --counters\n"
    "             elements that expire, carry their entry's label, count hits\n"
    "             (ipset, nft; --timeout and --comments mikrotik; --comments\n"
    "             iptables, ip6tables, nginx, apache, pf and bird)\n"
    "  --allow-empty\n"
    "             write the file of an empty answer too, which empties the target\n";
// Used by diff alone. Its formats are a subset of those in firewall_details, and the target,
// timeout, comment and counter options refer the reader to merge's help, so a change to merge's
// wording has to keep that reference true.
constexpr std::string_view change_file_details =
    "  --format plain | ipset | nft | iptables | ip6tables | mikrotik\n"
    "  --set NAME, --set FAMILY/TABLE/NAME (nft)\n"
    "             a file that turns what merge --format wrote of OLD into NEW's:\n"
    "             the elements that changed deleted and added, the rest left\n"
    "  --target TARGET, --timeout SECONDS, --comments, --counters\n"
    "             as merge's, for the elements added\n"
    "  --max-change PERCENT\n"
    "             refuse changes that take away more than PERCENT of the addresses\n"
    "             OLD holds of a family, writing nothing (exit code 2)\n"
    "  --allow-empty\n"
    "             write the changes to an empty NEW too\n";

// One text of the parts given, made at compile time: help texts that share lines.
template <const std::string_view&... parts>
struct Joined {
    // Runs at compile time, so the finished help text is static data and costs no allocation. The
    // parts are template arguments by reference, which need objects with static storage and not
    // bare literals; this is why every fragment, however short, is a named constant.
    static constexpr auto text = [] {
        // The size is the sum of the parts' lengths: parts "abc" and "de" give 5 characters. There
        // is no room for a closing zero. The fold has no starting value, so Joined needs at least
        // one part to compile.
        std::array<char, (parts.size() + ...)> joined{};
        // Runs on across the parts and is not set back for each: after "abc" it stands at 3, which
        // is where "de" begins. It ends equal to the array's size.
        std::size_t next = 0;
        for (std::string_view part : {parts...}) {
            for (char c : part) joined[next++] = c;
        }
        return joined;
    }();
    // The length is given explicitly because the array has no closing zero. The view points into
    // the static `text` above and so stays valid for the whole run, which lets the command table
    // keep plain views of it.
    static constexpr std::string_view view{text.data(), text.size()};
};

// Input for the list commands: one entry a line, each an address, a network, a range or
// a P2P line. merge and overlaps read standard input when no FILE is named.
constexpr std::string_view merge_files = "One entry a line in each FILE (- or none: standard input)";
// Ends without a line feed, as merge_files does, because list_forms carries the sentence on. It
// differs in not offering standard input when no FILE is named: common, except, diff and compare
// ask for their files by name.
constexpr std::string_view set_files = "One entry a line in each FILE (-: standard input)";
// Starts in mid-sentence with a colon, so it must directly follow merge_files or set_files in a
// Joined list. It closes with a blank line, so that an options block can come next.
constexpr std::string_view list_forms =
    ": an address, a network\n"
    "ADDRESS/PREFIX or ADDRESS/MASK, a range FIRST-LAST or A/P-B/Q, or a P2P line\n"
    "NAME:FIRST-LAST. Blank lines and anything from # or ; to the line end are\n"
    "ignored.\n"
    "\n";
// For the commands whose answer is one set: merge, common and except. diff, compare and overlaps
// bring their own views, since the same option names print something else there.
constexpr std::string_view list_views =
    "  --ranges   one FIRST-LAST line per range instead of CIDRs\n"
    "  --count    the number of addresses held: ipv4 N and ipv6 N\n"
    "  --json     JSON Lines, one object a line\n"
    "  -j, --jobs N   read on N threads (default: every usable processor)\n";
// The options of every list reader that takes tables.
constexpr std::string_view layout_details =
    "  --field N  a table: the entry in field N (CSV quoting as RFC 4180); N,M: a\n"
    "             range from the address in field N to the one in field M\n"
    "  --delimiter C\n"
    "             fields apart by C (, or tab; by default runs of blanks)\n"
    "  --label-field M\n"
    "             the label of each entry in field M\n"
    "  --mmdb-label PATH\n"
    "             a MaxMind DB FILE's label: the value at PATH in each network's\n"
    "             record (country.iso_code; by default the record as JSON)\n"
    "  --numeric 4|6\n"
    "             a field of decimal digits is an address of that family\n"
    "  --layout rir\n"
    "             RIR delegated statistics, each entry labelled by its country\n"
    "  --find     the networks, ranges and addresses found in any text\n"
    "  --only-label L, --skip-label L\n"
    "             keep only the entries labelled L, or drop them (may repeat)\n";
// merge alone writes a MaxMind DB file, from the labels of its entries.
constexpr std::string_view mmdb_details =
    "  --format mmdb\n"
    "             a MaxMind DB file: each address with the label of its narrowest\n"
    "             entry (as sift --which names it) in a record {\"label\": LABEL}\n"
    "  -o, --output FILE\n"
    "             the MaxMind DB file (by default standard output, never a terminal)\n"
    "  --mmdb-key NAME, --mmdb-type TEXT\n"
    "             the records' key instead of label; the file's database_type\n"
    "             (default netsift)\n";
// Fits the commands for which exit code 1 is free to mean an unreadable file. diff and overlaps
// use 1 for an answer, so they end with diff_exit and overlaps_exit instead.
constexpr std::string_view list_problems =
    "A bad line is told as FILE:LINE and skipped (exit code 2); an unreadable FILE\n"
    "gives no answer (exit code 1).\n";
// Kept out of list_views because common and except share that block, and their usage has no
// --by-label.
constexpr std::string_view merge_views =
    "  --by-label\n"
    "             each label's entries merged on their own: CIDR LABEL lines, in\n"
    "             label order; with --format ipset or nft a set NAME_LABEL each\n";
// The order of the parts is the order on the screen: what a FILE holds, what is printed, how
// tables are read, how CIDRs are shaped, which files are written, and last the exit codes.
constexpr std::string_view merge_details =
    Joined<merge_files, list_forms, list_views, merge_views, layout_details, shaping_details, firewall_details,
           mmdb_details, list_problems>::view;
// One text for both common and except, which take the same options. It is merge's less merge_views
// and mmdb_details, so an option meant for one of the two commands cannot be described here
// without showing in the other's help.
constexpr std::string_view set_details =
    Joined<set_files, list_forms, list_views, layout_details, shaping_details, firewall_details, list_problems>::view;
constexpr std::string_view diff_views =
    "  --ranges   + FIRST-LAST and - FIRST-LAST lines instead of CIDRs\n"
    "  --count    ipv4 added N, ipv4 removed N, ipv6 added N, ipv6 removed N\n"
    "  --json     JSON Lines, one object a line, the change first\n"
    "  -q, --quiet\n"
    "             no output, only the exit code\n"
    "  -j, --jobs N   read on N threads (default: every usable processor)\n";
// Qualifies shaping_details and so stands right after it in diff_details. Its blank line sets the
// change file options apart from the paragraph.
constexpr std::string_view diff_shaping =
    "The added and the removed CIDRs are shaped apart, each as merge shapes a list.\n"
    "\n";
// Says the same as the code 2 in diff's row of the table: since 1 reports a difference, trouble
// has to be told by another number. Text and row must be changed together.
constexpr std::string_view diff_exit =
    "Exit codes as diff's: 0 the same addresses (with --format: nothing to change),\n"
    "1 a difference, 2 trouble (a bad line, an unreadable FILE or a refusal included).\n";
constexpr std::string_view diff_details = Joined<set_files, list_forms, diff_views, layout_details, shaping_details,
                                                 diff_shaping, change_file_details, diff_exit>::view;
constexpr std::string_view compare_views =
    "  --each     each list alone instead of each pair\n"
    "  --csv      CSV with the header name1,name2,addresses1,addresses2,common,union\n"
    "  --json     JSON Lines, the counts as decimal strings\n"
    "  -j, --jobs N   read on N threads (default: every usable processor)\n";
// No shaping or firewall parts: compare prints counts and not CIDRs, so lengths and file formats
// have nothing to act on.
constexpr std::string_view compare_details =
    Joined<set_files, list_forms, compare_views, layout_details, list_problems>::view;
constexpr std::string_view overlaps_views =
    "Each pair as FILE:LINE, ENTRY, FILE:LINE, ENTRY and the shared FIRST-LAST, apart\n"
    "by tabs, the earlier entry first.\n"
    "\n"
    "  --json     JSON Lines: first, second and shared\n";
constexpr std::string_view overlaps_exit = "Exit codes as diff's: 0 no overlap, 1 some, 2 trouble.\n";
// Built on merge_files and not set_files, because overlaps also reads standard input when no FILE
// is named; its usage line shows FILE as optional.
constexpr std::string_view overlaps_details =
    Joined<merge_files, list_forms, overlaps_views, layout_details, overlaps_exit>::view;
constexpr std::string_view range_views =
    "  --ranges   one FIRST-LAST line instead of CIDRs\n"
    "  --count    the number of addresses, one line per family\n"
    "  --json     JSON Lines, one object a line\n";
// Has neither list_forms nor layout_details: range takes its addresses from the command line and
// reads no list. Its own range_views leave out the --jobs option for the same reason.
constexpr std::string_view range_details = Joined<range_views, shaping_details, firewall_details>::view;

// Each row fills Command in the order of its fields. The order of the rows is the order shown by
// `netsift --help`. A row that leaves out the last value gets failure_exit_code 1; diff, overlaps,
// sift and tally set 2, because there 1 is already an answer, such as "no line selected". A new
// command needs a row here to be found, run and listed.
constexpr Command command_table[] = {
    {"info", "IPv4 and IPv6 networks in detail, for people and scripts",
     "usage: netsift info [--json | --kv] [--in LIST]... [INPUT...]\n",
     "Every field of each INPUT: ADDRESS, ADDRESS/PREFIX, ADDRESS/MASK, or ADDRESS MASK\n"
     "and ADDRESS /PREFIX in one argument or on one line. With no INPUT, or with -, one\n"
     "input a line from standard input; blank lines and # comments are skipped.\n"
     "Each argument is one INPUT, except that a /PREFIX argument joins the address\n"
     "before it, and a MASK argument joins an IPv4 ADDRESS when the two are the only\n"
     "ones. Scripts should pass lists on standard input.\n"
     "\n"
     "  --json         JSON Lines, one object a record\n"
     "  --kv           KEY=value lines a POSIX shell can eval\n"
     "  --in LIST      two more fields: entry, the narrowest entry of the lists that\n"
     "                 holds the address, and its label (may repeat)\n"
     "  --field N, --delimiter C, --label-field M, --mmdb-label PATH, --numeric 4|6,\n"
     "  --layout rir, --find, --only-label L, --skip-label L\n"
     "                 the lists as merge reads them\n"
     "  -j, --jobs N   standard input on N threads (default: every usable processor)\n",
     run_info},
    {"merge", "the union of lists as the shortest sorted list of CIDRs",
     "usage: netsift merge [--ranges | --count] [--json] [FILE...]\n"
     "       netsift merge --format mmdb [-o FILE] [FILE...]\n",
     merge_details, run_merge},
    {"range", "the CIDRs that cover a range exactly",
     "usage: netsift range [--ranges | --count] [--json] FIRST LAST\n"
     "       netsift range [--ranges | --count] [--json] FIRST-LAST\n"
     "       netsift range [--ranges | --count] [--json] CIDR\n",
     range_details, run_range},
    {"common", "what every list holds",
     "usage: netsift common [--ranges | --count] [--json] FILE FILE...\n", set_details, run_common},
    {"except", "the first list less the others",
     "usage: netsift except [--ranges | --count] [--json] FILE FILE...\n", set_details, run_except},
    {"diff", "what changed between two lists: + added, - removed",
     "usage: netsift diff [--ranges | --count] [--json] [--quiet] OLD NEW\n",
     // As cmp and diff: 1 tells a difference, so trouble of any kind is 2.
     diff_details, run_diff, 2},
    {"compare", "how many addresses lists hold, share and hold together",
     "usage: netsift compare [--each] [--csv | --json] FILE...\n",
     compare_details, run_compare},
    {"overlaps", "the entries that overlap another entry, each pair once",
     "usage: netsift overlaps [--json] [FILE...]\n",
     // As diff's: 1 tells an overlap, so trouble of any kind is 2.
     overlaps_details, run_overlaps, 2},
    {"sift", "the lines of text that hold an address inside the networks",
     "usage: netsift sift [-v] [-c] [-o] [--which] [-f FILE]... [NETWORKS] [FILE...]\n",
     "NETWORKS: entries separated by commas, each an address, a network or a range.\n"
     "\n"
     "  -v                the lines that hold no such address\n"
     "  -c                only the number of selected lines\n"
     "  -o                only the matching addresses, one a line\n"
     "  --which           each line after the narrowest entry that holds its address\n"
     "  -f, --file FILE   more entries, one a line; may repeat\n"
     "  -j, --jobs N      work on N threads (default: every usable processor)\n"
     "  --field N         the -f files as tables (as merge reads them), the entry in N\n"
     "  --delimiter C     fields apart by C (, or tab; by default runs of blanks)\n"
     "  --label-field M   the label --which shows in field M\n"
     "  --mmdb-label PATH\n"
     "                    of a MaxMind DB -f file, the value at PATH in each record\n"
     "  --numeric 4|6, --layout rir, --find, --only-label L, --skip-label L\n"
     "                    the -f files' other forms and labels, as merge reads them\n"
     "  --src, --dst      of a capture's packets, the source or the destination alone\n"
     "A capture (pcap or pcapng) gives its packets, written as a capture of its kind.\n"
     "Exit codes as grep's: 0 a line selected, 1 none, 2 trouble.\n",
     run_sift, 2},
    {"split", "a network cut into subnets, by length or by host counts",
     "usage: netsift split [--json] NETWORK /PREFIX\n"
     "       netsift split [--json] NETWORK --hosts N[,N...]\n",
     "NETWORK: ADDRESS/PREFIX, ADDRESS/MASK, or ADDRESS and /PREFIX or MASK as two\n"
     "arguments (a MASK only when nothing else but the /PREFIX to split by follows).\n"
     "\n"
     "  --hosts N[,N...]  the smallest subnet for each host count, placed largest first\n"
     "  --json            JSON Lines, one object a subnet\n",
     run_split},
    {"hosts", "every host of a network, one a line",
     "usage: netsift hosts [--all] NETWORK\n",
     "NETWORK: ADDRESS/PREFIX, ADDRESS/MASK, or ADDRESS and /PREFIX or MASK as two\n"
     "arguments.\n"
     "\n"
     "  --all   every address of the network, not only its hosts\n", run_hosts},
    {"tally", "the addresses found in text or captures, counted by network",
     "usage: netsift tally [OPTION...] [FILE...]\n",
     "Counts the addresses found in each FILE (- or none: standard input) as sift\n"
     "finds them: COUNT ADDRESS lines, largest count first.\n"
     "\n"
     "  --by4 /P, --by6 /P  count per network of that length (defaults /32, /128)\n"
     "  --distinct          also the distinct addresses: COUNT DISTINCT NETWORK\n"
     "  --hhh PERCENT       the heavy hitters at every prefix length:\n"
     "                      DISCOUNTED TOTAL NETWORK\n"
     "  -f, --in LIST       count per narrowest entry of the lists: COUNT ENTRY LABEL\n"
     "  --by-label          with --in, count per label: COUNT LABEL\n"
     "  --field N           the lists as tables (as merge reads them), the entry in N\n"
     "  --delimiter C       fields apart by C (, or tab; by default runs of blanks)\n"
     "  --label-field M     the label in field M\n"
     "  --mmdb-label PATH   of a MaxMind DB list, the value at PATH in each record\n"
     "  --numeric 4|6, --layout rir, --find, --only-label L, --skip-label L\n"
     "                      the lists' other forms and labels, as merge reads them\n"
     "  --top N             only the first N lines\n"
     "  --min COUNT         only the lines counted at least COUNT times\n"
     "  --lines             count lines, not occurrences\n"
     "  --counts            add up COUNT NETWORK lines (tally's output), not text\n"
     "  --weight-field N    each line counts the number in its field N\n"
     "  --json              JSON Lines, one object a line\n"
     "  -j, --jobs N        read on N threads (default: every usable processor)\n"
     "A capture (pcap or pcapng) gives each packet's source and destination:\n"
     "  --src, --dst        the source or the destination alone\n"
     "  --pairs             count conversations: COUNT SOURCE DESTINATION\n"
     "  --packets, --bytes  each packet counts one (the default), or its bytes\n"
     "Exit codes as sift's: 0 something counted, 1 nothing, 2 trouble.\n",
     run_tally, 2},
    {"mask", "text with its addresses truncated or replaced by pseudonyms",
     "usage: netsift mask [OPTION...] [FILE...]\n",
     "Writes each FILE (- or none: standard input) byte for byte, but each address in it\n"
     "(as sift finds them) replaced: by default cut to its /24 or /48 network. An IPv4\n"
     "address in IPv6 form (::ffff:192.0.2.1) is replaced as the IPv4 address.\n"
     "\n"
     "  --keep4 /P, --keep6 /P  keep the first P bits (default /24 and /48; with a key,\n"
     "                          the whole pseudonym)\n"
     "  --key-file FILE         prefix-preserving pseudonyms (Crypto-PAn) under the key\n"
     "                          in FILE: 32 bytes, or 64 hex digits and a line feed\n"
     "  --preserve NETWORKS     leave the addresses inside these as they are\n"
     "  -f, --preserve-file LIST\n"
     "                          the same from a list, one entry a line\n"
     "  --only NETWORKS         replace only the addresses inside these\n"
     "  --map FILE              also a new FILE of ORIGINAL REPLACEMENT lines, one for\n"
     "                          each distinct address replaced\n"
     "  --field N               the -f lists as tables (as merge reads them)\n"
     "  --delimiter C           fields apart by C (, or tab; by default runs of blanks)\n"
     "  -j, --jobs N            work on N threads (default: every usable processor)\n",
     run_mask},
    {"map", "a picture of where addresses lie, on a Hilbert curve of a network",
     "usage: netsift map [OPTION...] [FILE...] -o OUT.png\n",
     "Counts the addresses found in the text of each FILE (- or none: standard input), as\n"
     "sift finds them, one pixel a block of the network, shaded by count.\n"
     "\n"
     "  -o, --output OUT.png  the picture (- for standard output)\n"
     "  --lists               the FILEs are lists of entries, as merge reads them\n"
     "  --net NETWORK         what the map shows (default 0.0.0.0/0)\n"
     "  --size N              pixels a side: a power of two from 16 to 4096 (default 1024)\n"
     "  --max COUNT           the count of the brightest colour (default: the largest)\n"
     "  --grid /P | none      the outlines of every /P block (default: 256 blocks)\n"
     "  --outline LIST        the outlines of a list's entries, with their labels\n"
     "  --field N             lists as tables, the entry in field N (as merge reads them)\n"
     "  --delimiter C         their fields apart by C (, or tab; default: runs of blanks)\n"
     "  --label-field M       the label of each outlined entry in field M\n"
     "  --mmdb-label PATH     of a MaxMind DB list, the value at PATH in each record\n"
     "  --numeric 4|6, --layout rir, --find, --only-label L, --skip-label L\n"
     "                        the lists' other forms and labels, as merge reads them\n"
     "  --diff OLD            OLD the old side: pixels only new, only old, in both\n"
     "  --src, --dst          of a capture's packets, the source or the destination alone\n"
     "  --packets, --bytes    each packet counts one (the default), or its bytes\n"
     "Exit codes: 0 a picture written, 1 an input could not be read or the picture\n"
     "not written, 2 bad options or a bad line.\n",
     run_map},
};

// Prints the template up to the mark, then a row for each command, then the rest. The rows come
// from the same table that find_command searches, so a command that can be run is also listed.
void write_program_help(OutputStream& out) {
    std::string_view text = program_help;
    // The mark must be present in program_help. Without it find gives npos, the first substr would
    // print the whole text, and the position after the loop would wrap round to 8 and print nearly
    // all of it again.
    std::size_t mark = text.find("@commands");
    out.write_text(text.substr(0, mark));
    for (const Command& command : command_table) {
        out.write("  ");
        out.write(command.word);
        // Pads the word to ten columns: "merge" has 5 letters and gets 5 blanks, "overlaps" has 8
        // and gets 2. A word of ten letters would touch its summary, and a longer one makes substr
        // throw std::out_of_range, so keep command words to nine letters or fewer.
        out.write(std::string_view("          ").substr(command.word.size()));
        out.write(command.summary);
        out.end_line();
    }
    // Skips the nine characters of the mark itself, so that it does not show in the help.
    out.write_text(text.substr(mark + std::string_view("@commands").size()));
}

// Puts the page together from the table's row: usage lines, the summary as a sentence, a blank
// line, the details. The usage must end with its own line feed, or the summary would run on in the
// same line.
void write_command_help(OutputStream& out, const Command& command) {
    out.write_text(command.usage);
    // The summary as a sentence of its own.
    char first = command.summary[0];
    // Raises ASCII letters only, whatever the locale: "the union of lists" starts with "The",
    // while "IPv4 and IPv6 networks" stays as it is. Reading summary[0] requires that no summary
    // in the table is empty.
    out.put(first >= 'a' && first <= 'z' ? static_cast<char>(first - 'a' + 'A') : first);
    out.write(command.summary.substr(1));
    // The full stop is added here, so summaries in the table are written without one; the program
    // help shows them bare.
    out.write(".");
    out.end_line();
    // The first end_line closes the sentence, this second one leaves the blank line before the
    // details.
    out.end_line();
    out.write_text(command.details);
}

// `netsift WORD --help` or `-h` anywhere among the options, before a "--".
bool asks_for_help(Arguments arguments) {
    for (std::string_view argument : arguments) {
        // Whichever comes first decides: `sift -h -- x` shows the help, while in `sift -- -h` the
        // "-h" is left to the command as an ordinary argument.
        if (argument == "--") return false;
        if (argument == "--help" || argument == "-h") return true;
    }
    return false;
}

}  // namespace

// The span looks into the static table, so it stays valid for the whole run and the caller has
// nothing to free.
std::span<const Command> commands() { return command_table; }

// Returns a pointer into the static table, or null for an unknown word. The match is exact:
// neither "Merge" nor the shortened "mer" finds merge. The first match wins, so a word must not
// stand in two rows.
const Command* find_command(std::string_view word) {
    for (const Command& command : command_table) {
        if (command.word == word) return &command;
    }
    return nullptr;
}

bool is_command_word(std::string_view word) {
    // These three options have no row in the table, so find_command gives null for them.
    // run_with_streams takes that null as a request for the version or the program help, and an
    // option added here needs its own branch there.
    return word == "-h" || word == "--help" || word == "--version" || find_command(word) != nullptr;
}

namespace {

// Makes the streams and the context, then answers one of three requests: version or program help
// when `command` is null, the command's help, or its run. Each path returns through
// context.finish, which gets the code reached so far and gives the one to exit with.
int run_with_streams(int argc, char** argv, Files& files, const Command* command) {
    // Both streams are declared before the context that is given them. Locals are destroyed in
    // reverse order, so the streams outlive it.
    OutputStream out(files, StreamTarget::standard_output, files.standard_output_is_terminal());
    OutputStream err(files, StreamTarget::standard_error, true);
    std::string_view word = argc > 1 ? argv[1] : "";
    // Drops the program's name and the command word: from `netsift merge a.txt` only "a.txt" is
    // left. With argc below 2 both ends are argv + argc, which gives an empty list and does not
    // step past the end of argv. The views point at argv's own strings, so no text is copied.
    std::vector<std::string_view> arguments(argv + (argc > 1 ? 2 : argc), argv + argc);

    CommandContext context(files, out, err, command != nullptr ? command->word : "netsift",
                           command != nullptr ? command->usage : program_help);
    // A reader that stops early (`| head`) ends every command quietly, with the exit code
    // it has reached, whether the signal of a closed pipe was ignored before or not.
    context.end_quietly_when_reader_gone();
    if (command == nullptr) {
        // Anything but --version falls to the program help, so -h and --help need no test of their
        // own.
        if (word == "--version") {
            out.write_text(version_text);
        } else {
            write_program_help(out);
        }
        return context.finish(0);
    }
    // Set before the help check, so that `diff --help` and a real run of diff are under the same
    // code, 2, when standard output fails. The version and the program help have returned by now,
    // as they have no row to take a code from.
    context.set_output_failure_exit_code(command->failure_exit_code);
    // Comes before the run, so help is given even when the other arguments are wrong or missing:
    // `diff --help` does not need OLD and NEW.
    if (asks_for_help(arguments)) {
        write_command_help(out, *command);
        return context.finish(0);
    }
    int exit_code;
    try {
        // The try covers the run alone. A std::bad_alloc thrown while the streams are made, the
        // help is written or the context finishes goes up to run_command_line.
        exit_code = command->run(context, arguments);
    } catch (const std::bad_alloc&) {
        context.report(command->word, "out of memory");
        // The row's code and not a fixed 1: for sift, 1 would tell a script that no line was
        // selected. Control then still reaches context.finish below, as after a normal run.
        exit_code = command->failure_exit_code;
    }
    return context.finish(exit_code);
}

}  // namespace

// Looks the word up before anything is allocated, so that the handler below still knows the
// command's name and its exit code when memory runs out.
int run_command_line(int argc, char** argv, Files& files) {
    const Command* command = argc > 1 ? find_command(argv[1]) : nullptr;
    try {
        return run_with_streams(argc, argv, files, command);
    } catch (const std::bad_alloc&) {
        // Not even the streams could be made: the message goes out unbuffered.
        try {
            // Written piece by piece, because joining the message into one string could need the
            // very memory that is missing. For merge the pieces read "netsift: merge: out of
            // memory".
            files.write_standard_error("netsift: ");
            files.write_standard_error(command != nullptr ? command->word : std::string_view(argc > 1 ? argv[1] : "netsift"));
            files.write_standard_error(": out of memory");
            files.write_standard_error(files.line_end());
        } catch (const std::bad_alloc&) {
        }
        // Reached even when the message itself ran out of memory, since the inner handler swallows
        // that: the exit code still tells of the failure, 2 for diff and 1 where no command was
        // found.
        return command != nullptr ? command->failure_exit_code : 1;
    }
}

}  // namespace netsift
