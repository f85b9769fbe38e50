#!/usr/bin/env python3
"""Writes the seed corpora under fuzz/corpus/ from real messages of the
system: pipe lines the parent sends, signalling the host relays, frames and
layouts the host puts on its channels, SDPs and language files. Run it again
after adding a message here; the fuzzers' own findings are added by hand."""
import hashlib, json, os, struct, sys

HERE = os.path.dirname(os.path.abspath(__file__))

def put(target, data):
    """One seed file, named by its content."""
    if isinstance(data, str):
        data = data.encode("utf-8")
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    name = hashlib.sha1(data).hexdigest()[:16]
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)

PIPE_LINES = [
    '{"command":"HELLO","idhost":"123456789","ice":"turn:127.0.0.1:3478?transport=udp"}',
    '{"command":"message","from":"h1","type":"init","device":"PC"}',
    '{"command":"GOFOGRD"}',
    '{"command":"ACTDONE","OP":"UPDSST"}',
    '{"command":"CONTOHOST","computer_name":"srv","device":"PC","screen_width":"1920","screen_height":"1080","guid_host":"G1"}',
    '{"command":"ISHOSTON","online":"1"}',
    '{"command":"SENDCHATMSG","text":"hello"}',
    '{"command":"SECLTXT","txt":"copied"}',
    '{"command":"SECLFIL","values":"/tmp/a"}',
    '{"command":"RECLFI","namefile":"a.txt","filesize":"10"}',
    '{"command":"GRPADB","groups":[{"id_group":"1","name_group":"Ops"}]}',
    '{"command":"TABADD"}',
    '{"command":"AUTOELEVATEERR","errorcode":"2"}',
    '{"command":"DISEXT"}',
    'this line is not JSON',
]

def pipe_seed(lines):
    # Chunks of 64 bytes: each chunk is preceded by its length byte (63 -> 64).
    stream = "".join(l + "\r\n" for l in lines).encode()
    out = bytearray()
    for i in range(0, len(stream), 64):
        chunk = stream[i:i + 64]
        out.append(len(chunk) - 1)
        out += chunk
    return bytes(out)

for line in PIPE_LINES:
    put("fuzz_pipe", pipe_seed([line]))
put("fuzz_pipe", pipe_seed(PIPE_LINES))

SIGNALLING = [
    '{"from":"h1","type":"offer","device":"PC","fullremoteversion":"40704006","remoteversion":"4.7","computer_name":"srv","remoteguid":"G1","JSONVer":"2","payload":{"type":"offer","sdp":"v=0"}}',
    '{"from":"i1","type":"candidate","device":"IOS","payload":"{\\"id\\":\\"0\\",\\"label\\":0,\\"candidate\\":\\"c\\"}"}',
    '{"from":"h","type":"init","Invite":"x","AllowOnlyVieving":"1","AllowFileSharing":"1"}',
    '{"from":"h1","type":"candidate","payload":{"id":"0","label":0,"candidate":"candidate:1 1 udp 2122260223 127.0.0.1 40000 typ host"}}',
    '{"from":"h","type":"offer","payload":"{broken"}',
]
for m in SIGNALLING:
    put("fuzz_signalling", m)

FRAMES = [
    "|CHMon|", "|Info|Screen|1920|1080|x|1|2|", "|Info|Screen|800|600|0|0|1|",
    "|MonRes|0:1920x1080<1:1280x720<|", "|MonRes|<|", "|MonCHA|2|1|", "|MonCHA|2|1|0:800x600<|",
    "|ICHMonRes|1280|720", "|CORIGHTS|1|0", "|CORIGHTS|0|1|1|", "|PRVMode|1|",
    "|CHQUALITY|VQ_Poor|", "|CCloseTU|", "|CClose|", "|CCloseCI|", "|CCloseRS|",
    "|Mouse|Position|10|20|IDC_ARROW|GUI|1|0||1|", "|Mouse|Position|10|20|IDC_IBEAM|GUI",
    "|HeartBeat|NoGUI|", "|NoGUI|Exp|", "|IAMAL|", "|GUI|0|0||0|", "|RECBR|", "|ACSPEPASTE|",
    "|DropPath|/home/user/a.txt|", "|Exec|CCall|",
    '{"Command":"LogonActive","Text":"P@ss word","Status":"1"}',
    '{"Command":"SimulateInput","Value":"abc","KeyboardLayout":"US"}',
]
for f in FRAMES:
    put("fuzz_text_frames", f)
    put("fuzz_channel", "0" + f)

def cursor_icon(name, png):
    # Tag "6" layout as the host builds it: see BuildCursorIcon.
    return name, png

for tag_payload in ["1\x00\x01binary", "2Lname|1|2024|file", "2D/tmp/a", "3|Key|Down|65|a|US|",
                    "5" + "h\x00i\x00", "7Lx", "4" + "C\x00E\x00" + "t\x00e\x00x\x00t\x00",
                    "4" + "T\x00h\x00e\x00"]:
    put("fuzz_channel", tag_payload)

