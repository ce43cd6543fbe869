// The PTP session and its transport against the simulated body: transaction
// IDs, zero-length packets, failures of the link and of the camera.
#include "camera/CameraTestSupport.hpp"

#include <gtest/gtest.h>

using namespace zarid;
using namespace zarid::test;

namespace {

const FujifilmPTPSpec& sessionSpec() { return SpecData::fujifilmPTP(); }
std::uint16_t selector() { return sessionSpec().propertyCodes.slotSelector; }

// Runs fn and returns a copy of the PTPSessionError it throws, so that a test can check kind and
// text separately. An exception of another type passes through to the test. If nothing is thrown
// the test is marked as failed, and the returned error lets the caller's checks go on.
PTPSessionError errorOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const PTPSessionError& e) {
        return e;
    }
    ADD_FAILURE() << "no PTPSessionError";
    return PTPSessionError::framework("none");
}

} // namespace

TEST(PTPSession, OpensReadsAndClosesWithRisingTransactionIDs) {
    SimulatedFujifilmCamera camera(sessionSpec());
    camera.setCurrentSlot(4);
    auto session = sessionOn(camera);
    EXPECT_EQ(session->getDevicePropValue(selector()), 4); // opens first
    EXPECT_TRUE(session->isOpen());
    EXPECT_EQ(session->getDevicePropValue(selector()), 4);
    session->open(); // nothing sent
    session->close();
    session->close(); // nothing sent
    EXPECT_FALSE(camera.sessionOpen());
    // OpenSession carries ID 0 and the IDs then rise by one through the close. The repeated open()
    // and close() would show up here as extra entries.
    EXPECT_EQ(camera.transcript(), (std::vector<std::string>{"claim", "open 0", "get D18C 1", "get D18C 2", "close 3",
                                                             "release"}));
    EXPECT_TRUE(camera.violations().empty());
    EXPECT_EQ(camera.pendingPackets(), 0u);
}

TEST(PTPSession, ZeroLengthPacketsEndTransfersOfWholePackets) {
    // With 16-byte packets every 16-byte command needs a zero-length packet,
    // and the camera sends one after each 16-byte container.
    SimulatedFujifilmCamera camera(sessionSpec(), 16);
    camera.setSlotName(2, "AB"); // a 12 + 7 byte data container: two packets
    auto session = sessionOn(camera);
    session->open();
    const std::uint32_t p[] = {selector()};
    // The data container is 12 + 2 = 14 bytes, less than a packet, so it ends by itself and adds
    // nothing to the zero-length packets counted below.
    const Bytes two = uint16Payload(2);
    const auto set = session->sendCommand(PTPContainer::makeCommand(PTPOperation::setDevicePropValue, p), ByteView(two));
    PTPSession::checkResponse(set.responseHeader);
    const std::uint32_t n[] = {sessionSpec().propertyCodes.slotName};
    const auto get = session->sendCommand(PTPContainer::makeCommand(PTPOperation::getDevicePropValue, n));
    EXPECT_EQ(decodePTPString(get.responseData), "AB");
    session->close();
    // The streamed text is evaluated when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(camera.violations().empty()) << camera.violations().front();
    // open (16 bytes), set, get: a ZLP each; close is 12 bytes.
    EXPECT_EQ(camera.hostZeroLengthPackets(), 3);
    EXPECT_EQ(camera.pendingPackets(), 0u);
}

TEST(PTPSession, SessionAlreadyOpenCountsAsOpenAndOtherCodesAreLogged) {
    LogCapture log;
    SimulatedFujifilmCamera camera(sessionSpec());
    camera.switches().sessionAlreadyOpen = true;
    // As the answer to OpenSession the code 0x201E lets the session count as open, but as the
    // answer to a Get it is a refusal like the other two.
    camera.switches().refuseGet[0xD1A2] = 0x201E;
    camera.switches().refuseGet[0xD1A0] = 0x2019;
    camera.switches().refuseGet[0xD19F] = 0x2002;
    auto session = sessionOn(camera);
    session->open();
    EXPECT_TRUE(session->isOpen());
    const auto e1 = errorOf([&] { session->getDevicePropValue(0xD1A2); });
    EXPECT_EQ(e1.description(), "The camera rejected the write (PTP response 0x201E).");
    EXPECT_TRUE(log.contains("PTPSession: PTP non-OK response 0x201E"));
    const auto e2 = errorOf([&] { session->getDevicePropValue(0xD1A0); });
    EXPECT_EQ(e2.description(), "The camera is busy (PTP 0x2019 DeviceBusy). Wait a moment and try again.");
    EXPECT_TRUE(log.contains("PTPSession: PTP non-OK response deviceBusy"));
    const auto e3 = errorOf([&] { session->getDevicePropValue(0xD19F); });
    EXPECT_EQ(e3.description(), "The camera rejected the write (PTP response 0x2002).");
    EXPECT_TRUE(log.contains("PTP non-OK response generalError"));
}

TEST(PTPSession, ShortDataAndMalformedContainers) {
    {
        SimulatedFujifilmCamera camera(sessionSpec());
        // The body answers OK but cuts the two-byte value to one, so the failure has to come from
        // the size of the data and not from the response code.
        camera.switches().oneByteGet = selector();
        auto session = sessionOn(camera);
        EXPECT_EQ(errorOf([&] { session->getDevicePropValue(selector()); }).kind(),
                  PTPSessionError::Kind::malformedResponse);
    }
    using G = SimulatedFujifilmCamera::Garble;
    for (const G garble : {G::shortContainer, G::garbage, G::oversized}) {
        // Each kind of damage gets its own camera, because garbleAtCommand refers to a command
        // count that is not reset between sessions.
        SimulatedFujifilmCamera camera(sessionSpec());
        camera.switches().garble = garble;
        camera.switches().garbleAtCommand = 2; // the first Get's data container
        auto session = sessionOn(camera);
        EXPECT_EQ(errorOf([&] { session->getDevicePropValue(selector()); }).kind(),
                  PTPSessionError::Kind::malformedResponse)
            << static_cast<int>(garble);
    }
}

