/*
 * Tests the signalling helpers. ParsePeerMessage turns one JSON peer message into its sender,
 * type, host values and an optional payload object. UpdateHostValues merges a parsed message into
 * host values kept from earlier messages. SdpFingerprint and IsOfferOfANewCall tell a
 * renegotiation from a new call by the certificate fingerprint an SDP offer names. Parsing also
 * writes the global GV_GuidHost from "remoteguid", so that test clears it before reading it.
 */
#include "ui/signalling.h"

#include <gtest/gtest.h>

#include "app/settings.h"

namespace orvane {
namespace {

TEST(PeerMessage, ReadsSenderTypeValuesAndEitherPayloadForm) {
    // GV_GuidHost is global state that parsing sets, so clearing it here means the check below
    // sees this message's "G1" and nothing left by an earlier test.
    GV_GuidHost.clear();
    // Numeric host values arrive as JSON strings ("40704006", "2"), and the test expects them read
    // as integers; here the payload is a nested object.
    auto offer = ParsePeerMessage(
        R"({"from":"h1","type":"offer","device":"PC","fullremoteversion":"40704006","remoteversion":"4.7",)"
        R"("computer_name":"srv","remoteguid":"G1","JSONVer":"2","payload":{"type":"offer","sdp":"v=0"}})");
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->from, "h1");
    EXPECT_EQ(offer->type, "offer");
    EXPECT_EQ(offer->values.FullRemoteVersion, 40704006);
    EXPECT_EQ(offer->values.Computer_name, "srv");
    EXPECT_EQ(offer->values.JSONVer, 2);
    EXPECT_EQ(GV_GuidHost, "G1");
    ASSERT_TRUE(offer->payload);
    EXPECT_EQ((*offer->payload)["sdp"], "v=0");

    // An "IOS" host sends the payload as a string holding JSON.
    auto ios = ParsePeerMessage(
        R"({"from":"i1","type":"candidate","device":"IOS","payload":"{\"id\":\"0\",\"label\":0,\"candidate\":\"c\"}"})");
    // The && short-circuits, so payload is only read once the message itself parsed, and the
    // dereference below runs only when both exist.
    ASSERT_TRUE(ios && ios->payload);
    EXPECT_EQ((*ios->payload)["candidate"], "c");
    EXPECT_EQ(ios->values.Device, "IOS");