PNG = b"\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR\x00\x00\x00\x10\x00\x00\x00\x10\x08\x06\x00\x00\x00"
for name, hx, hy in [(b"Custom", 0, 0), (b"Hand  ", 7, 1), (b"I     ", 300, 2)]:
    icon = name + bytes([hx >> 8, hx & 255, hy >> 8, hy & 255]) + PNG
    put("fuzz_layouts", icon)
    put("fuzz_channel", b"6" + icon)

PRINT = "8" + "id-000000000000001" + "  1" + "  2" + "     5" + "hellodoc.pdf"
put("fuzz_channel", PRINT)
put("fuzz_layouts", PRINT[1:])

def print_chunk(doc_id, n, count, data):
    """A print chunk as the host frames it: id, numbers, data, MD5 of the data."""
    md5 = hashlib.md5(data).hexdigest().upper().encode()
    return doc_id.encode() + b"%03d%03d%06d" % (n, count, len(data)) + data + md5

# A two-chunk document whose chunks come wrong (the second first, then a first
# one of the wrong length), then a whole one-chunk document. A whole first
# chunk is 100 KB: as a seed it made every input the fuzzer tried up to that
# long, and the copies of it (kept in the sanitizer's quarantine) cost more
# than the relay; a one-chunk document takes the same path through the relay.
DOC = b"%PDF-1.4 " + bytes(range(256)) * 2 + b"%%EOF"
put("fuzz_print_relay", b"\xff".join(
    [b"|CRMFTP|Ab3dEfGhIjKlMnOpQr|%d|2|" % (102400 + len(DOC)),
     print_chunk("Ab3dEfGhIjKlMnOpQr", 2, 2, DOC),
     print_chunk("Ab3dEfGhIjKlMnOpQr", 1, 2, DOC),
     b"|CRMFTP|Ab3dEfGhIjKlMnOpQs|%d|1|" % len(DOC),
     print_chunk("Ab3dEfGhIjKlMnOpQs", 1, 1, DOC)]))
put("fuzz_print_relay", b"\xff".join(
    [b"|CRMFTP|zzzzzzzzzzzzzzzzz1|5|1|", print_chunk("zzzzzzzzzzzzzzzzz1", 1, 1, b"%PDF-"), b"|AFTP|"]))
put("fuzz_print_relay", b"|CRMFTP|../../../../tmp/x|1000000000|9766|")

for pieces in [["C\x00C\x00" + "a\x00b\x00", "C\x00E\x00" + "c\x00"],
               ["C\x00E\x00" + "h\x00i\x00"], ["T\x00x\x00t\x00"]]:
    put("fuzz_clipboard", "\xff".join(pieces).encode("latin-1"))

SDP = "\r\n".join([
    "v=0", "o=- 4611731400430051336 2 IN IP4 127.0.0.1", "s=-", "t=0 0",
    "a=group:BUNDLE 0 1 2", "m=audio 9 UDP/TLS/RTP/SAVPF 111 63 103", "c=IN IP4 0.0.0.0",
    "a=rtpmap:111 opus/48000/2", "a=mid:0",
    "m=video 9 UDP/TLS/RTP/SAVPF 96 97 98 99 100 101 102 122 127 121 125 107 108 109 124 120 123 119 35 36",
    "a=mid:1", "a=rtpmap:96 VP8/90000", "a=rtpmap:97 rtx/90000", "a=fmtp:97 apt=96",
    "a=rtpmap:98 VP9/90000", "a=fmtp:98 profile-id=0", "a=rtpmap:99 rtx/90000", "a=fmtp:99 apt=98",
    "a=rtpmap:100 VP9/90000", "a=fmtp:100 profile-id=2",
    "a=rtpmap:102 H264/90000", "a=fmtp:102 level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=42001f",
    "a=rtpmap:127 H264/90000", "a=fmtp:127 level-asymmetry-allowed=1;packetization-mode=0;profile-level-id=42001f",
    "a=rtpmap:108 H264/90000", "a=fmtp:108 level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=42e01f",
    "a=rtpmap:35 AV1/90000", "a=rtpmap:36 rtx/90000", "a=fmtp:36 apt=35",
    "m=application 9 UDP/DTLS/SCTP webrtc-datachannel", "a=mid:2", ""])
SDPS = [SDP.encode()]
# SDPs the engine produced in a real session (the viewer's answer).
for name in sorted(os.listdir(os.path.join(HERE, "seed_data"))):
    if name.endswith(".sdp"):
        with open(os.path.join(HERE, "seed_data", name), "rb") as f:
            SDPS.append(f.read())
for sdp in SDPS:
    for codec in range(5):
        put("fuzz_sdp", bytes([codec]) + sdp)
    offer = json.dumps({"from": "h1", "type": "offer", "device": "PC",
                        "payload": {"type": "offer", "sdp": sdp.decode()}})
    put("fuzz_signalling", offer)
    put("fuzz_pipe", pipe_seed([json.dumps({"command": "message", **json.loads(offer)})]))

