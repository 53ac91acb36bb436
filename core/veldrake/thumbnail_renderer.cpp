#include "veldrake/thumbnail_renderer.hpp"

#include "runtime/path_text.hpp"
#include "tovAPI.h"

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace veldrake {

std::expected<HeldRenderer, RendererError> ThumbnailRenderer::create(std::filesystem::path path) {
    std::optional<std::string> text = runtime::path_utf8(path);
    if (!text)
        return std::unexpected(RendererError{RendererError::InvalidPath{}});
    if (const std::size_t nul = text->find('\0'); nul != std::string::npos)
        return std::unexpected(RendererError{RendererError::Nul{
            NulError{nul, std::vector<std::uint8_t>(text->begin(), text->end())}}});
    // A std::string keeps a 0 byte behind its text: c_str() is the NUL-terminated copy, released
    // when this call ends.
    return std::expected<HeldRenderer, RendererError>(std::in_place, text->c_str());
}

ThumbnailRenderer::ThumbnailRenderer(const char* path_text) {
    // The line end is written as it would come out of a text-mode stream on every platform.
    std::cout << "ThumbnailRenderer constructor called\r\n" << std::flush;

    tovRenderCreateOptions options;
    options.resourcePath = path_text;
    options.intOption = 2;
    options.boolOption1 = false;
    options.boolOption2 = true;
    options.int64Option = 0;
    // The new-expression frees the 880 bytes again if the library's constructor throws.
    renderer = std::make_unique<tovThumbnailRenderer>(options);
}

// The line first; the library renderer goes with the member afterwards.
ThumbnailRenderer::~ThumbnailRenderer() {
    std::cout << "ThumbnailRenderer destructor called\r\n" << std::flush;
}

void ThumbnailRenderer::render() const {}

void thumbnail_renderer_render(const ThumbnailRenderer* renderer) {
    renderer->render();
}

void thumbnail_renderer_drop(ThumbnailRenderer* renderer) {
    std::destroy_at(renderer);
}

} // namespace veldrake
