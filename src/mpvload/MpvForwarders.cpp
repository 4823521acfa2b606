// The libmpv API (client.h and render.h of libmpv 2, client API 2.x), each function forwarding
// to the library loaded on first use (MpvLibrary.h). Compiled into a static library whose
// symbols the app keeps to itself (--exclude-libs), so they never stand in for libmpv's own.
//
// Only mpv_create() can start using the library; when libmpv cannot be loaded it returns null,
// which the engine reports as a player that cannot be created. Every other function needs a
// handle from it, so reaching one without the library is a programming error.
#include "mpvload/MpvLibrary.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mpv/client.h>
#include <mpv/render.h>

namespace {

// Finds the target of a macro-made forwarder, which calls the result without testing it: this
// returns a usable address or ends the process. The lookup goes by name alone and knows nothing of
// types, so Fn must have the exact signature of the libmpv function. A wrong parameter list would
// still compile here and fail only when called.
template<typename Fn> Fn resolve(const char *name)
{
    // Loads the library when nothing has done so yet, and waits for a load that is under way on
    // another thread. The first call of a forwarder can therefore block; later calls use the
    // pointer kept in the forwarder's static and do not come back here.
    void *address = quillar::mpvlib::symbol(name);
    // Null has two causes that are not told apart here: the library could not be loaded, or it was
    // loaded but does not export this name.
    if (address == nullptr) {
        std::fprintf(stderr, "Quillar: the libmpv function %s is not available\n", name);
        // The forwarders return many different types, some of them void, so there is no common
        // value that could report the failure to the caller. Going on would mean calling through a
        // null pointer.
        std::abort();
    }
    Fn fn = nullptr;
    // The copy below reads sizeof fn bytes out of `address`. The two sizes must agree, for example
    // 8 and 8 bytes on 64-bit Linux; on a platform where they differ the build stops here.
    static_assert(sizeof fn == sizeof address);
    // Copies the bytes instead of casting, because C++ supports a cast from an object pointer to a
    // function pointer only conditionally.
    std::memcpy(&fn, &address, sizeof fn);
    return fn;
}

// The lookup for the functions that have a sensible answer without the library. A missing function
// comes back as null and nothing is printed, so each caller has to test the pointer before calling
// through it.
template<typename Fn> Fn resolveOrNull(const char *name)
{
    void *address = quillar::mpvlib::symbol(name);
    Fn fn = nullptr;
    // Without an address, `fn` keeps the null it was initialised with, and that is what the caller
    // tests for.
    if (address != nullptr) {
        std::memcpy(&fn, &address, sizeof fn);
    }
    return fn;
}

} // namespace

