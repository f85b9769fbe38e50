// orvane-parent's candidate rewriting for the fault relay: only UDP loopback
// host candidates travel, with the relay's face in place of the real address.

#include <gtest/gtest.h>

#include "parent/candidate_rewrite.h"

namespace orvane {
namespace {

// A candidate is kept only if it is udp in either case, has a 127.x address and is of typ host.
// Its address and port become the face's and the rest of the line stays. TCP candidates, other
// addresses, IPv6 loopback, relay candidates, truncated lines and empty lines all give "".
TEST(CandidateRewrite, OnlyUdpLoopbackHostCandidatesTravelWithTheFace) {
    const std::string face = "127.0.0.1:40000";
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"candidate:1 1 udp 2122260223 127.0.0.1 51234 typ host generation 0 ufrag a network-id 1",
         "candidate:1 1 udp 2122260223 127.0.0.1 40000 typ host generation 0 ufrag a network-id 1"},
        {"candidate:1 1 UDP 2122260223 127.0.0.2 5 typ host",
         "candidate:1 1 UDP 2122260223 127.0.0.1 40000 typ host"},
        {"candidate:2 1 tcp 1518280447 127.0.0.1 9 typ host tcptype active", ""},
        {"candidate:3 1 udp 2122260223 192.0.2.2 51235 typ host", ""},
        {"candidate:4 1 udp 2122260223 ::1 51236 typ host", ""},
        {"candidate:5 1 udp 41885439 127.0.0.1 3478 typ relay raddr 0.0.0.0 rport 0", ""},
        {"candidate:6 1 udp", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RewriteCandidate(c.in, face), c.out) << c.in;
}

TEST(CandidateRewrite, FacesAndSessionDescriptions) {
    const auto r = ParseCandidateRewrite("127.0.0.1:4000,127.0.0.1:4001");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->hostFace, "127.0.0.1:4000");
    EXPECT_EQ(r->viewerFace, "127.0.0.1:4001");
    // Rejected inputs are empty text, a single face, a face without a port, port 0, a port above
    // 65535 and a non-numeric port.
    for (const char* bad :
         {"", "127.0.0.1:4000", "127.0.0.1:4000,127.0.0.1", "a:0,b:1", "a:1,b:70000", "a:x,b:1"})
        EXPECT_FALSE(ParseCandidateRewrite(bad)) << bad;

    // Only the a=candidate line is removed, and the remaining lines keep their CRLF endings.
    EXPECT_EQ(DropSdpCandidates("v=0\r\na=candidate:1 1 udp 1 127.0.0.1 5 typ host\r\na=mid:0\r\n"),
              "v=0\r\na=mid:0\r\n");
}

}  // namespace
}  // namespace orvane
