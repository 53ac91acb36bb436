/*
 * Gives the create options their defaults and defines the renderer's constructor and destructor.
 * The constructor copies the resource path into its own string and the scalar options into
 * members, zeroing the remaining state.
 */
#include "tovAPI.h"

#include <cstring>
#include <stdexcept>

tovRenderCreateOptions::tovRenderCreateOptions()
    : resourcePath(""), intOption(1), boolOption1(true), reserved1{},
      boolOption2(false), reserved2{}, int64Option(0) {}

// Left out of the tests' variant that lacks the renderer's constructor.
#ifndef TOVAPI_WITHOUT_RENDERER_CONSTRUCTOR
namespace {

// Throws before any member is built, so a null or empty path leaves nothing to clean up.
const char* required_resource_path(const tovRenderCreateOptions& options) {
    if (options.resourcePath == nullptr || *options.resourcePath == '\0')
        throw std::invalid_argument("tovThumbnailRenderer: no resource folder");
    return options.resourcePath;
}

} // namespace

tovThumbnailRenderer::tovThumbnailRenderer(const tovRenderCreateOptions& options)
    : resourcePath_(required_resource_path(options)), intOption_(options.intOption),
      boolOption1_(options.boolOption1), boolOption2_(options.boolOption2),
      int64Option_(options.int64Option), state_{} {}
#endif

tovThumbnailRenderer::~tovThumbnailRenderer() = default;
