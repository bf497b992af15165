#pragma once
// The Xvfb screen read back as pixels, for tests that check what was painted: ImageMagick's
// import writes the root window as a binary PPM (and a PNG beside it, to look at).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

struct Box {
    int left = 0, top = 0, right = -1, bottom = -1;  // inclusive; empty when right < left
    bool empty() const { return right < left; }
};

struct ScreenImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // rows top to bottom, three bytes a pixel
    Rgb At(int x, int y) const;
    // The box around every pixel of exactly this colour inside the region (inclusive).
    Box BoxOf(Rgb colour, const Box& region) const;
    Box BoxOf(Rgb colour) const { return BoxOf(colour, {0, 0, width - 1, height - 1}); }
};

// Takes the screen; screenshots/<name>.png stays in the build tree. Nothing when it failed.
std::optional<ScreenImage> CaptureScreen(const std::string& name);

}  // namespace e2e
