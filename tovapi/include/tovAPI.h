#pragma once

// The rendering library's interface, as far as the worker's renderer bridge uses it: the options a
// renderer is created with, and the renderer itself.

#include <cstddef>
#include <cstdint>
#include <string>

#if defined(_WIN32)
#define TOVAPI_EXPORT __declspec(dllexport)
#else
#define TOVAPI_EXPORT __attribute__((visibility("default")))
#endif

// What a renderer is created with. The default constructor gives every member a usable value;
// a caller then sets what it needs. The library copies what it keeps during the renderer's
// constructor, so the options and the texts they point to need to live only until then.
struct TOVAPI_EXPORT tovRenderCreateOptions {
    tovRenderCreateOptions();

    const char* resourcePath; // NUL-terminated UTF-8 path of the resource folder
    std::int32_t intOption;
    bool boolOption1;
    std::uint8_t reserved1[11];
    bool boolOption2;
    std::uint8_t reserved2[23];
    std::int64_t int64Option;
};

static_assert(sizeof(tovRenderCreateOptions) == 56);
static_assert(offsetof(tovRenderCreateOptions, resourcePath) == 0);
static_assert(offsetof(tovRenderCreateOptions, intOption) == 8);
static_assert(offsetof(tovRenderCreateOptions, boolOption1) == 12);
static_assert(offsetof(tovRenderCreateOptions, boolOption2) == 24);
static_assert(offsetof(tovRenderCreateOptions, int64Option) == 48);

// A renderer, built in 880 bytes of storage that the caller obtains with the ordinary allocation
// operation and released with a delete through its virtual destructor.
class TOVAPI_EXPORT tovThumbnailRenderer {
public:
    // Fails with std::invalid_argument when the options name no resource folder.
    explicit tovThumbnailRenderer(const tovRenderCreateOptions& options);
    virtual ~tovThumbnailRenderer();

    tovThumbnailRenderer(const tovThumbnailRenderer&) = delete;
    tovThumbnailRenderer& operator=(const tovThumbnailRenderer&) = delete;

private:
    std::string resourcePath_;
    std::int32_t intOption_;
    bool boolOption1_;
    bool boolOption2_;
    std::int64_t int64Option_;
    std::uint8_t state_[824];
};

static_assert(sizeof(tovThumbnailRenderer) == 880);
