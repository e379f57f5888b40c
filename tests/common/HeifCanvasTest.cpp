// The canvases that the grids and overlays of a HEIF file ask for, read from files built box by
// box: where the canvas lies (after the description, in the file, split over extents), its field
// sizes, and descriptions too broken to tell.
#include "common/HeifCanvas.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using namespace vistrel;

namespace {

std::string be(std::uint64_t value, int bytes)
{
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) {
        out += static_cast<char>((value >> (8 * i)) & 0xff);
    }
    return out;
}

std::string box(const std::string& type, const std::string& body)
{
    return be(body.size() + 8, 4) + type + body;
}

// A full box: version and flags first.
std::string fullBox(const std::string& type, int version, const std::string& body)
{
    return box(type, be(std::uint64_t(version), 1) + be(0, 3) + body);
}

std::string grid(std::uint32_t width, std::uint32_t height, bool wide = false, int version = 0)
{
    const int size = wide ? 4 : 2;
    return be(std::uint64_t(version), 1) + be(wide ? 1 : 0, 1) + be(1, 1) + be(1, 1) + be(width, size) +
           be(height, size);
}

std::string overlay(std::uint32_t width, std::uint32_t height)
{
    return be(0, 1) + be(0, 1) + std::string(8, '\xff') + be(width, 2) + be(height, 2);
}

struct Item
{
    std::uint32_t id;
    std::string type;
    int construction;                                             // 0: in the file, 1: in idat
    std::vector<std::pair<std::uint64_t, std::uint64_t>> extents; // offset, length
};

// ftyp, then meta with iinf, iloc (version 1, 4-byte offsets and lengths, no base) and idat.
std::string heifFile(const std::vector<Item>& items, const std::string& idat, bool located = true)
{
    std::string infos;
    for (const Item& item : items) {
        infos += fullBox("infe", 2, be(item.id, 2) + be(0, 2) + item.type + std::string(1, '\0'));
    }
    std::string locations;
    int locatedCount = 0;
    for (const Item& item : items) {
        if (!located && item.type != "hvc1") {
            continue;
        }
        ++locatedCount;
        locations += be(item.id, 2) + be(std::uint64_t(item.construction), 2) + be(0, 2) + be(item.extents.size(), 2);
        for (const auto& [offset, length] : item.extents) {
            locations += be(offset, 4) + be(length, 4);
        }
    }
    const std::string meta =
        fullBox("meta", 0,
                fullBox("hdlr", 0, be(0, 4) + "pict" + std::string(13, '\0')) +
                    fullBox("iinf", 0, be(items.size(), 2) + infos) +
                    fullBox("iloc", 1, be(0x44, 1) + be(0x00, 1) + be(std::uint64_t(locatedCount), 2) + locations) +
                    box("idat", idat));
    return box("ftyp", "heic" + be(0, 4) + "mif1heic") + meta;
}

struct CanvasCase
{
    const char* what;
    std::string file;
    std::optional<std::uint64_t> canvas;
};

void PrintTo(const CanvasCase& c, std::ostream* out)
{
    *out << c.what;
}

class HeifCanvasTest : public ::testing::TestWithParam<CanvasCase>
{};

TEST_P(HeifCanvasTest, readsTheLargestCanvas)
{
    EXPECT_EQ(largestHeifCanvas(GetParam().file), GetParam().canvas);
}

std::vector<CanvasCase> canvasCases()
{
    const std::string tiles = grid(640, 480);
    const Item tile{1, "hvc1", 0, {{0, 10}}};
    std::vector<CanvasCase> cases{
        {"no boxes at all", "", 0},
        {"a file of one picture", heifFile({tile}, ""), 0},
        {"a grid after its description", heifFile({tile, {2, "grid", 1, {{0, tiles.size()}}}}, tiles), 640 * 480},
        {"a grid of 32-bit sizes", heifFile({tile, {2, "grid", 1, {{0, 12}}}}, grid(70000, 70000, true)),
         std::uint64_t(70000) * 70000},
        {"a grid split over two extents", heifFile({tile, {2, "grid", 1, {{0, 3}, {3, tiles.size() - 3}}}}, tiles),
         640 * 480},
        {"an extent of length 0 reaches the end", heifFile({tile, {2, "grid", 1, {{0, 0}}}}, tiles), 640 * 480},
        {"the larger of a grid and an overlay",
         heifFile({tile, {2, "grid", 1, {{0, 8}}}, {3, "iovl", 1, {{8, 14}}}}, grid(64, 48) + overlay(1000, 900)),
         1000 * 900},
        {"an extent past its data", heifFile({tile, {2, "grid", 1, {{4, 8}}}}, tiles), std::nullopt},
        {"an item given twice, as a picture and as a grid",
         heifFile({{1, "hvc1", 1, {{0, 8}}}, {1, "grid", 1, {{0, tiles.size()}}}}, tiles), 640 * 480},
        {"a grid with no location", heifFile({tile, {2, "grid", 1, {{0, 8}}}}, tiles, false), std::nullopt},
        {"a grid in another item", heifFile({tile, {2, "grid", 2, {{0, 8}}}}, tiles), std::nullopt},
        {"a grid of a later version", heifFile({tile, {2, "grid", 1, {{0, 8}}}}, grid(64, 48, false, 1)), std::nullopt},
        {"a grid cut short", heifFile({tile, {2, "grid", 1, {{0, 6}}}}, tiles), std::nullopt},
    };
    // The picture data at the end cut short, as in a file half copied: the description is whole.
    std::string cut = heifFile({tile, {2, "grid", 1, {{0, 8}}}}, tiles) + be(1000, 4) + "mdat" + "data";
    cases.push_back({"a grid before picture data cut short", cut, 640 * 480});
    // The grid's bytes in the file itself, after the description.
    std::string inFile = heifFile({tile, {2, "grid", 0, {{0, 8}}}}, "");
    const std::uint64_t at = inFile.size() + 8;
    inFile = heifFile({tile, {2, "grid", 0, {{at, 8}}}}, "") + box("mdat", grid(4000, 3000));
    cases.push_back({"a grid in the file's picture data", inFile, 4000 * 3000});
    std::string broken = heifFile({tile, {2, "grid", 1, {{0, 8}}}}, tiles);
    broken[24] = '\x7f'; // the size of meta, far past the end
    cases.push_back({"a description that runs past the end", broken, 0});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Files, HeifCanvasTest, ::testing::ValuesIn(canvasCases()));

} // namespace
