#pragma once

#include "veldrake/renderer_error.hpp"

#include <expected>
#include <filesystem>
#include <memory>

class tovThumbnailRenderer;

namespace veldrake {

class HeldRenderer;

// The worker's renderer: a bridge that owns one renderer of the rendering library. It writes one
// line to the process's standard character output when it is constructed and one when it is
// destroyed, each flushed at once; a line that cannot be written is dropped without a word.
//
// A bridge is built in place in storage that its owner keeps and is destroyed there, exactly
// once, through thumbnail_renderer_drop; it is never copied or moved.
class ThumbnailRenderer {
public:
    // Creates the bridge for the resource folder `path`, in the result's own storage. Fails with
    // InvalidPath when the path is not valid Unicode and with Nul when its text holds a NUL; then
    // nothing has been constructed and nothing written.
    [[nodiscard]] static std::expected<HeldRenderer, RendererError>
    create(std::filesystem::path path);

    // Writes "ThumbnailRenderer constructor called", then creates the library renderer for the
    // NUL-terminated UTF-8 path, which is read only during the call. An exception of the library
    // leaves the constructor with the library renderer's storage freed and no further line.
    explicit ThumbnailRenderer(const char* path_text);

    ThumbnailRenderer(const ThumbnailRenderer&) = delete;
    ThumbnailRenderer& operator=(const ThumbnailRenderer&) = delete;

    // Writes "ThumbnailRenderer destructor called", then destroys the library renderer.
    virtual ~ThumbnailRenderer();

    // The render step: it reads and changes nothing.
    void render() const;

private:
    // The library renderer, in the 880 bytes obtained for it; null until it has been built. It is
    // destroyed, and its storage freed, through its virtual destructor after the destructor line.
    std::unique_ptr<tovThumbnailRenderer> renderer;
};

// Runs the render step of the bridge at `renderer`.
void thumbnail_renderer_render(const ThumbnailRenderer* renderer);

// Destroys the bridge at `renderer` in place; its storage stays its owner's.
void thumbnail_renderer_drop(ThumbnailRenderer* renderer);

// A bridge held by value: the storage of one ThumbnailRenderer, which is constructed in it and
// dropped from it when the holder is released.
class HeldRenderer {
public:
    explicit HeldRenderer(const char* path_text) : renderer_(path_text) {}

    HeldRenderer(const HeldRenderer&) = delete;
    HeldRenderer& operator=(const HeldRenderer&) = delete;

    ~HeldRenderer() { thumbnail_renderer_drop(&renderer_); }

    ThumbnailRenderer& get() { return renderer_; }
    const ThumbnailRenderer& get() const { return renderer_; }

private:
    union {
        ThumbnailRenderer renderer_;
    };
};

} // namespace veldrake
