/*
 * Replaces the program's global operator new and delete so that every block whose size equals the
 * library renderer's is recorded in an eight-slot table. CapturedOutput swaps std::cout's buffer
 * for a string stream while it lives. Together they let each test check two things after a
 * renderer is created, used, refused or dropped: the exact text written to standard output, and
 * how many renderer-sized blocks are still live. The tests also check that a library exception
 * passes through create and that a failed write to std::cout does not stop creation.
 */
#include "text/text_sink.hpp"
#include "tovAPI.h"
#include "veldrake/thumbnail_renderer.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>

// Every allocation of this program goes through here, so that the tests can tell whether the
// library renderer's 880 bytes are still held.
namespace {

// One slot per live renderer-sized block, with null marking a free slot; a ninth such block held
// at once goes unrecorded, and any allocation of that size is counted whatever its type.
std::array<void*, 8> renderer_blocks{};

// Counts the non-null slots, so the result is between 0 and 8.
int live_renderer_blocks() {
    return static_cast<int>(
        std::count_if(renderer_blocks.begin(), renderer_blocks.end(), [](void* p) { return p; }));
}

// Clears every slot that holds this pointer; a pointer that was never recorded leaves the table as
// it was.
void forget(void* block) {
    for (void*& held : renderer_blocks)
        if (held == block)
            held = nullptr;
}

} // namespace

void* operator new(std::size_t size) {
    // A zero-byte request is turned into one byte because malloc(0) may return null, which the
    // next check would report as a failed allocation.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr)
        throw std::bad_alloc();
    // The match is by size alone, so the table cannot tell a renderer from any other object of the
    // same size.
    if (size == sizeof(tovThumbnailRenderer)) {
        if (auto free_slot = std::find(renderer_blocks.begin(), renderer_blocks.end(), nullptr);
            free_slot != renderer_blocks.end())
            *free_slot = block;
    }
    return block;
}

// Both the unsized and the sized forms are replaced because the compiler may call either one; each
// must forget the block before freeing it so that a later block at the same address is not taken
// for a live one.
void operator delete(void* block) noexcept {
    forget(block);
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
    forget(block);
    std::free(block);
}

namespace {

using veldrake::RendererError;
using veldrake::ThumbnailRenderer;

constexpr std::string_view constructor_line = "ThumbnailRenderer constructor called\r\n";
constexpr std::string_view destructor_line = "ThumbnailRenderer destructor called\r\n";

// Collects what is written to std::cout while it lives.
class CapturedOutput {
public:
    // captured_ is declared before previous_, so it is already constructed when its buffer is
    // handed to std::cout here; the destructor puts the saved buffer back.
    CapturedOutput() : previous_(std::cout.rdbuf(captured_.rdbuf())) {}
    ~CapturedOutput() { std::cout.rdbuf(previous_); }
    std::string text() const { return captured_.str(); }

private:
    std::ostringstream captured_;
    std::streambuf* previous_;
};

TEST(ThumbnailRenderer, WritesOneLineWhenBuiltAndOneWhenDropped) {
    EXPECT_EQ(constructor_line.size(), 38u);
    EXPECT_EQ(destructor_line.size(), 37u);
    CapturedOutput output;
    {
        auto renderer = ThumbnailRenderer::create("/srv/resources/GLSL");
        ASSERT_TRUE(renderer) << text::debug_string(renderer.error());
        // The constructor line is already written when create returns, and calling render three
        // times adds nothing to it.
        EXPECT_EQ(output.text(), constructor_line);
        EXPECT_EQ(live_renderer_blocks(), 1);
        for (int i = 0; i < 3; ++i)
            veldrake::thumbnail_renderer_render(&renderer->get());
        EXPECT_EQ(output.text(), constructor_line);
    }
    // The destructor line is written only when the renderer leaves the inner scope, and its block
    // is freed at the same point.
    EXPECT_EQ(output.text(), std::string(constructor_line) + std::string(destructor_line));
    EXPECT_EQ(live_renderer_blocks(), 0);
}

TEST(ThumbnailRenderer, APathWithANulIsRefusedBeforeAnythingIsWritten) {
    CapturedOutput output;
    const auto renderer = ThumbnailRenderer::create(std::filesystem::path(std::string("ab\0c", 4)));
    ASSERT_FALSE(renderer);
    // The error reports the NUL's index, 2, and the path's four bytes.
    EXPECT_EQ(text::debug_string(renderer.error()), "Nul(NulError(2, [97, 98, 0, 99]))");
    EXPECT_EQ(output.text(), "");
    EXPECT_EQ(live_renderer_blocks(), 0);
}

TEST(ThumbnailRenderer, APathThatIsNotUtf8IsRefusedBeforeAnythingIsWritten) {
    CapturedOutput output;
    const auto renderer = ThumbnailRenderer::create("/srv/\xff/GLSL");
    ASSERT_FALSE(renderer);
    EXPECT_EQ(renderer.error(), RendererError{RendererError::InvalidPath{}});
    EXPECT_EQ(output.text(), "");
}

TEST(ThumbnailRenderer, AFailingLibraryConstructorLeavesTheLineAndFreesTheRenderer) {
    // The library refuses a renderer without a resource folder.
    CapturedOutput output;
    // The empty path throws out of create after the constructor line is written, yet no
    // renderer-sized block stays live.
    EXPECT_THROW((void)ThumbnailRenderer::create(""), std::invalid_argument);
    EXPECT_EQ(output.text(), constructor_line);
    EXPECT_EQ(live_renderer_blocks(), 0);
}

TEST(ThumbnailRenderer, ALineThatCannotBeWrittenStopsNothing) {
    // Without a buffer the stream fails at its first write, as when standard output is closed.
    std::streambuf* previous = std::cout.rdbuf(nullptr);
    {
        auto renderer = ThumbnailRenderer::create("/srv/resources/GLSL");
        EXPECT_TRUE(renderer);
        // A null buffer makes the stream's first write set badbit, yet create still returns a
        // renderer.
        EXPECT_TRUE(std::cout.bad());
    }
    EXPECT_EQ(live_renderer_blocks(), 0);
    // Restores the buffer and clears badbit so that later tests can write to std::cout again.
    std::cout.rdbuf(previous);
    std::cout.clear();
}

} // namespace
