/*
 * Keeps the state diagrams in the development document equal to what the message tables draw. For
 * each row the test finds the picture's block by its marker and compares it with fresh output, or
 * replaces it when ZEL_WRITE_PICTURES is set. A second pass goes the other way and looks for
 * markers that have no row.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/base/text.h"
#include "tls12/engine/message_order.h"
#include "tls13/handshake/sequencer.h"

namespace zel::test {
namespace {

// docs/development.md shows each state table as a fenced Mermaid block after a line `<!-- picture: NAME -->`. To add
// a picture, add its row here and its line and an empty block there, then run the test with ZEL_WRITE_PICTURES=1.
struct Picture {
    std::string_view name;
    std::string (*draw)();
};

const Picture kPictures[] = {
    {"tls12-client", [] { return messageOrderPicture(false); }},
    {"tls12-server", [] { return messageOrderPicture(true); }},
    {"tls13-client", [] { return stepPicture(false); }},
    {"tls13-server", [] { return stepPicture(true); }},
};

constexpr std::string_view kMarker = "<!-- picture: ";
// Part of the search text, so a marker is found only when the fence and the diagram line follow it
// exactly. Both lie before the compared text and survive a rewrite.
constexpr std::string_view kOpening = " -->\n```mermaid\nstateDiagram-v2\n";
constexpr std::string_view kClosing = "```\n";

TEST(StatePictures, DocumentShowsWhatTheTablesPrint) {
    const std::string path = ZELSSL_SOURCE_DIR "/docs/development.md";
    std::ostringstream read;
    read << std::ifstream(path).rdbuf();
    std::string document = read.str();
    ASSERT_FALSE(document.empty()) << path;
    const bool rewrite = std::getenv("ZEL_WRITE_PICTURES") != nullptr;

    std::set<std::string_view> drawn;
    for (const Picture& picture : kPictures) {
        drawn.insert(picture.name);
        const size_t marker = document.find(concat(kMarker, picture.name, kOpening));
        // An assertion that fails here leaves the test before the write at the end, so the file is
        // never left half updated.
        ASSERT_NE(marker, std::string::npos) << path << " lacks the picture " << picture.name;
        const size_t start = marker + kMarker.size() + picture.name.size() + kOpening.size();
        const size_t end = document.find(kClosing, start);
        ASSERT_NE(end, std::string::npos) << path << ": the picture " << picture.name << " is not closed";
        if (rewrite) {
            // The new text may differ in length and shift what follows, which is why each picture
            // is searched for from the start.
            document.replace(start, end - start, picture.draw());
        } else {
            EXPECT_EQ(document.substr(start, end - start), picture.draw())
                << path << " shows another " << picture.name << " than the table prints. To rewrite the pictures: "
                << "ZEL_WRITE_PICTURES=1 build/release/tests/connection_tests --gtest_filter='StatePictures.*'";
        }
    }
    for (size_t at = document.find(kMarker); at != std::string::npos; at = document.find(kMarker, at + 1)) {
        const size_t from = at + kMarker.size();
        // The name runs up to the space before the closing arrow, so names must not contain
        // spaces.
        const std::string_view name = std::string_view(document).substr(from, document.find(' ', from) - from);
        EXPECT_TRUE(drawn.contains(name)) << path << " has a picture " << name << " that no table draws";
    }
    if (rewrite) std::ofstream(path) << document;
}

}  // namespace
}  // namespace zel::test
