// Every target's writer on a small list of both families, whole and as changes, against
// the file its documentation shows; the targets with a parser of their own on Debian are
// also loaded by it in tests/formats/formats_test.py.
#include "formats/set_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "address/reader.h"
#include "tests/support/memory_files.h"

namespace netsift {
namespace {

using testing::MemoryFiles;

// "CIDR", "FIRST-LAST", "CIDR{A,B}" (a route filter's lengths), each with " # LABEL" after.
SetElement element_of(const std::string& text) {
    SetElement element;
    std::string entry = text;
    std::size_t hash = text.find(" # ");
    if (hash != std::string::npos) {
        // The label is cut off first, so that a brace, comma or slash inside it is not taken for
        // part of the address.
        entry = text.substr(0, hash);
        // The view is into the caller's text and not into `entry`, which dies with this call. The
        // text must therefore outlive the element. The 3 skips the separator " # ".
        element.label = std::string_view(text).substr(hash + 3);
    }
    std::size_t brace = entry.find('{');
    // -1 stands for lengths not given, as 0 is a prefix length that could be asked for.
    int shortest = -1, longest = -1;
    if (brace != std::string::npos) {
        // stoi stops at the first character that is no digit: from "{24,28}" it reads 24 up to the
        // comma, and the next line reads 28 up to the brace. Both numbers have to be read before
        // the entry is cut at the brace.
        shortest = std::stoi(entry.substr(brace + 1));
        longest = std::stoi(entry.substr(entry.find(',') + 1));
        entry = entry.substr(0, brace);
    }
    AddressRange range;
    ReadProblem problem;
    EXPECT_TRUE(read_entry(entry, range, problem)) << entry;
    element.first = {range.family, range.first};
    element.last = {range.family, range.last};
    if (entry.find('/') != std::string::npos) {
        Network network;
        read_network(entry, network, problem);
        element.prefix = network.prefix;
        element.shortest = shortest < 0 ? network.prefix : shortest;
        element.longest = longest < 0 ? network.prefix : longest;
    }
    return element;
}

// The elements of each family in order, kept alive with the texts their labels view.
struct Elements {
    // Must not change while elements made from it are in use. Adding a text may move the strings,
    // and the labels would then view freed memory.
    std::vector<std::string> texts;