for line in ["/usr/bin/orvane-viewer -idhost=123456789 -debug=1 -device=PC",
             'idhost -idhost="123 456" -language=IT -pipe=desktopviewerpipe42',
             "debug -debug=x -debug=1"]:
    put("fuzz_cmdline", line)

put("fuzz_lang", "\ufeff[Strings]\nConnected (secure connection)=Connesso (connessione sicura)\n"
                 "; comment\nDo you want to update @1 on the remote client @2 ?=Aggiornare @1 su @2?\n"
                 "[TDesktopView]\nCaption=Orvane\n")
put("fuzz_lang", "[Strings]\nkey=value with `backquotes` and \\n escapes\n")

# A statistics report as the engine hands it over in a session through a relay:
# transport, the pair it selected and a pair it did not, both ends of each.
STATS = [
    ("T01", "transport", [("bytesSent", "48213"), ("bytesReceived", "9120344"),
                          ("dtlsState", "connected"), ("selectedCandidatePairId", "CP1")]),
    ("CP0", "candidate-pair", [("transportId", "T01"), ("localCandidateId", "L9"),
                               ("remoteCandidateId", "R9"), ("state", "failed"),
                               ("nominated", "false")]),
    ("CP1", "candidate-pair", [("transportId", "T01"), ("localCandidateId", "L1"),
                               ("remoteCandidateId", "R1"), ("state", "succeeded"),
                               ("nominated", "true"), ("currentRoundTripTime", "0.021")]),
    ("L9", "local-candidate", [("candidateType", "prflx"), ("ip", "10.9.9.9"),
                               ("port", "51200"), ("protocol", "tcp")]),
    ("L1", "local-candidate", [("candidateType", "relay"), ("ip", "192.168.1.5"),
                               ("address", "192.168.1.5"), ("port", "5000"),
                               ("protocol", "udp"), ("relayProtocol", "udp"),
                               ("url", "turn:127.0.0.1:3478?transport=udp")]),
    ("R9", "remote-candidate", [("candidateType", "host"), ("ip", "10.0.0.7"),
                                ("protocol", "tcp")]),
    ("R1", "remote-candidate", [("candidateType", "srflx"), ("address", "203.0.113.7"),
                                ("port", "40000"), ("protocol", "udp")]),
]
# Members one at a time (type byte odd), as the builder gets them; read as the
# candidate pair (second bit clear) and as the file text (set).
for first in (b"\x0d", b"\x0f"):
    put("fuzz_stats", first + b"\xff".join(
        f.encode() for oid, kind, members in STATS for k, v in members for f in (oid, kind, k, v)))
# Whole reports (type byte even): the JSON the builder writes, one with members
# written without a value, and one that is not an array.
def stats_json(objects):
    out = []
    for n, (oid, kind, members) in enumerate(objects):
        obj = {"id": oid, "timestamp": 1700000000000000 + n, "type": kind}
        for k, v in members:
            obj[k] = True if v == "true" else False if v == "false" else v
        out.append(obj)
    return json.dumps(out)
for first in (b"\x00", b"\x02"):
    put("fuzz_stats", first + stats_json(STATS).encode())
put("fuzz_stats", b"\x00" + b'[{"id":"T","type":"transport","dtlsRole": ,'
    b'"selectedCandidatePairId":"P"},\n{"id":"P","type":"candidate-pair",'
    b'"localCandidateId":"L","remoteCandidateId":"R","state":},\n'
    b'{"id":"L","type":"local-candidate","candidateType":"relay","protocol":"udp","url":\n},'
    b'{"id":"R","type":"remote-candidate","candidateType":"relay","ip":"","protocol":"tcp"}]')
put("fuzz_stats", b"\x00" + b'{"type":"transport","selectedCandidatePairId":"P"}')

# Clipboard-file descriptions: the operator's copied files (JSON and plain
# lines) and the host's list with sizes and times.
for d in [
    json.dumps({"numfiles": "2",
                "file0": {"folder": "/home/anna/Documents", "relativepath": "",
                          "filename": "report Q3.pdf"},
                "file1": {"folder": "/home/anna/Documents", "relativepath": "photos/2024",
                          "filename": "beach.jpg"}}),
    "/home/anna/Documents/report Q3.pdf\r\n/home/anna/photos/\n../etc/passwd\n",
    json.dumps({"numfiles": "3",
                "file0": {"filename": "setup.exe", "fSize": "4831232",
                          "lastWrite": "2024-05-02 10:14:07", "type": "F"},
                "file1": {"filename": "Drivers", "fSize": "0",
                          "lastWrite": "2024-04-30 08:00:00", "type": "D"},
                "file2": {"filename": "Drivers\\readme.txt", "fSize": "812",
                          "lastWrite": "2024-04-30 08:00:00", "type": "F"}}),
    '{"numfiles":"1000000000","file0":{"folder":"/x","filename":"../y"},"file7":3}',
]:
    put("fuzz_clipboard_files", d)
