/*
 * Builds and reads the Windows version resource as a tree of length-prefixed nodes, parses version
 * strings and .ico files, and rewrites a program image's resources with a brand.
 * MakeVersionResource assembles nodes inside-out with Node, which pads each piece to four bytes
 * and writes the node's length last. ReadVersionResource walks the same layout with ReadNode and
 * ForEachChild. ApplyBrand drops the image's version resources and, given an icon, its first icon
 * group with the images only that group uses. It then appends the new version resource, the
 * IconImages from ParseIconFile under fresh IDs, and a rebuilt group.
 */
#include "builder/brand.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <set>

#include "builder/code_page.h"
#include "format/little_endian.h"

namespace builder {
namespace {

using format::Load16;
using format::Load32;
using format::Store16;
using format::Store32;

// VS_VERSIONINFO: nodes of (length, value length, type, key, value, children), each on a
// 4-byte boundary.
constexpr std::size_t NODE_HEADER_SIZE = 6;
constexpr std::size_t NODE_ALIGNMENT = 4;
// The node's type field: 0 for a binary value, 1 for a text value whose value length counts UTF-16
// units.
constexpr uint16_t NODE_BINARY = 0;
constexpr uint16_t NODE_TEXT = 1;
constexpr uint32_t FIXED_SIGNATURE = 0xFEEF04BD;
constexpr uint32_t FIXED_STRUCTURE_VERSION = 0x00010000;
constexpr uint32_t FIXED_FLAGS_MASK = 0x3F;   // VS_FFI_FILEFLAGSMASK
constexpr uint32_t FIXED_OS_NT_WINDOWS32 = 0x00040004;
constexpr uint32_t FIXED_TYPE_APP = 1;
// The fixed part holds thirteen 32-bit fields, 52 bytes. The FIXED_*_VERSION and *_AT values are
// byte offsets into it, and each version takes two fields, high then low.
constexpr std::size_t FIXED_INFO_SIZE = 52;
constexpr std::size_t FIXED_FILE_VERSION = 8;
constexpr std::size_t FIXED_PRODUCT_VERSION = 16;
constexpr std::size_t FIXED_FLAGS_MASK_AT = 24;
constexpr std::size_t FIXED_OS_AT = 32;
constexpr std::size_t FIXED_TYPE_AT = 36;
constexpr const char16_t* ROOT_KEY = u"VS_VERSION_INFO";
constexpr const char16_t* STRINGS_KEY = u"StringFileInfo";
constexpr const char16_t* STRING_TABLE_KEY = u"040904B0";  // US English, Unicode
constexpr const char16_t* VARIABLES_KEY = u"VarFileInfo";
constexpr const char16_t* TRANSLATION_KEY = u"Translation";
// Language in the low 16 bits and code page in the high 16 bits, stored as one little-endian
// 32-bit word.
constexpr uint32_t TRANSLATION = pe::LANGUAGE_ENGLISH_US | pe::CODE_PAGE_UNICODE << 16;
// Every version resource written gets the numeric name 1.
constexpr uint16_t VERSION_RESOURCE_NAME = 1;

// .ico files and icon groups.
constexpr std::size_t ICON_DIRECTORY_SIZE = 6;
// .ico directory entries are 16 bytes and end with a 32-bit offset into the file. Group entries in
// a resource are 14 bytes and end with a 16-bit icon resource ID instead; both keep the size at
// byte 8.
constexpr std::size_t ICON_FILE_ENTRY_SIZE = 16;
constexpr std::size_t ICON_GROUP_ENTRY_SIZE = 14;
constexpr uint16_t ICON_TYPE = 1;
// Upper bound on images per .ico file, enforced by ParseIconFile.
constexpr std::size_t MAX_ICON_IMAGES = 64;
constexpr uint8_t PNG_SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// A bitmap image starts with a header whose first 32-bit field is its own size; IsPicture tests
// for this value.
constexpr uint32_t BITMAP_HEADER_SIZE = 40;

// Decodes UTF-8 by its lead byte: below 0x80 one byte, below 0xE0 two, below 0xF0 three, otherwise
// four. Code points from 0x10000 up become a surrogate pair. For U+1F600, subtracting 0x10000
// leaves 0xF600, giving 0xD800+0x3D = 0xD83D and 0xDC00+0x200 = 0xDE00.
std::u16string ToUtf16(std::string_view text) {
    std::u16string out;
    if (!IsUtf8(text)) {  // bytes in the code page already: taken as Latin-1
        for (unsigned char c : text) out.push_back(c);
        return out;
    }
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        uint32_t code = extra == 0 ? c : extra == 1 ? c & 0x1F : extra == 2 ? c & 0x0F : c & 0x07;
        for (int k = 1; k <= extra; ++k) code = code << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += 1 + extra;
        if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
    }
    return out;
}

// Inverse of ToUtf16. A high surrogate followed by a low one is joined into one code point and
// consumes both units; any other unit, a lone surrogate included, is encoded by its own value as
// one to three bytes.
std::string ToUtf8(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        uint32_t code = text[i];
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | code >> 6));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | code >> 12));
            out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | code >> 18));
            out.push_back(static_cast<char>(0x80 | (code >> 12 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return out;
}

// Alignment is measured from the start of the vector, which Node makes the start of the node.
// Children are only appended at four-byte boundaries of their parent, so this lines up across the
// whole resource.
void Pad(std::vector<uint8_t>& bytes) {
    while (bytes.size() % NODE_ALIGNMENT != 0) bytes.push_back(0);
}

// Writes UTF-16 little-endian plus a zero unit; every node key and every string value goes through
// here.
void PutText16(std::vector<uint8_t>& bytes, std::u16string_view text) {
    for (char16_t c : text) {
        bytes.push_back(static_cast<uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
}

// One node; valueLength counts bytes for a binary node and characters (with the zero) for a text.
std::vector<uint8_t> Node(std::u16string_view key, uint16_t type, const std::vector<uint8_t>& value,
                          uint16_t valueLength, const std::vector<std::vector<uint8_t>>& children) {
    // The header is reserved as zeros and filled in last, because its length covers the key,
    // padding, value and all children, which are only known once appended.
    std::vector<uint8_t> bytes(NODE_HEADER_SIZE, 0);
    PutText16(bytes, key);
    Pad(bytes);
    bytes.insert(bytes.end(), value.begin(), value.end());
    for (const auto& child : children) {
        Pad(bytes);
        bytes.insert(bytes.end(), child.begin(), child.end());
    }
    // The length stops at the last child's end with no trailing padding; a parent pads before the
    // next sibling instead.
    Store16(bytes.data(), static_cast<uint16_t>(bytes.size()));
    Store16(bytes.data() + 2, valueLength);
    Store16(bytes.data() + 4, type);
    return bytes;
}

uint32_t High(const std::array<uint16_t, 4>& v) { return uint32_t{v[0]} << 16 | v[1]; }
uint32_t Low(const std::array<uint16_t, 4>& v) { return uint32_t{v[2]} << 16 | v[3]; }

// A node read in place: its key, its value's bytes and the bytes of its children.
struct NodeView {
    std::u16string key;
    uint16_t type = 0;
    std::span<const uint8_t> value, children;
};

// Parses one node at the front of bytes. length receives the declared length, which ForEachChild
// rounds up to four to reach the next sibling. Fails when the header, the declared length or the
// key's zero unit lie outside the bytes.
bool ReadNode(std::span<const uint8_t> bytes, NodeView& node, std::size_t& length) {
    if (bytes.size() < NODE_HEADER_SIZE) return false;
    length = Load16(bytes.data());
    const std::size_t valueLength = Load16(bytes.data() + 2);
    node.type = Load16(bytes.data() + 4);
    if (length < NODE_HEADER_SIZE || length > bytes.size()) return false;
    std::size_t at = NODE_HEADER_SIZE;
    node.key.clear();
    for (;; at += 2) {
        if (at + 2 > length) return false;
        const char16_t c = Load16(bytes.data() + at);
        if (c == 0) break;
        node.key.push_back(c);
    }
    // Rounds past the key's zero unit to the next four-byte boundary: the root's 15-unit key ends
    // at 6+32 = 38, so its value starts at 40.
    at = (at + 2 + NODE_ALIGNMENT - 1) / NODE_ALIGNMENT * NODE_ALIGNMENT;
    // Text values count UTF-16 units, so their byte size is twice the value length.
    const std::size_t valueBytes = node.type == NODE_TEXT ? valueLength * 2 : valueLength;
    // A value that doesn't fit is tolerated only when empty, and is then placed at the node's end;
    // a non-empty one rejects the node.
    if (at > length || valueBytes > length - at) {
        if (valueBytes != 0) return false;
        at = length;
    }
    node.value = bytes.subspan(at, valueBytes);
    // Children start after the value rounded up to four, clamped to the node's end so the span is
    // never negative.
    at = std::min(length, (at + valueBytes + NODE_ALIGNMENT - 1) / NODE_ALIGNMENT * NODE_ALIGNMENT);
    node.children = bytes.subspan(at, length - at);
    return true;
}

// Calls take(child) for each child node; false when one runs past its parent.
template <class Take>
bool ForEachChild(std::span<const uint8_t> children, Take take) {
    // Advances by each child's length rounded up to four until the offset reaches the span's end.
    // A child that fails to parse, or a take returning false, ends the walk with false.
    std::size_t at = 0;
    while (at < children.size()) {
        NodeView child;
        std::size_t length = 0;
        if (!ReadNode(children.subspan(at), child, length)) return false;
        if (!take(child)) return false;
        at = (at + length + NODE_ALIGNMENT - 1) / NODE_ALIGNMENT * NODE_ALIGNMENT;
    }
    return true;
}

// Reads UTF-16 units up to the first zero or the value's end; an odd trailing byte is ignored.
std::u16string TextValue(std::span<const uint8_t> value) {
    std::u16string text;
    for (std::size_t i = 0; i + 1 < value.size(); i += 2) {
        const char16_t c = Load16(value.data() + i);
        if (c == 0) break;
        text.push_back(c);
    }
    return text;
}

// Accepts a PNG by its eight-byte signature, otherwise a bitmap by its header's size field;
// nothing beyond these first bytes is checked.
bool IsPicture(std::span<const uint8_t> bytes) {
    if (bytes.size() >= sizeof PNG_SIGNATURE && std::equal(std::begin(PNG_SIGNATURE), std::end(PNG_SIGNATURE), bytes.begin()))
        return true;
    return bytes.size() >= BITMAP_HEADER_SIZE && Load32(bytes.data()) == BITMAP_HEADER_SIZE;
}

}  // namespace

// Fills the fixed part's signature, structure version, both versions, flags mask, OS and type; the
// other fields stay zero. It then builds string nodes, the one table, StringFileInfo, Translation,
// VarFileInfo and finally the root, with the fixed part as its binary value.
std::vector<uint8_t> MakeVersionResource(const VersionInfo& info) {
    std::vector<uint8_t> fixed(FIXED_INFO_SIZE, 0);
    Store32(fixed.data(), FIXED_SIGNATURE);
    Store32(fixed.data() + 4, FIXED_STRUCTURE_VERSION);
    Store32(fixed.data() + FIXED_FILE_VERSION, High(info.fileVersion));
    Store32(fixed.data() + FIXED_FILE_VERSION + 4, Low(info.fileVersion));
    Store32(fixed.data() + FIXED_PRODUCT_VERSION, High(info.productVersion));
    Store32(fixed.data() + FIXED_PRODUCT_VERSION + 4, Low(info.productVersion));
    Store32(fixed.data() + FIXED_FLAGS_MASK_AT, FIXED_FLAGS_MASK);
    Store32(fixed.data() + FIXED_OS_AT, FIXED_OS_NT_WINDOWS32);
    Store32(fixed.data() + FIXED_TYPE_AT, FIXED_TYPE_APP);

    std::vector<std::vector<uint8_t>> strings;
    for (const auto& [key, value] : info.strings) {
        // An empty text gets no node; the map's key order fixes the order of the string nodes.
        if (value.empty()) continue;
        const std::u16string text = ToUtf16(value);
        std::vector<uint8_t> bytes;
        PutText16(bytes, text);
        // A text node's value length is in units including the zero: "abc" gives 4.
        strings.push_back(Node(ToUtf16(key), NODE_TEXT, bytes, static_cast<uint16_t>(text.size() + 1), {}));
    }
    // Container nodes carry no value, so their value length is 0.
    const auto table = Node(STRING_TABLE_KEY, NODE_TEXT, {}, 0, strings);
    const auto stringInfo = Node(STRINGS_KEY, NODE_TEXT, {}, 0, {table});
    std::vector<uint8_t> translation(4);
    Store32(translation.data(), TRANSLATION);
    const auto variable = Node(TRANSLATION_KEY, NODE_BINARY, translation, static_cast<uint16_t>(translation.size()), {});
    const auto variableInfo = Node(VARIABLES_KEY, NODE_TEXT, {}, 0, {variable});
    return Node(ROOT_KEY, NODE_BINARY, fixed, static_cast<uint16_t>(fixed.size()), {stringInfo, variableInfo});
}

// Requires a root with the expected key and a 52-byte fixed part that starts with the signature.
// Only the first table under StringFileInfo is read. Later tables and other root children must
// still parse as nodes, or the whole read fails.
bool ReadVersionResource(std::span<const uint8_t> bytes, VersionInfo& info) {
    NodeView root;
    std::size_t length = 0;
    if (!ReadNode(bytes, root, length) || root.key != ROOT_KEY || root.value.size() != FIXED_INFO_SIZE ||
        Load32(root.value.data()) != FIXED_SIGNATURE)
        return false;
    const auto numbers = [](uint32_t high, uint32_t low) {
        return std::array<uint16_t, 4>{static_cast<uint16_t>(high >> 16), static_cast<uint16_t>(high),
                                       static_cast<uint16_t>(low >> 16), static_cast<uint16_t>(low)};
    };
    info.fileVersion = numbers(Load32(root.value.data() + FIXED_FILE_VERSION), Load32(root.value.data() + FIXED_FILE_VERSION + 4));
    info.productVersion =
        numbers(Load32(root.value.data() + FIXED_PRODUCT_VERSION), Load32(root.value.data() + FIXED_PRODUCT_VERSION + 4));
    // Cleared so keys from an earlier read don't mix in. On a later failure, info keeps the
    // versions and whatever strings were read so far.
    info.strings.clear();
    bool tableRead = false;
    return ForEachChild(root.children, [&](const NodeView& child) {
        if (child.key != STRINGS_KEY) return true;
        return ForEachChild(child.children, [&](const NodeView& table) {
            if (tableRead) return true;
            tableRead = true;
            return ForEachChild(table.children, [&](const NodeView& entry) {
                // Keys and values go back to UTF-8; a repeated key keeps its last value.
                info.strings[ToUtf8(entry.key)] = ToUtf8(TextValue(entry.value));
                return true;
            });
        });
    });
}

bool ParseVersionNumbers(std::string_view text, std::array<uint16_t, 4>& numbers, bool leading) {
    std::array<uint16_t, 4> parsed{};
    const char* at = text.data();
    const char* end = text.data() + text.size();
    for (std::size_t part = 0; part < parsed.size(); ++part) {
        uint32_t value = 0;
        const auto [next, ec] = std::from_chars(at, end, value);
        // A value above 65535 fails like a non-number; from_chars also rejects signs and leading
        // spaces.
        if (ec != std::errc() || value > UINT16_MAX) {
            if (leading && part > 0) break;
            return false;
        }
        parsed[part] = static_cast<uint16_t>(value);
        at = next;
        // Stops after the fourth number even when a dot follows, so "1.2.3.4.5" fails unless
        // leading is set.
        if (at == end || *at != '.' || part + 1 == parsed.size()) break;
        ++at;
    }
    if (at != end && !leading) return false;
    numbers = parsed;
    return true;
}

// Checks the six-byte directory (reserved 0, type 1, count 1 to 64), that all entries fit, and
// that each image lies inside the file and looks like a PNG or bitmap. images is cleared only
// after the header checks, so a later failure leaves a partial list.
bool ParseIconFile(std::span<const uint8_t> file, std::vector<IconImage>& images, std::string& error) {
    if (file.size() < ICON_DIRECTORY_SIZE || Load16(file.data()) != 0 || Load16(file.data() + 2) != ICON_TYPE) {
        error = "not an icon file (.ico)";
        return false;
    }
    const std::size_t count = Load16(file.data() + 4);
    if (count == 0 || count > MAX_ICON_IMAGES) {
        error = "an icon file holds 1 to " + std::to_string(MAX_ICON_IMAGES) + " images; this one " + std::to_string(count);
        return false;
    }
    // This subtraction can't wrap, because file.size() was checked against the directory size
    // above.
    if (file.size() - ICON_DIRECTORY_SIZE < count * ICON_FILE_ENTRY_SIZE) {
        error = "the icon file ends inside its directory";
        return false;
    }
    images.clear();
    for (std::size_t i = 0; i < count; ++i) {
        const uint8_t* e = file.data() + ICON_DIRECTORY_SIZE + i * ICON_FILE_ENTRY_SIZE;
        const std::size_t size = Load32(e + 8), offset = Load32(e + 12);
        // Offset and size are compared without adding them, so a large offset can't wrap the sum.
        if (size == 0 || offset > file.size() || size > file.size() - offset) {
            error = "image " + std::to_string(i + 1) + " of the icon file lies outside it";
            return false;
        }
        IconImage image;
        // Width, height and colour count are the entry's single bytes, kept as stored, zero
        // included.
        image.width = e[0];
        image.height = e[1];
        image.colorCount = e[2];
        image.planes = Load16(e + 4);
        image.bitCount = Load16(e + 6);
        const auto bytes = file.subspan(offset, size);
        if (!IsPicture(bytes)) {
            error = "image " + std::to_string(i + 1) + " of the icon file is neither a PNG nor a bitmap";
            return false;
        }
        image.bytes.assign(bytes.begin(), bytes.end());
        images.push_back(std::move(image));
    }
    return true;
}

// Rebuilds the resource list in one pass, skipping what is replaced and tracking the highest
// numeric icon ID among kept images. The new images are numbered after that ID. Elements are moved
// out of resources, which isn't read again afterwards.
bool ApplyBrand(std::vector<uint8_t>& image, const Brand& brand, std::string& error) {
    std::vector<pe::Resource> resources;
    if (!pe::ReadResources(image, resources, error)) return false;
    const auto isType = [](const pe::Resource& r, uint16_t type) { return r.type.IsNumber() && r.type.number == type; };
    // The program's own icon is its first icon group (the one Explorer shows); other groups
    // (a button's picture, say) stay, with their images.
    const auto first = std::find_if(resources.begin(), resources.end(), [&](const auto& r) { return isType(r, pe::RT_GROUP_ICON); });
    std::optional<pe::Resource> group;
    std::set<uint16_t> replacedImages, keptImages;
    // Collects the icon IDs named by a group's directory. The count is capped by how many 14-byte
    // entries the data actually holds, and data shorter than the directory yields none.
    const auto imagesOf = [](const pe::Resource& g, std::set<uint16_t>& ids) {
        if (g.data.size() < ICON_DIRECTORY_SIZE) return;
        const std::size_t count = std::min<std::size_t>(Load16(g.data.data() + 4), (g.data.size() - ICON_DIRECTORY_SIZE) / ICON_GROUP_ENTRY_SIZE);
        for (std::size_t i = 0; i < count; ++i) ids.insert(Load16(g.data.data() + ICON_DIRECTORY_SIZE + i * ICON_GROUP_ENTRY_SIZE + 12));
    };
    // Only with a brand icon: the first group's images are candidates to drop, but an image also
    // named by any later group is kept for that group.
    if (!brand.icon.empty() && first != resources.end()) {
        group = *first;
        imagesOf(*group, replacedImages);
        for (auto it = std::next(first); it != resources.end(); ++it)
            if (isType(*it, pe::RT_GROUP_ICON)) imagesOf(*it, keptImages);
    }
    std::vector<pe::Resource> kept;
    uint16_t lastImage = 0;
    for (auto& r : resources) {
        if (isType(r, pe::RT_VERSION)) continue;
        // The replaced group is matched by name and language, so a same-named group in another
        // language stays.
        if (group && isType(r, pe::RT_GROUP_ICON) && r.name == group->name && r.language == group->language) continue;
        if (isType(r, pe::RT_ICON) && r.name.IsNumber()) {
            // lastImage counts only kept images, so the new images may reuse the IDs of dropped
            // ones.
            if (group && replacedImages.contains(r.name.number) && !keptImages.contains(r.name.number)) continue;
            lastImage = std::max(lastImage, r.name.number);
        }
        kept.push_back(std::move(r));
    }
    pe::Resource version;
    version.type.number = pe::RT_VERSION;
    version.name.number = VERSION_RESOURCE_NAME;
    version.language = pe::LANGUAGE_ENGLISH_US;
    version.data = MakeVersionResource(brand.version);
    kept.push_back(std::move(version));

    if (!brand.icon.empty()) {
        // An image with no icon group gets a new one named 1 in US English.
        if (!group) {
            group.emplace();
            group->type.number = pe::RT_GROUP_ICON;
            group->name.number = 1;
            group->language = pe::LANGUAGE_ENGLISH_US;
        }
        // The new IDs run from lastImage+1 to lastImage+n and must fit 16 bits. With lastImage
        // 65530 and three images the last is 65533, but 65534 with two images fails here.
        if (lastImage > UINT16_MAX - brand.icon.size()) {
            error = "the program's icon images are numbered up to the end";
            return false;
        }
        // The group directory mirrors the .ico header (reserved 0, type, count), but its 14-byte
        // entries end with the image's resource ID instead of a file offset.
        std::vector<uint8_t> directory(ICON_DIRECTORY_SIZE + brand.icon.size() * ICON_GROUP_ENTRY_SIZE, 0);
        Store16(directory.data() + 2, ICON_TYPE);
        Store16(directory.data() + 4, static_cast<uint16_t>(brand.icon.size()));
        for (std::size_t i = 0; i < brand.icon.size(); ++i) {
            const IconImage& icon = brand.icon[i];
            const auto id = static_cast<uint16_t>(lastImage + 1 + i);
            uint8_t* e = directory.data() + ICON_DIRECTORY_SIZE + i * ICON_GROUP_ENTRY_SIZE;
            e[0] = icon.width;
            e[1] = icon.height;
            e[2] = icon.colorCount;
            Store16(e + 4, icon.planes);
            Store16(e + 6, icon.bitCount);
            Store32(e + 8, static_cast<uint32_t>(icon.bytes.size()));
            Store16(e + 12, id);
            pe::Resource picture;
            picture.type.number = pe::RT_ICON;
            picture.name.number = id;
            // Images take the group's language, which for a replaced group is the original one's.
            picture.language = group->language;
            picture.data = icon.bytes;
            kept.push_back(std::move(picture));
        }
        // A replaced group keeps its name and language, so the program still finds it; only its
        // data changes, and it is appended after its images.
        group->data = std::move(directory);
        kept.push_back(std::move(*group));
    }
    return pe::WriteResources(image, kept, error);
}

}  // namespace builder
