#include "fuzz/script.h"

namespace zel::fuzz {
namespace {

constexpr std::string_view kMark = "<>|<";
constexpr size_t kEditHeaderLength = 6;
constexpr size_t kMostParts = 24;
constexpr size_t kMostRepeats = 40;
constexpr size_t kGrowthUnit = 256;
constexpr size_t kWidestLength = 3;

/// Whether `rest` is nothing, or a run of extensions.
bool endsList(ByteView rest) {
    constexpr size_t kHeader = 4;
    while (rest.size() >= kHeader && kHeader + readBigEndian(rest.subspan(2, 2)) <= rest.size())
        rest = rest.subspan(kHeader + readBigEndian(rest.subspan(2, 2)));
    return rest.empty();
}

/// Knowing no format, it takes for a length whatever reaches over the place and to the end of the enclosing vector.
void splice(Bytes& item, size_t offset, size_t removed, ByteView data) {
    removed = std::min(removed, item.size() - offset);
    size_t end = item.size();
    for (size_t at = 1; at < offset; ++at) {
        for (size_t width = std::min(kWidestLength, offset - at); width > 0; --width) {
            const MutableByteView field = MutableByteView(item).subspan(at, width);
            const size_t length = readBigEndian(field);
            const size_t reach = at + width + length;
            if (reach < offset + removed || reach > end || !endsList(ByteView(item).first(end).subspan(reach)))
                continue;
            writeBigEndian(field, length - removed + data.size());
            end = reach;
            at += width - 1;
            break;
        }
    }
    item.insert(item.erase(item.begin() + offset, item.begin() + offset + removed), data.begin(), data.end());
}

void setVector(Bytes& item, size_t offset, size_t width, ByteView content) {
    if (offset + width > item.size()) return;
    Bytes vector;
    appendBigEndian(vector, content.size(), width);
    append(vector, content);
    splice(item, offset, width + readBigEndian(ByteView(item).subspan(offset, width)), vector);
}

}  // namespace

std::vector<ByteView> splitParts(ByteView input) {
    std::vector<ByteView> parts = splitParts(input, kMark, kMostParts + 1);
    if (parts.size() > kMostParts) parts.pop_back();
    return parts;
}

std::vector<ByteView> splitParts(ByteView input, std::string_view mark, size_t most) {
    std::vector<ByteView> parts;
    while (!input.empty() && parts.size() + 1 < most) {
        const size_t length = std::min(asText(input).find(mark), input.size());
        parts.push_back(input.first(length));
        input = input.subspan(std::min(length + mark.size(), input.size()));
    }
    if (!input.empty()) parts.push_back(input);
    return parts;
}

void appendMark(Bytes& input) {
    append(input, asBytes(kMark));
}

Bytes Edit::encode() const {
    Bytes bytes{static_cast<uint8_t>(layer), index, static_cast<uint8_t>(action), count};
    appendBigEndian(bytes, offset, sizeof offset);
    append(bytes, data);
    return bytes;
}

Script::Script(ByteView input) {
    for (const ByteView part : splitParts(input)) {
        if (part.size() < kEditHeaderLength) continue;
        edits_.push_back(
            {static_cast<Layer>(part[0] % kLayerCount), part[1], static_cast<Action>(part[2] % kActionCount), part[3],
             static_cast<uint16_t>(readBigEndian(part.subspan(4, 2))), toBytes(part.subspan(kEditHeaderLength))});
    }
}

std::vector<Bytes> Script::apply(Layer layer, ByteView original) {
    std::vector<Bytes>& seen = seen_[static_cast<size_t>(layer)];
    std::vector<Bytes>& delayed = delayed_[static_cast<size_t>(layer)];
    std::vector<Bytes> items;
    std::vector<Bytes> following = std::move(delayed);
    delayed.clear();
    Bytes item = toBytes(original);
    size_t copies = 1;

    for (const Edit& edit : edits_) {
        if (edit.layer != layer || edit.index != seen.size()) continue;
        const size_t offset = edit.offset % (item.size() + 1);
        switch (edit.action) {
            case Action::Replace: item = edit.data; break;
            case Action::Overwrite:
                std::copy_n(edit.data.begin(), std::min(edit.data.size(), item.size() - offset), item.begin() + offset);
                break;
            case Action::Splice: splice(item, offset, edit.count, edit.data); break;
            case Action::SetVector: setVector(item, offset, 1 + edit.count % kWidestLength, edit.data); break;
            case Action::Truncate: item.resize(offset); break;
            case Action::Grow: item.resize(item.size() + edit.count * kGrowthUnit); break;
            case Action::Drop: copies = 0; break;
            case Action::Repeat: copies = 2 + edit.count % kMostRepeats; break;
            case Action::Precede: items.push_back(edit.data); break;
            case Action::Follow: following.push_back(edit.data); break;
            case Action::Delay: delayed.push_back(std::move(item)), item.clear(); break;
        }
    }
    seen.push_back(toBytes(original));
    items.insert(items.end(), copies, item);
    items.insert(items.end(), following.begin(), following.end());
    std::erase(items, Bytes());
    return items;
}

bool Script::touchesOnly(Layer layer) const {
    return std::ranges::all_of(edits_, [layer](const Edit& edit) { return edit.layer == layer; });
}

}  // namespace zel::fuzz