// `ret` and `params` are a type and a parameter list, not expressions: no parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define QUILLAR_MPV_FORWARD(ret, name, params, args)                                               \
    extern "C" ret name params                                                                     \
    {                                                                                              \
        static const auto fn = resolve<ret(*) params>(#name);                                      \
        return fn args;                                                                            \
    }
// NOLINTEND(bugprone-macro-parentheses)

extern "C" mpv_handle *mpv_create(void)
{
    // Initialised on the first call only; C++ makes other threads that arrive meanwhile wait for
    // it. A null result is kept as well, so after a failed lookup each later call returns null at
    // once, without another attempt.
    static const auto fn = resolveOrNull<mpv_handle *(*)()>("mpv_create");
    // Null is also how libmpv itself reports that it could not create a player, so one check in
    // the caller covers both cases.
    return fn ? fn() : nullptr;
}

// Takes no handle, so it can be called before mpv_create(). Even then it loads the library,
// because the version comes from the library found at run time and not from the headers.
extern "C" unsigned long mpv_client_api_version(void)
{
    static const auto fn = resolveOrNull<unsigned long (*)()>("mpv_client_api_version");
    // Zero cannot be confused with a real 2.x version: libmpv keeps the major number above the low
    // 16 bits, so 2.0 reads as 2 * 65536 = 131072.
    return fn ? fn() : 0;
}

// Also usable without a handle, so code that reports an error can call it whether or not the
// library could be loaded.
extern "C" const char *mpv_error_string(int error)
{
    static const auto fn = resolveOrNull<const char *(*)(int)>("mpv_error_string");
    // The fallback ignores `error`, so every code gives the same text. It is a string literal,
    // valid for the whole run and not to be freed, like the static strings libmpv returns.
    return fn ? fn(error) : "libmpv is not available";
}

// clang-format off
QUILLAR_MPV_FORWARD(void, mpv_free, (void *data), (data))
QUILLAR_MPV_FORWARD(const char *, mpv_client_name, (mpv_handle *ctx), (ctx))
QUILLAR_MPV_FORWARD(int64_t, mpv_client_id, (mpv_handle *ctx), (ctx))
QUILLAR_MPV_FORWARD(int, mpv_initialize, (mpv_handle *ctx), (ctx))
QUILLAR_MPV_FORWARD(void, mpv_destroy, (mpv_handle *ctx), (ctx))
QUILLAR_MPV_FORWARD(void, mpv_terminate_destroy, (mpv_handle *ctx), (ctx))
QUILLAR_MPV_FORWARD(mpv_handle *, mpv_create_client, (mpv_handle *ctx, const char *name), (ctx, name))
QUILLAR_MPV_FORWARD(mpv_handle *, mpv_create_weak_client, (mpv_handle *ctx, const char *name), (ctx, name))
QUILLAR_MPV_FORWARD(int, mpv_load_config_file, (mpv_handle *ctx, const char *filename), (ctx, filename))
QUILLAR_MPV_FORWARD(int64_t, mpv_get_time_us, (mpv_handle *ctx), (ctx))
QUILLAR_MPV_FORWARD(void, mpv_free_node_contents, (mpv_node *node), (node))
QUILLAR_MPV_FORWARD(int, mpv_set_option, (mpv_handle *ctx, const char *name, mpv_format format, void *data), (ctx, name, format, data))
QUILLAR_MPV_FORWARD(int, mpv_set_option_string, (mpv_handle *ctx, const char *name, const char *data), (ctx, name, data))
QUILLAR_MPV_FORWARD(int, mpv_command, (mpv_handle *ctx, const char **args), (ctx, args))
QUILLAR_MPV_FORWARD(int, mpv_command_node, (mpv_handle *ctx, mpv_node *args, mpv_node *result), (ctx, args, result))
QUILLAR_MPV_FORWARD(int, mpv_command_ret, (mpv_handle *ctx, const char **args, mpv_node *result), (ctx, args, result))
QUILLAR_MPV_FORWARD(int, mpv_command_string, (mpv_handle *ctx, const char *args), (ctx, args))
QUILLAR_MPV_FORWARD(int, mpv_command_async, (mpv_handle *ctx, uint64_t reply_userdata, const char **args), (ctx, reply_userdata, args))
QUILLAR_MPV_FORWARD(int, mpv_command_node_async, (mpv_handle *ctx, uint64_t reply_userdata, mpv_node *args), (ctx, reply_userdata, args))
QUILLAR_MPV_FORWARD(void, mpv_abort_async_command, (mpv_handle *ctx, uint64_t reply_userdata), (ctx, reply_userdata))
QUILLAR_MPV_FORWARD(int, mpv_set_property, (mpv_handle *ctx, const char *name, mpv_format format, void *data), (ctx, name, format, data))
QUILLAR_MPV_FORWARD(int, mpv_set_property_string, (mpv_handle *ctx, const char *name, const char *data), (ctx, name, data))
QUILLAR_MPV_FORWARD(int, mpv_set_property_async, (mpv_handle *ctx, uint64_t reply_userdata, const char *name, mpv_format format, void *data), (ctx, reply_userdata, name, format, data))
QUILLAR_MPV_FORWARD(int, mpv_get_property, (mpv_handle *ctx, const char *name, mpv_format format, void *data), (ctx, name, format, data))
QUILLAR_MPV_FORWARD(char *, mpv_get_property_string, (mpv_handle *ctx, const char *name), (ctx, name))
QUILLAR_MPV_FORWARD(char *, mpv_get_property_osd_string, (mpv_handle *ctx, const char *name), (ctx, name))
QUILLAR_MPV_FORWARD(int, mpv_get_property_async, (mpv_handle *ctx, uint64_t reply_userdata, const char *name, mpv_format format), (ctx, reply_userdata, name, format))
QUILLAR_MPV_FORWARD(int, mpv_observe_property, (mpv_handle *mpv, uint64_t reply_userdata, const char *name, mpv_format format), (mpv, reply_userdata, name, format))
QUILLAR_MPV_FORWARD(int, mpv_unobserve_property, (mpv_handle *mpv, uint64_t registered_reply_userdata), (mpv, registered_reply_userdata))
QUILLAR_MPV_FORWARD(const char *, mpv_event_name, (mpv_event_id event), (event))
QUILLAR_MPV_FORWARD(int, mpv_event_to_node, (mpv_node *dst, mpv_event *src), (dst, src))
QUILLAR_MPV_FORWARD(int, mpv_request_event, (mpv_handle *ctx, mpv_event_id event, int enable), (ctx, event, enable))
QUILLAR_MPV_FORWARD(int, mpv_request_log_messages, (mpv_handle *ctx, const char *min_level), (ctx, min_level))
QUILLAR_MPV_FORWARD(mpv_event *, mpv_wait_event, (mpv_handle *ctx, double timeout), (ctx, timeout))
QUILLAR_MPV_FORWARD(void, mpv_wakeup, (mpv_handle *ctx), (ctx))
QUILLAR_MPV_FORWARD(void, mpv_set_wakeup_callback, (mpv_handle *ctx, void (*cb)(void *d), void *d), (ctx, cb, d))
QUILLAR_MPV_FORWARD(void, mpv_wait_async_requests, (mpv_handle *ctx), (ctx))
QUILLAR_MPV_FORWARD(int, mpv_hook_add, (mpv_handle *ctx, uint64_t reply_userdata, const char *name, int priority), (ctx, reply_userdata, name, priority))
QUILLAR_MPV_FORWARD(int, mpv_hook_continue, (mpv_handle *ctx, uint64_t id), (ctx, id))
QUILLAR_MPV_FORWARD(int, mpv_get_wakeup_pipe, (mpv_handle *ctx), (ctx))
QUILLAR_MPV_FORWARD(int, mpv_render_context_create, (mpv_render_context **res, mpv_handle *mpv, mpv_render_param *params), (res, mpv, params))
QUILLAR_MPV_FORWARD(int, mpv_render_context_set_parameter, (mpv_render_context *ctx, mpv_render_param param), (ctx, param))
QUILLAR_MPV_FORWARD(int, mpv_render_context_get_info, (mpv_render_context *ctx, mpv_render_param param), (ctx, param))
QUILLAR_MPV_FORWARD(void, mpv_render_context_set_update_callback, (mpv_render_context *ctx, mpv_render_update_fn callback, void *callback_ctx), (ctx, callback, callback_ctx))
QUILLAR_MPV_FORWARD(uint64_t, mpv_render_context_update, (mpv_render_context *ctx), (ctx))
QUILLAR_MPV_FORWARD(int, mpv_render_context_render, (mpv_render_context *ctx, mpv_render_param *params), (ctx, params))
QUILLAR_MPV_FORWARD(void, mpv_render_context_report_swap, (mpv_render_context *ctx), (ctx))
QUILLAR_MPV_FORWARD(void, mpv_render_context_free, (mpv_render_context *ctx), (ctx))
// clang-format on
