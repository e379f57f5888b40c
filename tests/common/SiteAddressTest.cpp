#include "common/SiteAddress.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace vistrel;

namespace {

struct SiteCase
{
    const char* typed;
    const char* opened; // nullptr: nothing is opened
};

// Names the case by what was typed, with control and non-ASCII bytes written as hex.
void PrintTo(const SiteCase& c, std::ostream* out)
{
    *out << '"';
    for (const char* p = c.typed; *p != '\0'; ++p) {
        const auto u = static_cast<unsigned char>(*p);
        // dec restores decimal output after each byte, so later numbers on the same stream are not
        // written in hex.
        if (u < 0x20 || u >= 0x7f) {
            *out << "\\x" << std::hex << int(u) << std::dec;
        } else {
            *out << *p;
        }
    }
    *out << '"';
}

class SiteAddressTest : public ::testing::TestWithParam<SiteCase>
{};

TEST_P(SiteAddressTest, opensOnlyPlainWebAddresses)
{
    const SiteCase& c = GetParam();
    const auto address = siteAddress(c.typed);
    if (c.opened == nullptr) {
        // value_or shows what was produced when a refusal was expected.
        EXPECT_FALSE(address) << '"' << c.typed << "\" gave " << address.value_or("");
    } else {
        EXPECT_EQ(address, std::optional<std::string>(c.opened)) << c.typed;
    }
}

// An existing %25 is kept while a lone percent sign is encoded, so 100%25/50% becomes
// 100%25/50%25; query and fragment text, including an @ after ?, pass unchanged.
INSTANTIATE_TEST_SUITE_P(Good, SiteAddressTest,
                         ::testing::Values(SiteCase{"www.example.org", "http://www.example.org"},
                                           SiteCase{"example.org/vistrel/help", "http://example.org/vistrel/help"},
                                           SiteCase{"  example.org  ", "http://example.org"},
                                           SiteCase{"localhost:8080/x?q=1#top", "http://localhost:8080/x?q=1#top"},
                                           SiteCase{"192.168.1.10", "http://192.168.1.10"},
                                           SiteCase{"example.org.", "http://example.org."},
                                           SiteCase{"http://example.org", "http://example.org"},
                                           SiteCase{"HTTPS://Example.org/a", "https://Example.org/a"},
                                           SiteCase{"https://example.org/a b", "https://example.org/a%20b"},
                                           SiteCase{"example.org/caf\xc3\xa9", "http://example.org/caf%C3%A9"},
                                           SiteCase{"example.org/\"<x>\"", "http://example.org/%22%3Cx%3E%22"},
                                           SiteCase{"example.org/100%25/50%", "http://example.org/100%25/50%25"},
                                           SiteCase{"example.org?s=a@b", "http://example.org?s=a@b"}));

// Refused: empty or blank text; anything starting with a dash, even after blanks; schemes other
// than http and https; blanks, control bytes or DEL inside; user text before the host; an empty
// host or an empty or dash-led label; a port of 0, 99999 or nothing; backslashes; non-ASCII host
// names; bracketed hosts; and text with no host at all.
INSTANTIATE_TEST_SUITE_P(
    Hostile, SiteAddressTest,
    ::testing::Values(SiteCase{"", nullptr}, SiteCase{"   ", nullptr}, SiteCase{"-example.org", nullptr},
                      SiteCase{"--new-window=file:///etc/passwd", nullptr}, SiteCase{" -x", nullptr},
                      SiteCase{"file:///etc/passwd", nullptr}, SiteCase{"javascript:alert(1)", nullptr},
                      SiteCase{"mailto:someone@example.org", nullptr}, SiteCase{"ftp://example.org", nullptr},
                      SiteCase{"data:text/html,<b>x</b>", nullptr}, SiteCase{"smb://server/share", nullptr},
                      SiteCase{"exam ple.org", nullptr}, SiteCase{"example.org\n/x", nullptr},
                      SiteCase{"example.org/x\ty", nullptr}, SiteCase{"example.org/\x7f", nullptr},
                      SiteCase{"user@example.org", nullptr}, SiteCase{"http://good.example@evil.example", nullptr},
                      SiteCase{"http://", nullptr}, SiteCase{"http:///etc/passwd", nullptr},
                      SiteCase{"example..org", nullptr}, SiteCase{"-.example.org", nullptr},
                      SiteCase{"example.org:0", nullptr}, SiteCase{"example.org:99999", nullptr},
                      SiteCase{"example.org:", nullptr}, SiteCase{"ex\\ample.org", nullptr},
                      SiteCase{"caf\xc3\xa9.example", nullptr}, SiteCase{"[::1]", nullptr},
                      SiteCase{"/etc/passwd", nullptr}, SiteCase{"?x", nullptr}));

} // namespace
