// The readers of the print manager's answers against a scripted peer (see ScriptedLink.h): the
// identity check (TDM::checkPrinter) and the device's answers to a document handed over without
// a print manager (DocumentHandOver, [RB4700] active off). The first input byte chooses:
//   bit 0 clear: the identity check; bit 1 force, bit 2 showError, bits 3-4 the expected identity
//                ("", "PK6100", "K", one longer than the answer), bit 5 card slips to the printer;
//   bit 0 set:   the hand-over of one of eight documents (bits 1-3), one of each answer kind.
// The rest is the peer's script. Whatever the peer does:
// - the identity check raises nothing, passes exactly when the expected identity is empty or
//   within the 8 bytes that came in time (and the link did not break first), shows its box only
//   with showError and only when it fails;
// - the hand-over writes the document (and the information query where the document lacks it)
//   and nothing else, writes the status file the device's answer calls for with exactly the
//   bytes the answer table gives, or none; what escapes is a connect or write error, or the
//   link's own error where the peer hung up or sent a line past the line bound, never -2003;
// - the link is closed afterwards, and after the information answer the read timeout is the
//   print manager's again;
// - a peer that falls silent is given up within a few reads.
#include "RecordingFiles.h"
#include "ScriptedLink.h"

#include "hub/UnitDM.h"
#include "platform/Files.h"
#include "printing/DocumentHandOver.h"
#include "shared/Define.h"
#include "shared/Exceptioncorvane.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

const std::string ETX(1, '\x03');
const std::string ESC(1, '\x1b');

struct Document {
    std::string bytes;
    bool kindA, kindB, kindC, kindD;
};

// One document of each answer kind, with the kinds its first letter gives. Built on first use:
// the header constants are globals of the core.
const std::vector<Document>& documents() {
    static const std::vector<Document> all = {
        {HeaderConstants::emptyFrameG, false, false, true, false},
        {ESC + "qDATA" + ESC + "e", false, false, true, false},
        {ESC + "CDATA" + ESC + "e", false, false, true, true},
        {HeaderConstants::emptyFrameI, true, false, false, false},
        {HeaderConstants::escDc1 + "DATA" + ESC + "e", true, false, false, false},
        {ESC + "bTEXT" + ESC + "e", true, false, false, false},
        {HeaderConstants::emptyFrameIUpper, true, false, false, false},
        {ESC + "nTEXT" + ESC + "e", false, true, false, false},
    };
    return all;
}

const std::string identities[] = {"", "PK6100", "K", "PK6100-LONG"};

constexpr int infoWait = 700;
constexpr int readTimeout = 300;
constexpr int pmReadTimeout = 1500;

struct Peer {
    // One step of the 'R' escape is 4096 bytes: the line bound (16 KiB) and the longest counted
    // answer (64 KiB) lie within reach, and 256 steps (1 MiB) go far past them.
    ScriptedLink link{4096};
    ScriptedOperator answers{link};
    RecordingFiles files;
};

std::string byteText(int byte) {
    return std::string(1, static_cast<char>(byte));
}

void identityCheck(TDM& dm, Peer& peer, std::uint8_t choice) {
    const bool force = choice & 2;
    const bool showError = choice & 4;
    const std::string& identity = identities[(choice >> 3) & 3];
    dm.config().pmIdentif = identity;
    dm.config().controlFlag = (choice & 32) ? 1 : 0;

    const bool passed = dm.checkPrinter(force, showError);

    const ScriptedLink& link = peer.link;
    if (!force && !(choice & 32)) {
        FUZZ_CHECK(passed && link.writes().empty() && link.pieces().empty());
        return;
    }
    if (!link.writes().empty()) {
        FUZZ_CHECK(link.writes().size() == 1);
        FUZZ_CHECK(link.writes()[0].bytes == HeaderConstants::emptyFrameI);
    }
    FUZZ_CHECK(link.pieces().size() <= 1);
    const std::string answer =
        link.pieces().empty() ? std::string() : link.pieces()[0].value_or(std::string());
    FUZZ_CHECK(answer.empty() || answer.size() == 8);
    const bool expected =
        !link.pieces().empty() && (identity.empty() || answer.find(identity) != std::string::npos);
    FUZZ_CHECK(passed == expected);
    FUZZ_CHECK(peer.answers.shown().size() == (showError && !passed ? 1u : 0u));
}

