// Camera answers as they come off the wire: whole transactions through the
// transport over a link that plays the input back in packets, plus header
// and string decoding and the display of read-back values.
#include <cstdint>
#include <cstring>
#include <deque>

#include "camera/FujifilmRecipeWriter.hpp"
#include "camera/PTPContainer.hpp"
#include "camera/PtpTransport.hpp"
#include "metadata/SpecData.hpp"

using namespace zarid;

namespace {

// Plays back the fuzz input as IN packets; takes every write.
class ReplayLink : public UsbPtpLink {
public:
    ReplayLink(const std::uint8_t* data, std::size_t size, std::size_t packet) : packet_(packet) {
        // The first bytes choose where packets end, so short packets and
        // zero-length packets land anywhere.
        std::size_t at = 0;
        while (at < size) {
            const std::size_t n = std::min<std::size_t>(size - at, 1 + (data[at] % packet_));
            packets_.emplace_back(data + at + 1, data + std::min(size, at + 1 + n));
            at += 1 + n;
        }
    }
    UsbStatus open() override { return UsbStatus::ok; }
    void close() override {}
    UsbTransfer write(std::span<const std::uint8_t> bytes, std::chrono::milliseconds) override {
        return {UsbStatus::ok, bytes.size()};
    }
    UsbTransfer read(std::span<std::uint8_t> buffer, std::chrono::milliseconds) override {
        if (packets_.empty()) return {UsbStatus::timedOut, 0};
        std::size_t filled = 0;
        while (!packets_.empty()) {
            Bytes& p = packets_.front();
            const std::size_t n = std::min(p.size(), buffer.size() - filled);
            if (n > 0) std::memcpy(buffer.data() + filled, p.data(), n);
            filled += n;
            const bool shortPacket = p.size() < packet_;
            packets_.pop_front();
            if (shortPacket || filled == buffer.size()) break;
        }
        return {UsbStatus::ok, filled};
    }
    UsbStatus clearHalt(UsbEndpoint) override { return UsbStatus::ok; }
    std::size_t packetSize() const override { return packet_; }

private:
    std::size_t packet_;
    std::deque<Bytes> packets_;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SpecData::setCatalogueDirectoryForTesting(ZARID_CATALOGUE_DIR);
    (void)SpecData::fujifilmPTP();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteView bytes(data, size);
    if (const auto header = PTPContainer::decodeHeader(bytes)) (void)header->encoded();
    (void)decodePTPString(bytes);
    (void)readUInt16LE(bytes, size > 3 ? data[0] : 0);
    (void)readUInt32LE(bytes, size > 3 ? data[1] : 0);
    using K = FujifilmRecipeWriter::WriteStep::ValueKind;
    for (const K kind : {K::uint16, K::int16, K::toneX10, K::noiseReduction, K::ptpString})
        (void)FujifilmRecipeWriter::describeValue(bytes, kind);
    const FujifilmRecipeWriter::WriteStep step{0xD18D, encodePTPString("MY RECIPE"), "Name", K::ptpString};
    (void)FujifilmRecipeWriter::verifyReadBack(step, bytes);

    // Two transactions, so stale and late answers are met too.
    ReplayLink link(data, size, size > 0 && (data[0] & 1) ? 64 : 512);
    PtpTransport transport(link, std::chrono::milliseconds(1));
    const std::uint32_t p[] = {0xD18C};
    const Bytes payload = uint16Payload(3);
    for (std::uint32_t tid = 1; tid <= 2; ++tid) {
        try {
            const CommandResult r = transport.transact(
                PTPContainer::makeCommand(PTPOperation::getDevicePropValue, p),
                tid == 2 ? std::optional<ByteView>(payload) : std::nullopt, tid, PTPSessionError::sessionClosed());
            if (r.responseData.size() > PtpTransport::kMaxContainer) __builtin_trap();
            (void)decodePTPString(r.responseData);
        } catch (const PTPSessionError&) {
        }
    }
    return 0;
}