    std::vector<SetElement> of(Family family) const {
        std::vector<SetElement> elements;
        // Taken by reference on purpose: a copy would end with each round and leave the label
        // viewing nothing.
        for (const std::string& text : texts) {
            SetElement element = element_of(text);
            if (element.first.family == family) elements.push_back(element);
        }
        return elements;
    }
};

// What the writer of the file writes when `write` drives it, family by family of those
// its target takes.
template <class Write>
std::string written(const SetFile& file, Write write) {
    // Declared outside the block below, so that the collected output is still there once the
    // writer and the stream are gone. The writer is declared after the stream and so is destroyed
    // before it.
    MemoryFiles files;
    {
        OutputStream out(files, StreamTarget::standard_output, false);
        std::unique_ptr<SetWriter> writer = make_set_writer(out, file);
        const TargetTraits& traits = traits_of(file.target);
        // IPv4 always comes before IPv6, and a family the target does not take is left out
        // altogether. That is why ip6tables writes only 2001:db8::/32 from a list of both.
        std::vector<Family> families;
        if (traits.ipv4) families.push_back(Family::ipv4);
        if (traits.ipv6) families.push_back(Family::ipv6);
        write(*writer, families);
        out.flush();
    }
    return files.standard_output;
}

// Drives the calls for a complete file in the order the writer expects: the file opened, each
// family opened, filled and closed, the file closed. A family with no elements is still opened and
// closed, since many targets must then clear or define an empty list. Elements given as a
// temporary live until the call returns, so their labels stay valid.
std::string whole_file(const SetFile& file, const Elements& elements) {
    return written(file, [&](SetWriter& writer, const std::vector<Family>& families) {
        writer.begin_file();
        for (Family family : families) {
            std::vector<SetElement> list = elements.of(family);
            // The count is passed ahead of the first element, so a writer can use it in what it
            // puts before the elements.
            writer.begin_family(family, list.size());
            for (const SetElement& element : list) writer.element(element);
            writer.end_family(family);
        }
        writer.end_file();
    });
}

// Drives the calls for a file of changes. Unlike a whole file, it opens nothing for a family that
// has no changes.
std::string delta_file(const SetFile& file, const Elements& removed, const Elements& added) {
    return written(file, [&](SetWriter& writer, const std::vector<Family>& families) {
        writer.begin_delta();
        for (Family family : families) {
            // The writer decides the order within a family: ipset adds first, nft removes first.
            // Both groups of IPv4 are finished before IPv6 begins.
            for (Change change : writer.adds_first() ? std::vector{Change::added, Change::removed}
                                                     : std::vector{Change::removed, Change::added}) {
                std::vector<SetElement> list = (change == Change::added ? added : removed).of(family);
                // A group without elements is skipped before it is opened, so no empty block is
                // written. In the test of changes nothing is added for IPv6, and nft's bl6 gets a
                // delete and no add.
                if (list.empty()) continue;
                writer.begin_changes(family, change);
                for (const SetElement& element : list) writer.changed(element);
                writer.end_changes(family, change);
            }
        }
        writer.end_delta();
    });
}

// A name goes through the same reader as the user's, so a test cannot use one that would be
// refused. The empty default skips the reader, which targets such as nginx need because they
// refuse every name.
SetFile file_for(Target target, std::string name = "") {
    SetFile file;
    file.target = target;
    if (!name.empty()) {
        EXPECT_EQ(read_set_name(name, file), "") << name;
    }
    return file;
}

// A block, a single address and an IPv6 block: enough to show separators, host entries and the
// step from one family to the next.
const Elements list = {{"10.0.0.0/24", "10.0.2.1/32", "2001:db8::/32"}};

// Targets differ in how they keep the families apart. BIRD, the Cisco access list and AWS WAF add
// a 6 to the IPv6 name; FRR and RouterOS use one name under separate commands; Juniper and Windows
// put both families in one list. The Windows clean-up matches its names a second time by pattern,
// since the wildcard blocklist-* alone would also remove a rule called blocklist-old.
TEST(SetWriter, EachTargetWritesItsDocumentedFile) {
    struct Case {
        SetFile file;
        std::string text;
    } cases[] = {
        {file_for(Target::iptables, "blocklist"),
         "*filter\n:blocklist - [0:0]\n-A blocklist -s 10.0.0.0/24 -j DROP\n-A blocklist -s 10.0.2.1/32 -j DROP\n"
         "COMMIT\n"},
        {file_for(Target::ip6tables, "blocklist"), "*filter\n:blocklist - [0:0]\n-A blocklist -s 2001:db8::/32 -j DROP\nCOMMIT\n"},
        {file_for(Target::nginx), "deny 10.0.0.0/24;\ndeny 10.0.2.1/32;\ndeny 2001:db8::/32;\n"},
        {file_for(Target::apache),
         "<RequireAll>\n    Require all granted\n    Require not ip 10.0.0.0/24\n    Require not ip 10.0.2.1/32\n"
         "    Require not ip 2001:db8::/32\n</RequireAll>\n"},
        {file_for(Target::pf), "10.0.0.0/24\n10.0.2.1/32\n2001:db8::/32\n"},
        {file_for(Target::bird, "blocklist"),
         "define blocklist = [\n\t10.0.0.0/24,\n\t10.0.2.1/32\n];\ndefine blocklist6 = [\n\t2001:db8::/32\n];\n"},
        {file_for(Target::frr, "blocklist"),
         "no ip prefix-list blocklist\nip prefix-list blocklist seq 5 permit 10.0.0.0/24\n"
         "ip prefix-list blocklist seq 10 permit 10.0.2.1/32\nno ipv6 prefix-list blocklist\n"
         "ipv6 prefix-list blocklist seq 5 permit 2001:db8::/32\n"},
        // The wildcard is the mask's complement.
        {file_for(Target::cisco_acl, "blocklist"),
         "no ip access-list extended blocklist\nip access-list extended blocklist\n deny ip 10.0.0.0 0.0.0.255 any\n"
         " deny ip 10.0.2.1 0.0.0.0 any\n permit ip any any\nno ipv6 access-list blocklist6\n"
         "ipv6 access-list blocklist6\n deny ipv6 2001:db8::/32 any\n permit ipv6 any any\n"},
        {file_for(Target::juniper, "blocklist"),
         "delete policy-options prefix-list blocklist\nset policy-options prefix-list blocklist 10.0.0.0/24\n"
         "set policy-options prefix-list blocklist 10.0.2.1/32\nset policy-options prefix-list blocklist 2001:db8::/32\n"},
        // RouterOS shows an IPv4 /32 as the bare address.
        {file_for(Target::mikrotik, "blocklist"),
         "/ip firewall address-list\nremove [find list=blocklist]\nadd list=blocklist address=10.0.0.0/24\n"
         "add list=blocklist address=10.0.2.1\n/ipv6 firewall address-list\nremove [find list=blocklist]\n"
         "add list=blocklist address=2001:db8::/32\n"},
        {file_for(Target::windows, "blocklist"),
         "Get-NetFirewallRule -DisplayName 'blocklist-*' -ErrorAction SilentlyContinue | Where-Object { "
         "$_.DisplayName -match '^blocklist-[0-9]+$' } | Remove-NetFirewallRule\n"
         "New-NetFirewallRule -DisplayName 'blocklist-1' -Direction Inbound -Action Block -RemoteAddress "
         "'10.0.0.0/24','10.0.2.1/32','2001:db8::/32' | Out-Null\n"},
        {file_for(Target::aws_waf, "blocklist"),
         "{\"Name\": \"blocklist\", \"IPAddressVersion\": \"IPV4\", \"Addresses\": [\"10.0.0.0/24\", \"10.0.2.1/32\"]}\n"
         "{\"Name\": \"blocklist6\", \"IPAddressVersion\": \"IPV6\", \"Addresses\": [\"2001:db8::/32\"]}\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(whole_file(c.file, list), c.text) << traits_of(c.file.target).format;
    }
}

TEST(SetWriter, AllowDenyAndTarget) {
    SetFile nginx = file_for(Target::nginx);
    nginx.allow = true;
    EXPECT_EQ(whole_file(nginx, {{"10.0.0.0/24"}}), "allow 10.0.0.0/24;\n");
    SetFile apache = file_for(Target::apache);
    // RequireAny passes when one of its lines does. "Require all denied" never passes, so only the
    // listed addresses get in, and the group has a line to refuse by even when the list is empty.
    // The blocking form is the mirror: RequireAll around "Require all granted", as Apache does not
    // let negated lines grant access by themselves.
    apache.allow = true;
    EXPECT_EQ(whole_file(apache, {{"10.0.0.0/24"}}),
              "<RequireAny>\n    Require all denied\n    Require ip 10.0.0.0/24\n</RequireAny>\n");
    EXPECT_EQ(whole_file(apache, {}), "<RequireAny>\n    Require all denied\n</RequireAny>\n")
        << "an empty allow list lets nobody in";
    SetFile cisco = file_for(Target::cisco, "bogons");
    // Only the action word changes from permit to deny. The IPv6 list has no elements here but is
    // still removed, so entries from an earlier load do not stay behind.
    cisco.deny = true;
    EXPECT_EQ(whole_file(cisco, {{"10.0.0.0/8"}}),
              "no ip prefix-list bogons\nip prefix-list bogons seq 5 deny 10.0.0.0/8\nno ipv6 prefix-list bogons\n");
    SetFile acl = file_for(Target::cisco_acl, "office");
    // The blocking form closes with "permit ip any any", as the deny that ends an access list
    // would otherwise stop all traffic. The allowing form must leave that line out, or it would
    // let everyone through.
    acl.allow = true;
    EXPECT_EQ(whole_file(acl, {{"192.168.1.0/24"}}),
              "no ip access-list extended office\nip access-list extended office\n permit ip 192.168.1.0 0.0.0.255 any\n"
              "no ipv6 access-list office6\nipv6 access-list office6\n")
        << "an allow list ends in the unwritten deny";
    SetFile windows = file_for(Target::windows, "office");
    windows.allow = true;
    // Searches for the one part that depends on `allow`; the clean-up command before it is covered
    // by the documented file above.
    EXPECT_NE(whole_file(windows, {{"10.0.0.0/8"}}).find("-Action Allow -RemoteAddress '10.0.0.0/8'"), std::string::npos);
    SetFile iptables = file_for(Target::iptables, "blocklist");
    // Replaces DROP as the rule's target in every line, while the chain's own line stays the same.
    iptables.jump = "REJECT";
    EXPECT_EQ(whole_file(iptables, {{"10.0.0.0/8"}}), "*filter\n:blocklist - [0:0]\n-A blocklist -s 10.0.0.0/8 -j REJECT\nCOMMIT\n");
}

// BIRD gets both definitions even without elements, so a filter that names b6 still finds it.
TEST(SetWriter, EmptyListsStayValidFiles) {
    EXPECT_EQ(whole_file(file_for(Target::bird, "b"), {}), "define b = [\n];\ndefine b6 = [\n];\n");
    EXPECT_EQ(whole_file(file_for(Target::aws_waf, "w"), {}),
              "{\"Name\": \"w\", \"IPAddressVersion\": \"IPV4\", \"Addresses\": []}\n"
              "{\"Name\": \"w6\", \"IPAddressVersion\": \"IPV6\", \"Addresses\": []}\n");
    // No rule without addresses: it would match every address.
    std::string windows = whole_file(file_for(Target::windows, "w"), {});
    // The two checks belong together: no new rule, yet the old ones are still removed. Without the
    // removal, a list that has become empty would go on blocking its former addresses.
    EXPECT_EQ(windows.find("New-NetFirewallRule"), std::string::npos);
    EXPECT_NE(windows.find("Remove-NetFirewallRule"), std::string::npos);
    // The chain line alone is enough, because iptables-restore empties a chain that is declared
    // this way.
    EXPECT_EQ(whole_file(file_for(Target::iptables, "c"), {}), "*filter\n:c - [0:0]\nCOMMIT\n");
}

TEST(SetWriter, RangesWhereTheTargetTakesThem) {
    Elements ranges = {{"10.0.0.1-10.0.0.9", "10.0.1.0-10.0.1.255", "10.0.2.7-10.0.2.7"}};
    // A range that is one block is written as the block; -m iprange takes the rest.
    EXPECT_EQ(whole_file(file_for(Target::iptables, "c"), ranges),
              "*filter\n:c - [0:0]\n-A c -m iprange --src-range 10.0.0.1-10.0.0.9 -j DROP\n-A c -s 10.0.1.0/24 -j DROP\n"
              "-A c -s 10.0.2.7/32 -j DROP\nCOMMIT\n");
    // Windows takes FIRST-LAST directly, so the second range is not turned into a block. Only the
    // range of one address is shortened, to the bare address.
    EXPECT_NE(whole_file(file_for(Target::windows, "w"), ranges)
                  .find("-RemoteAddress '10.0.0.1-10.0.0.9','10.0.1.0-10.0.1.255','10.0.2.7' | Out-Null"),
              std::string::npos);
}

TEST(SetWriter, WindowsRulesHoldAThousandAddressesEach) {
    Elements many;
    for (int index = 0; index < 2001; ++index) {
        many.texts.push_back("10.0." + std::to_string(index / 256) + "." + std::to_string(index % 256) + "/32");
    }
    std::string text = whole_file(file_for(Target::windows, "w"), many);
    std::vector<std::string> rules;
    // The search resumes one character after each hit, or it would find the same rule again. The
    // clean-up line uses the Get- and Remove- commands, so it is not counted.
    for (std::size_t at = text.find("New-NetFirewallRule"); at != std::string::npos;
         at = text.find("New-NetFirewallRule", at + 1)) {
        std::size_t end = text.find('\n', at);
        rules.push_back(text.substr(at, end - at));
    }
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_NE(rules[0].find("'w-1'"), std::string::npos);
    EXPECT_NE(rules[2].find("'w-3'"), std::string::npos);
    // Commas stand only between addresses in a rule's line, so their number plus one is the number
    // of addresses. A rule without a comma holds one.
    auto addresses = [](const std::string& rule) { return std::count(rule.begin(), rule.end(), ',') + 1; };
    EXPECT_EQ(addresses(rules[0]), 1000);
    EXPECT_EQ(addresses(rules[1]), 1000);
    EXPECT_EQ(addresses(rules[2]), 1);
}

TEST(SetWriter, RouteFiltersInEachSyntax) {
    // One route for each way the lengths can lie: both longer than the block's own, none given,
    // starting at the block's own length, and an IPv6 pair.
    Elements routes = {{"10.0.0.0/23{24,24}", "10.1.0.0/16", "10.2.0.0/16{16,24}", "2001:db8::/32{48,64}"}};
    SetFile frr = file_for(Target::frr, "r");
    // With lengths 16 to 24 on a /16, "le 24" is enough, because the range then starts at the
    // block's own length. For 24 to 24 on a /23 both words are needed: "ge 24" alone would run on
    // to /32.
    frr.aggregate = true;
    EXPECT_EQ(whole_file(frr, routes),
              "no ip prefix-list r\nip prefix-list r seq 5 permit 10.0.0.0/23 ge 24 le 24\n"
              "ip prefix-list r seq 10 permit 10.1.0.0/16\nip prefix-list r seq 15 permit 10.2.0.0/16 le 24\n"
              "no ipv6 prefix-list r\nipv6 prefix-list r seq 5 permit 2001:db8::/32 ge 48 le 64\n");
    SetFile juniper = file_for(Target::juniper, "r");
    // The list becomes a route-filter-list, since a Juniper prefix-list has no place for lengths.
    // There each entry names its kind of match, so a route without lengths says "exact" where FRR
    // writes nothing.
    juniper.aggregate = true;
    EXPECT_EQ(whole_file(juniper, routes),
              "delete policy-options route-filter-list r\n"
              "set policy-options route-filter-list r 10.0.0.0/23 prefix-length-range /24-/24\n"
              "set policy-options route-filter-list r 10.1.0.0/16 exact\n"
              "set policy-options route-filter-list r 10.2.0.0/16 upto /24\n"
              "set policy-options route-filter-list r 2001:db8::/32 prefix-length-range /48-/64\n");
    SetFile bird = file_for(Target::bird, "r");
    // BIRD's braces hold both ends even when the first equals the block's length, as in {16,24}.
    // An exact route goes without them.
    bird.aggregate = true;
    EXPECT_EQ(whole_file(bird, routes),
              "define r = [\n\t10.0.0.0/23{24,24},\n\t10.1.0.0/16,\n\t10.2.0.0/16{16,24}\n];\n"
              "define r6 = [\n\t2001:db8::/32{48,64}\n];\n");
}

TEST(SetWriter, TimeoutsCommentsAndCounters) {
    Elements labelled = {{"10.0.0.0/24 # SBL 1", "2001:db8::/32 # lab"}};
    // The new list is built in drop.tmp and swapped in, so the live set is never half filled. With
    // -exist, create accepts a set that is already there, perhaps left by an interrupted load, and
    // the flush then empties it. Both sets get the same options, so the one swapped in still has
    // timeouts, counters and comments.
    SetFile ipset = file_for(Target::ipset, "drop");
    ipset.timeout = 3600;
    ipset.comments = true;
    ipset.counters = true;
    EXPECT_EQ(whole_file(ipset, labelled),
              "create drop hash:net family inet hashsize 1024 maxelem 4294967295 timeout 3600 counters comment -exist\n"
              "create drop.tmp hash:net family inet hashsize 1024 maxelem 4294967295 timeout 3600 counters comment -exist\n"
              "flush drop.tmp\nadd drop.tmp 10.0.0.0/24 timeout 3600 comment \"SBL 1\"\nswap drop.tmp drop\n"
              "destroy drop.tmp\n"
              "create drop6 hash:net family inet6 hashsize 1024 maxelem 4294967295 timeout 3600 counters comment -exist\n"
              "create drop6.tmp hash:net family inet6 hashsize 1024 maxelem 4294967295 timeout 3600 counters comment "
              "-exist\nflush drop6.tmp\nadd drop6.tmp 2001:db8::/32 timeout 3600 comment \"lab\"\nswap drop6.tmp drop6\n"
              "destroy drop6.tmp\n");
    // The sets are added before they are flushed, because flushing a set that does not exist
    // fails, while adding one that does exist is accepted. The "interval" flag lets a set hold
    // blocks and the "timeout" flag lets elements carry one.
    SetFile nft = file_for(Target::nft, "inet/filter/bl");
    nft.timeout = 60;
    nft.comments = true;
    nft.counters = true;
    EXPECT_EQ(whole_file(nft, labelled),
              "add table inet filter\n"
              "add set inet filter bl { type ipv4_addr; flags interval, timeout; counter; }\n"
              "add set inet filter bl6 { type ipv6_addr; flags interval, timeout; counter; }\n"
              "flush set inet filter bl\nflush set inet filter bl6\n"
              "add element inet filter bl {\n\t10.0.0.0/24 timeout 60s comment \"SBL 1\"\n}\n"
              "add element inet filter bl6 {\n\t2001:db8::/32 timeout 60s comment \"lab\"\n}\n");
    // The timeout is written in seconds with its unit, 86400s for a day. The IPv6 part has nothing
    // to add but still removes the old entries under its own menu.
    SetFile mikrotik = file_for(Target::mikrotik, "drop");
    mikrotik.timeout = 86400;
    mikrotik.comments = true;
    EXPECT_EQ(whole_file(mikrotik, {{"10.0.0.0/24 # SBL 1"}}),
              "/ip firewall address-list\nremove [find list=drop]\n"
              "add list=drop address=10.0.0.0/24 timeout=86400s comment=\"SBL 1\"\n"
              "/ipv6 firewall address-list\nremove [find list=drop]\n");
    // The comment is a match of its own, so it has to stand among the matches, ahead of -j.
    SetFile iptables = file_for(Target::iptables, "drop");
    iptables.comments = true;
    EXPECT_EQ(whole_file(iptables, {{"10.0.0.0/24 # SBL 1"}}),
              "*filter\n:drop - [0:0]\n-A drop -s 10.0.0.0/24 -m comment --comment \"SBL 1\" -j DROP\nCOMMIT\n");
    // The label goes on a line of its own above its element. The second element has none, and no
    // empty comment line is written for it.
    SetFile nginx = file_for(Target::nginx);
    nginx.comments = true;
    EXPECT_EQ(whole_file(nginx, {{"10.0.0.0/24 # SBL 1", "10.0.1.0/24"}}), "# SBL 1\ndeny 10.0.0.0/24;\ndeny 10.0.1.0/24;\n");
    // The comma has to follow its element directly, before the next label's line. Written after "#
    // x" it would be part of the comment, and the two blocks would stand without a separator.
    SetFile bird = file_for(Target::bird, "b");
    bird.comments = true;
    EXPECT_EQ(whole_file(bird, {{"10.0.0.0/24 # SBL 1", "10.0.1.0/24 # x"}}),
              "define b = [\n\t# SBL 1\n\t10.0.0.0/24,\n\t# x\n\t10.0.1.0/24\n];\ndefine b6 = [\n];\n");
}

TEST(SetWriter, ChangesInPlace) {
    Elements removed = {{"10.0.0.0/24", "2001:db8::/32"}};
    Elements added = {{"10.0.1.0/24 # new"}};
    // Changes go to the live set itself, with no .tmp set and no swap. With -exist, adding what is
    // present or deleting what is absent does not stop the load.
    SetFile ipset = file_for(Target::ipset, "drop");
    ipset.comments = true;
    // Adds first, so that an address in both stays in the set.
    EXPECT_EQ(delta_file(ipset, removed, added),
              "add drop 10.0.1.0/24 comment \"new\" -exist\ndel drop 10.0.0.0/24 -exist\ndel drop6 2001:db8::/32 -exist\n");
    // The timeout appears only on the added element, as a removal needs just the block to find its
    // entry. Comments are off for this file, so the label "new" is not written.
    SetFile nft = file_for(Target::nft, "inet/filter/bl");
    nft.timeout = 60;
    EXPECT_EQ(delta_file(nft, removed, added),
              "delete element inet filter bl {\n\t10.0.0.0/24\n}\nadd element inet filter bl {\n\t10.0.1.0/24 timeout 60s\n}\n"
              "delete element inet filter bl6 {\n\t2001:db8::/32\n}\n");
    // The menu line is repeated for each group of changes, so a group does not depend on the one
    // before it. A removal finds its entry by list and address together, which leaves the same
    // address in other lists alone.
    EXPECT_EQ(delta_file(file_for(Target::mikrotik, "drop"), removed, added),
              "/ip firewall address-list\nremove [find list=drop address=10.0.0.0/24]\n/ip firewall address-list\n"
              "add list=drop address=10.0.1.0/24\n/ipv6 firewall address-list\n"
              "remove [find list=drop address=2001:db8::/32]\n");
    // -D finds a rule by its full text, so the jump is repeated there. The chain is not declared,
    // since that would empty it and lose the rules that did not change. The IPv6 removal is left
    // out because this target takes only IPv4.
    EXPECT_EQ(delta_file(file_for(Target::iptables, "drop"), removed, added),
              "*filter\n-D drop -s 10.0.0.0/24 -j DROP\n-A drop -s 10.0.1.0/24 -j DROP\nCOMMIT\n");
    EXPECT_EQ(delta_file(file_for(Target::nft, "inet/filter/bl"), {}, {}), "") << "nothing changed, nothing to do";
}

TEST(SetWriter, TemplateFields) {
    struct Case {
        std::string text;
        std::string entry;
        std::string line;
    } cases[] = {
        {"%c", "10.0.0.0/24", "10.0.0.0/24\n"},
        {"%a %p %m %w", "10.0.0.0/22", "10.0.0.0 22 255.255.252.0 0.0.3.255\n"},
        {"%f-%l", "10.0.0.0/30", "10.0.0.0-10.0.0.3\n"},
        {"%m %w", "2001:db8::/33", "ffff:ffff:8000:: ::7fff:ffff:ffff:ffff:ffff:ffff\n"},
        {"100%% %n [%L]", "10.0.0.0/24 # lab", "100% 1 [lab]\n"},
        // A CR in a label, which a list's line may carry, would split the element's line.
        {"[%L]", "10.0.0.0/24 # a\rb\\c \"d\"", "[a\\x0db\\x5cc \"d\"]\n"},
        {"%c", "10.0.0.1-10.0.0.9", "10.0.0.1-10.0.0.9\n"},
        {"", "10.0.0.0/24", "\n"},
    };
    for (const Case& c : cases) {
        SetFile file = file_for(Target::template_text);
        // The template is read straight into the file's settings. An assertion is used because a
        // refused template leaves nothing useful to write with.
        ASSERT_EQ(read_template(c.text, file.text), "") << c.text;
        EXPECT_EQ(whole_file(file, {{c.entry}}), c.line) << c.text;
    }
    SetFile numbered = file_for(Target::template_text);
    ASSERT_EQ(read_template("%n %c", numbered.text), "");
    EXPECT_EQ(whole_file(numbered, list), "1 10.0.0.0/24\n2 10.0.2.1/32\n3 2001:db8::/32\n") << "numbers run on across families";
}

}  // namespace
}  // namespace netsift
