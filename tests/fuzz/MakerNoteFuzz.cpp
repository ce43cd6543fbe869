// libFuzzer target for one maker-note parser (chosen at compile time with
// ZARID_FUZZ_RICOH). Each input is read twice: as a whole file, and as the
// body of a maker note placed behind a valid JPEG/Exif frame, so that the
// mutations reach the directory decoding at once.
#include <cstddef>
#include <cstdint>
#include <span>

#include "metadata/FujifilmMakerNoteParser.hpp"
#include "metadata/MakerNoteFixtures.hpp"
#include "metadata/RicohMakerNoteParser.hpp"
#include "metadata/SpecData.hpp"

using namespace zarid;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SpecData::setCatalogueDirectoryForTesting(ZARID_CATALOGUE_DIR);
#ifdef ZARID_FUZZ_RICOH
    (void)RicohMakerNoteParser::tables();
#else
    (void)FujifilmMakerNoteParser::codeTables();
#endif
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    test::Bytes note;
#ifdef ZARID_FUZZ_RICOH
    (void)RicohMakerNoteParser::parseBytes(bytes);
    // "RICOH", 0, a byte-order mark chosen by the first input byte, then the input.
    note = {'R', 'I', 'C', 'O', 'H', 0};
    const bool big = size > 0 && (data[0] & 1);
    note.push_back(big ? 'M' : 'I');
    note.push_back(big ? 'M' : 'I');
    note.insert(note.end(), bytes.begin() + (size > 0 ? 1 : 0), bytes.end());
    (void)RicohMakerNoteParser::parseBytes(test::jpegWithMakerNote(note, big));
#else
    (void)FujifilmMakerNoteParser::parseBytes(bytes);
    // "FUJIFILM", the directory offset 12, then the input as the directory.
    note = {'F', 'U', 'J', 'I', 'F', 'I', 'L', 'M', 12, 0, 0, 0};
    note.insert(note.end(), bytes.begin(), bytes.end());
    (void)FujifilmMakerNoteParser::parseBytes(test::jpegWithMakerNote(note, size > 0 && (data[0] & 1)));
#endif
    return 0;
}