TEST(PTPSession, LinkFailures) {
    struct Case {
        std::function<void(SimulatedFujifilmCamera&)> arrange;
        PTPSessionError::Kind kind;
        std::string description;
    };
    // The first three cases fail at the claim, the next two during OpenSession, and the last lets
    // the session open and refuses the Get itself. Command 1 in silentAtCommand is therefore the
    // open, which gets no answer.
    const Case cases[] = {
        {[](auto& c) { c.switches().noPtpInterface = true; }, PTPSessionError::Kind::cannotOpenSession,
         PTPSessionError::cannotOpenSession().description()},
        {[](auto& c) { c.switches().accessDenied = true; }, PTPSessionError::Kind::framework, PTPLinkText::access},
        {[](auto& c) { c.switches().busy = true; }, PTPSessionError::Kind::framework, PTPLinkText::busy},
        {[](auto& c) { c.switches().unplugDuringOpen = true; }, PTPSessionError::Kind::sessionClosed,
         PTPSessionError::sessionClosed().description()},
        {[](auto& c) { c.switches().silentAtCommand = 1; }, PTPSessionError::Kind::framework, PTPLinkText::timedOut},
        {[](auto& c) { c.switches().refuseGet[0xD18C] = 0x2003; }, PTPSessionError::Kind::responseCode,
         "The camera reports no open session (PTP 0x2003). Unplug and re-plug the cable."},
    };
    for (const Case& c : cases) {
        SimulatedFujifilmCamera camera(sessionSpec());
        c.arrange(camera);
        auto session = sessionOn(camera);
        // One Get serves all the cases, since it opens the session first.
        const auto e = errorOf([&] { session->getDevicePropValue(selector()); });
        EXPECT_EQ(e.kind(), c.kind) << c.description;
        EXPECT_EQ(e.description(), c.description);
    }
}

TEST(PTPSession, UnplugAfterOpenIsAFrameworkFailureWithOurText) {
    SimulatedFujifilmCamera camera(sessionSpec());
    // The open is command 1. When the next command arrives the camera has had its one command and
    // goes away without counting it, so the Get fails while the session is open.
    camera.switches().unplugAfterCommands = 1;
    auto session = sessionOn(camera);
    session->open();
    const auto e = errorOf([&] { session->getDevicePropValue(selector()); });
    EXPECT_EQ(e.kind(), PTPSessionError::Kind::framework);
    EXPECT_EQ(e.description(), PTPLinkText::disconnected);
    session->close(); // nothing to send to a camera that is gone; the link is released
    EXPECT_FALSE(session->isOpen());
}

TEST(PTPSession, StallClearsTheHaltAndTheNextCommandWorks) {
    SimulatedFujifilmCamera camera(sessionSpec());
    // Command 2 is the Get with ID 1. Its answer is still queued behind the stall, so the second
    // Get has to read past it to reach the answer with ID 2.
    camera.switches().stallAtCommand = 2;
    auto session = sessionOn(camera);
    const auto e = errorOf([&] { session->getDevicePropValue(selector()); });
    EXPECT_EQ(e.description(), PTPLinkText::stalled);
    // transcript() returns a copy, so one copy is kept here: begin and end must come from the same
    // vector.
    const auto t = camera.transcript();
    EXPECT_NE(std::find(t.begin(), t.end(), "clear-halt in"), t.end());
    // The stalled answer is dropped by its transaction ID.
    EXPECT_EQ(session->getDevicePropValue(selector()), 1);
}

TEST(PTPSession, ALateAnswerIsDroppedByItsTransactionID) {
    SimulatedFujifilmCamera camera(sessionSpec());
    camera.setCurrentSlot(5);
    camera.switches().silentAtCommand = 2;
    camera.switches().lateAnswer = true;
    auto session = sessionOn(camera);
    EXPECT_EQ(errorOf([&] { session->getDevicePropValue(selector()); }).description(), PTPLinkText::timedOut);
    // The question differs from the one that timed out, so taking the late two-byte slot number
    // for this answer would not give the name. The IDs run 0 for the open, 1 for the lost Get and
    // 2 for this one.
    const std::uint32_t p[] = {sessionSpec().propertyCodes.slotName};
    const auto r = session->sendCommand(PTPContainer::makeCommand(PTPOperation::getDevicePropValue, p));
    EXPECT_EQ(r.responseHeader.transactionID, 2u);
    EXPECT_EQ(decodePTPString(r.responseData), "CUSTOM 5");
}

TEST(PTPSession, OneSessionPerDeviceAtATime) {
    SimulatedFujifilmCamera camera(sessionSpec());
    auto first = sessionOn(camera, "3-1.4");
    auto second = sessionOn(camera, "3-1.4");
    first->open();
    const auto e = errorOf([&] { second->open(); });
    EXPECT_EQ(e.description(), PTPLinkText::inUse);
    EXPECT_FALSE(second->isOpen());
    first->close();
    // close() has freed the device for the second session, which starts again with an OpenSession
    // of ID 0; the camera accepts that whatever ID came before.
    second->open();
    EXPECT_TRUE(second->isOpen());
    second->close();
    EXPECT_TRUE(camera.violations().empty());
}