// The status file the answer table gives for what the peer sent, or nothing.
std::optional<std::string> expectedStatusFile(int which, const ScriptedLink& link) {
    const auto& reads = link.reads();
    const auto& pieces = link.pieces();
    const auto piece = [&pieces](std::size_t i) {
        return i < pieces.size() ? pieces[i] : std::nullopt;
    };
    switch (which) {
    case 0:
        return piece(0).value_or(std::string()) + ETX;
    case 1:
        if (reads.empty() || reads[0] < 0) {
            return std::nullopt;
        }
        if (reads[0] != 0x06) {
            return byteText(reads[0]);
        }
        if (reads.size() < 3 || reads[1] < 0 || reads[2] < 0) {
            return std::nullopt;
        }
        if (piece(0)) {
            FUZZ_CHECK(piece(0)->size() == static_cast<std::size_t>(reads[1] * 256 + reads[2]));
        }
        return piece(0).value_or(std::string());
    case 2:
        if (reads.empty() || reads[0] < 0) {
            return std::nullopt;
        }
        return byteText(reads[0]);
    case 3:
        return piece(0).value_or(std::string());
    case 4:
        if (!piece(0)) {
            return std::nullopt;
        }
        return (*piece(0))[2] == '\0' ? "9999\r\n1\r\n" : "9999\r\n0\r\n";
    case 5:
    case 6:
        if (!piece(0) || piece(0)->empty()) {
            return std::nullopt;
        }
        return *piece(0) + ETX;
    default:
        return std::nullopt;
    }
}

void handOver(TDM& dm, Peer& peer, std::uint8_t choice) {
    const int which = (choice >> 1) & 7;
    const Document& document = documents()[which];
    dm.docKindA = document.kindA;
    dm.docKindB = document.kindB;
    dm.docKindC = document.kindC;
    dm.docKindD = document.kindD;
    dm.docHasCardPayment = false;
    peer.files.clear();

    DocumentHandOver handOver(dm, fuzzClock(), peer.files);
    bool escaped = false;
    try {
        FUZZ_CHECK(handOver.handOverDocument(document.bytes, true, false));
    } catch (const payException& error) {
        escaped = true;
        FUZZ_CHECK(error.getCode() == PAY_ERR_CONNECT_TIMEOUT ||
                   error.getCode() == PAY_ERR_TCP_WRITE);
        FUZZ_CHECK(error.getCode() != PAY_ERR_TCP_WRITE || peer.link.writeFailed());
    } catch (const TcpError& error) {
        escaped = true;
        if (error.kind() == TcpError::Kind::LineTooLong) {
            FUZZ_CHECK(which == 0 || which == 5 || which == 6);
        } else {
            FUZZ_CHECK(error.kind() == TcpError::Kind::PeerClosed ||
                       error.kind() == TcpError::Kind::SocketError);
            FUZZ_CHECK(peer.link.broke());
        }
    }

    const ScriptedLink& link = peer.link;
    const auto& writes = link.writes();
    if (!writes.empty()) {
        FUZZ_CHECK(writes[0].bytes == document.bytes);
        FUZZ_CHECK(writes.size() <= (which == 5 ? 2u : 1u));
        if (writes.size() == 2) {
            FUZZ_CHECK(writes[1].bytes == HeaderConstants::emptyFrameIUpper);
        }
    }
    if (which == 7) {
        FUZZ_CHECK(link.reads().empty() && link.pieces().empty());
    }
    if (which == 5 || which == 6) {
        FUZZ_CHECK(dm.printManagerLinkSettings().readTimeout == pmReadTimeout);
    }
    if (escaped) {
        FUZZ_CHECK(peer.files.writes == 0);
        return;
    }
    const std::optional<std::string> expected = expectedStatusFile(which, link);
    FUZZ_CHECK(peer.files.writes == (expected ? 1 : 0));
    if (expected) {
        const StatusFilePaths paths = statusFilePaths(dm.config());
        const bool fmSts = document.kindC;
        const auto file =
            peer.files.written.find((fmSts ? paths.answerFmSts : paths.answerInfoTxt).string());
        FUZZ_CHECK(file != peer.files.written.end() && file->second == *expected);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The peer before the hub: the hub closes the link when it goes at exit.
    static Peer peer;
    TDM& dm = fuzzHub();
    static const bool installed = [&dm] {
        dm.replaceTransport(dm.IdTCPClientRb, &peer.link);
        return true;
    }();
    (void)installed;

    PayConfig& config = dm.config();
    dm.configurePrintManagerLink("print-manager", 4700, 1000, pmReadTimeout, infoWait);
    config.prnEnable = true;
    config.pmActive = false;
    config.readTimeout = readTimeout;
    config.infoPath = "answers/info.txt";
    dropFuzzHubLog();
    peer.link.load(data + 1, size - 1);
    peer.answers.clear();

    if (data[0] & 1) {
        handOver(dm, peer, data[0]);
    } else {
        identityCheck(dm, peer, data[0]);
    }
    FUZZ_CHECK(!peer.link.connected() && !dm.pmConnected);
    FUZZ_CHECK(peer.link.silentReadsAtEnd() <= 4);
    return 0;
}