    // The invitation keys count only with an "Invite" member.
    auto invite = ParsePeerMessage(
        R"({"from":"h","type":"init","Invite":"x","AllowOnlyVieving":"1","AllowFileSharing":"1"})");
    ASSERT_TRUE(invite);
    EXPECT_TRUE(invite->values.AllowOnlyWieving);
    EXPECT_TRUE(invite->values.ShareFiles);
    // Without "Invite" the same "AllowOnlyVieving" key is ignored, and keys that are absent fall
    // back to the defaults shown below: device "PC" and version text "0".
    auto noInvite = ParsePeerMessage(R"({"from":"h","type":"init","AllowOnlyVieving":"1"})");
    EXPECT_FALSE(noInvite->values.AllowOnlyWieving);
    EXPECT_EQ(noInvite->values.Device, "PC");
    EXPECT_EQ(noInvite->values.VersionRemote, "0");
}

// Each key updates the kept value only when it is present in the message. In the third case
// "fullremoteversion" is present but not a number, so FullRemoteVersion becomes 0, while the
// missing "remoteversion" leaves "4.7.4" in place.
TEST(PeerMessage, AMessageWithoutVersionKeepsTheHostsVersion) {
    // known stands for host values already gathered from earlier messages.
    TPeerValues known;
    known.FullRemoteVersion = 40704006;
    known.VersionRemote = "4.7.4";
    struct Case {
        const char* message;
        int64_t full;
        const char* text;
    } cases[] = {
        // A relayed candidate naming no version (seen from independent hosts).
        {R"({"from":"h","type":"candidate","payload":{"id":"0","label":0,"candidate":"c"}})",
         40704006, "4.7.4"},
        // A present key still updates, 0 and non-numbers included.
        {R"({"from":"h","type":"offer","fullremoteversion":"40801000","remoteversion":"4.8"})",
         40801000, "4.8"},
        {R"({"from":"h","type":"offer","fullremoteversion":"x"})", 0, "4.7.4"},
    };
    for (const Case& c : cases) {
        auto msg = ParsePeerMessage(c.message);
        ASSERT_TRUE(msg) << c.message;
        // A fresh copy per case keeps one case's update from reaching the next.
        TPeerValues v = known;
        UpdateHostValues(v, *msg);
        EXPECT_EQ(v.FullRemoteVersion, c.full) << c.message;
        EXPECT_EQ(v.VersionRemote, c.text) << c.message;
    }
}

// A message is dropped when it is not a JSON object, or when it lacks a non-empty "from" or a
// "type". A payload that is an empty string, broken JSON text, a number or absent only leaves
// payload empty; the message is still returned.
TEST(PeerMessage, BadMessagesAreRejectedOrLoseOnlyTheirPayload) {
    for (const char* bad :
         {"not json", "[]", R"({"type":"offer"})", R"({"from":"h1"})", R"({"from":"","type":"x"})"})
        EXPECT_FALSE(ParsePeerMessage(bad)) << bad;
    for (const char* noPayload :
         {R"({"from":"h","type":"offer","payload":""})",
          R"({"from":"h","type":"offer","payload":"{broken"})",
          R"({"from":"h","type":"offer","payload":5})", R"({"from":"h","type":"offer"})"}) {
        auto m = ParsePeerMessage(noPayload);
        ASSERT_TRUE(m) << noPayload;
        EXPECT_FALSE(m->payload) << noPayload;
    }
}

}  // namespace
}  // namespace orvane

namespace orvane {
namespace {

// SdpFingerprint returns the text after "a=fingerprint:" on a line that starts with it, with \r\n
// or bare \n line ends. IsOfferOfANewCall compares that text with the fingerprint kept from the
// last offer.
TEST(PeerMessage, AnOfferWithAnotherCertificateIsANewCall) {
    const std::string a =
        "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\na=fingerprint:sha-256 AA:BB\r\nm=video 9\r\n";
    const std::string aAgain =
        "v=0\r\no=- 1 3 IN IP4 127.0.0.1\r\na=ice-ufrag:new\r\na=fingerprint:sha-256 AA:BB\r\n";
    const std::string b = "v=0\na=fingerprint:sha-256 CC:DD\nm=video 9\n";
    EXPECT_EQ(SdpFingerprint(a), "sha-256 AA:BB");
    EXPECT_EQ(SdpFingerprint(b), "sha-256 CC:DD");
    EXPECT_EQ(SdpFingerprint("v=0\r\nx=a=fingerprint:sha-256 EE\r\n"),
              "");  // not at a line's start
    // A single line with no line end at all still matches, so the search does not depend on a
    // newline before or after it.
    EXPECT_EQ(SdpFingerprint("a=fingerprint:sha-256 EE"), "sha-256 EE");
    struct Case {
        std::string last, offer;
        bool newCall;
    } cases[] = {
        {"", a, false},                       // the first offer of the session
        {"sha-256 AA:BB", aAgain, false},     // the same host negotiating again (an ICE restart)
        {"sha-256 AA:BB", b, true},           // a restarted host
        {"sha-256 AA:BB", "v=0\r\n", false},  // no certificate named: nothing to compare
    };
    // A new call is reported only when both fingerprints are known and differ. An empty last value
    // gives false, and so does an offer that names no fingerprint. A new origin version or new ICE
    // credentials under the same fingerprint also give false.
    for (const auto& c : cases)
        EXPECT_EQ(IsOfferOfANewCall(c.last, c.offer), c.newCall) << c.offer;
}

}  // namespace
}  // namespace orvane
