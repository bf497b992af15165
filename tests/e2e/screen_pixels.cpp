/*
 * Turns a capture of the Xvfb screen into pixels for paint checks. CaptureScreen starts a shell
 * command from Wine that writes the screen to a temporary PPM, converts it to PNG and then renames
 * it into place. It polls for the renamed file and hands its bytes to ParsePpm. The resulting
 * ScreenImage answers single-pixel lookups with At and colour searches with BoxOf.
 */
#include "screen_pixels.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "setup_harness.h"

namespace e2e {

Rgb ScreenImage::At(int x, int y) const {
    // Coordinates off the image return black instead of failing.
    if (x < 0 || y < 0 || x >= width || y >= height) return {};
    // Three bytes per pixel, width pixels per row: (5, 2) on a 1024-wide screen starts at byte (2
    // * 1024 + 5) * 3 = 6159.
    const size_t at = (static_cast<size_t>(y) * width + x) * 3;
    return {rgb[at], rgb[at + 1], rgb[at + 2]};
}

Box ScreenImage::BoxOf(Rgb colour, const Box& region) const {
    // Starts inverted so a colour never found leaves an empty box. The loops also stop at the
    // image's edge, however large the region.
    Box box{width, height, -1, -1};
    for (int y = region.top; y <= region.bottom && y < height; ++y) {
        for (int x = region.left; x <= region.right && x < width; ++x) {
            if (!(At(x, y) == colour)) continue;
            if (x < box.left) box.left = x;
            if (y < box.top) box.top = y;
            if (x > box.right) box.right = x;
            if (y > box.bottom) box.bottom = y;
        }
    }
    return box;
}

namespace {

// "P6 <width> <height> 255" and the pixel bytes.
std::optional<ScreenImage> ParsePpm(const std::string& data) {
    size_t at = 0;
    // Skips whitespace, then takes the next run of non-whitespace. At the end of data it returns
    // an empty string, which fails the checks below.
    auto token = [&]() -> std::string {
        while (at < data.size() && std::isspace(static_cast<unsigned char>(data[at]))) ++at;
        const size_t start = at;
        while (at < data.size() && !std::isspace(static_cast<unsigned char>(data[at]))) ++at;
        return data.substr(start, at - start);
    };
    if (token() != "P6") return std::nullopt;
    ScreenImage image;
    image.width = std::atoi(token().c_str());
    image.height = std::atoi(token().c_str());
    if (token() != "255" || image.width <= 0 || image.height <= 0) return std::nullopt;
    // Exactly one byte follows the maximum. Skipping more whitespace could swallow pixel bytes
    // that happen to have whitespace values.
    ++at;  // the single blank after the maximum
    const size_t size = static_cast<size_t>(image.width) * image.height * 3;
    if (data.size() < at + size) return std::nullopt;
    image.rgb.assign(data.begin() + static_cast<std::ptrdiff_t>(at), data.begin() + static_cast<std::ptrdiff_t>(at + size));
    return image;
}

}  // namespace

std::optional<ScreenImage> CaptureScreen(const std::string& name) {
    const std::string folder = std::string(VT_BINARY_DIR) + "/screenshots";
    const std::string base = folder + "/" + name;
    // Any previous PPM is deleted first, and the new one only appears under this name after import
    // and convert succeed, so finding it means a complete, fresh capture.
    const std::string ready = WinePath(base + ".ppm");
    CreateDirectoryA(WinePath(folder).c_str(), nullptr);
    DeleteFileA(ready.c_str());
    Sleep(500);  // let the windows finish painting
    std::string command = "/bin/sh -c \"import -window root -depth 8 '" + base + ".tmp.ppm' && convert '" + base +
                          ".tmp.ppm' '" + base + ".png' && mv '" + base + ".tmp.ppm' '" + base + ".ppm'\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return std::nullopt;
    // The handles are closed at once; completion is detected by the file appearing, not by waiting
    // on the process.
    if (process.hThread) CloseHandle(process.hThread);
    if (process.hProcess) CloseHandle(process.hProcess);
    // Up to 150 polls 100 ms apart, about 15 seconds, then nothing is returned.
    for (int i = 0; i < 150; ++i) {
        if (auto data = ReadFileText(ready)) {
            // The PPM is removed once read; the PNG stays for people to look at.
            DeleteFileA(ready.c_str());
            return ParsePpm(*data);
        }
        Sleep(100);
    }
    return std::nullopt;
}

}  // namespace e2e
