/* A pointer for tests under a wlroots compositor: one virtual pointer device
 * that lives as long as this program, driven by commands read one per line
 * from standard input. Every command is answered on standard output with "ok"
 * once the compositor has taken its events (or "error: ..."), so a driver can
 * wait for each step.
 *
 *   move X Y                 the pointer to X,Y in the output layout
 *   press [BUTTON]           press a button (left, right, middle; left if none)
 *   release [BUTTON]         let it go
 *   click X Y [BUTTON]       move there, press and release
 *   drag X1 Y1 X2 Y2 [STEPS] move to X1,Y1, press, move to X2,Y2 in STEPS steps, release
 *   wait MS                  pause, between steps a user would take time for
 *
 * Usage: quillar-wl-pointer [WIDTHxHEIGHT]   the layout's size (default 1920x1080)
 *
 * One device for a whole drag matters: a press on one device and the moves on
 * another are not one drag to the compositor or to the client under the pointer.
 */
/* The feature-test macro of POSIX (strtok_r, nanosleep): its name is reserved to ask for them. */
#define _POSIX_C_SOURCE 200809L /* NOLINT(bugprone-reserved-identifier) */

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <wayland-client.h>

enum
{
    BTN_LEFT_CODE = 0x110,
    BTN_RIGHT_CODE = 0x111,
    BTN_MIDDLE_CODE = 0x112
};

static struct zwlr_virtual_pointer_manager_v1 *manager;
static struct zwlr_virtual_pointer_v1 *pointer;
static struct wl_display *display;
static uint32_t extent_w = 1920, extent_h = 1080;

static void on_global(void *data, struct wl_registry *registry, uint32_t name,
                      const char *interface, uint32_t version)
{
    (void)data;
    (void)version;
    if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        manager = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
}

static void on_global_remove(void *data, struct wl_registry *registry, uint32_t name)
{
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registry_listener = {on_global, on_global_remove};

static uint32_t now_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint32_t)(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

static void sleep_ms(long ms)
{
    struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&ts, NULL);
}

static int clamp_coordinate(long v, uint32_t extent)
{
    if (v < 0)
        return 0;
    if (v > (long)extent)
        return (int)extent;
    return (int)v;
}

static void move_to(long x, long y)
{
    zwlr_virtual_pointer_v1_motion_absolute(
        pointer, now_ms(), (uint32_t)clamp_coordinate(x, extent_w),
        (uint32_t)clamp_coordinate(y, extent_h), extent_w, extent_h);
    zwlr_virtual_pointer_v1_frame(pointer);
}

static void button(uint32_t code, int pressed)
{
    zwlr_virtual_pointer_v1_button(pointer, now_ms(), code,
                                   pressed ? WL_POINTER_BUTTON_STATE_PRESSED
                                           : WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(pointer);
}

/* Sends what is queued and waits until the compositor has handled it. */
static int sync_display(void)
{
    return wl_display_roundtrip(display) < 0 ? -1 : 0;
}

static int button_code(const char *name, uint32_t *code)
{
    if (name == NULL || strcmp(name, "left") == 0)
        *code = BTN_LEFT_CODE;
    else if (strcmp(name, "right") == 0)
        *code = BTN_RIGHT_CODE;
    else if (strcmp(name, "middle") == 0)
        *code = BTN_MIDDLE_CODE;
    else
        return -1;
    return 0;
}

/* Runs one command line; returns NULL when done, else the reason it failed. */
static const char *run(char *line)
{
    char *save = NULL;
    const char *cmd = strtok_r(line, " \t\r\n", &save);
    char *args[6] = {0};
    int count = 0;
    char *word;
    while (count < 6 && (word = strtok_r(NULL, " \t\r\n", &save)) != NULL)
        args[count++] = word;
    long n[5] = {0};
    for (int i = 0; i < count && i < 5; ++i)
        n[i] = strtol(args[i], NULL, 10);
    uint32_t code = BTN_LEFT_CODE;

    if (cmd == NULL)
        return "empty command";
    if (strcmp(cmd, "move") == 0 && count == 2) {
        move_to(n[0], n[1]);
    } else if ((strcmp(cmd, "press") == 0 || strcmp(cmd, "release") == 0) && count <= 1) {
        if (button_code(count == 1 ? args[0] : NULL, &code) < 0)
            return "unknown button";
        button(code, cmd[0] == 'p');
    } else if (strcmp(cmd, "click") == 0 && (count == 2 || count == 3)) {
        if (button_code(count == 3 ? args[2] : NULL, &code) < 0)
            return "unknown button";
        move_to(n[0], n[1]);
        if (sync_display() < 0)
            return "the compositor closed the connection";
        /* The client sees the pointer enter before the press, as with a real mouse. */
        sleep_ms(50);
        button(code, 1);
        if (sync_display() < 0)
            return "the compositor closed the connection";
        sleep_ms(30);
        button(code, 0);
    } else if (strcmp(cmd, "drag") == 0 && (count == 4 || count == 5)) {
        const long steps = count == 5 && n[4] > 0 ? n[4] : 20;
        move_to(n[0], n[1]);
        if (sync_display() < 0)
            return "the compositor closed the connection";
        sleep_ms(80);
        button(BTN_LEFT_CODE, 1);
        if (sync_display() < 0)
            return "the compositor closed the connection";
        sleep_ms(80);
        for (long i = 1; i <= steps; ++i) {
            move_to(n[0] + (n[2] - n[0]) * i / steps, n[1] + (n[3] - n[1]) * i / steps);
            if (sync_display() < 0)
                return "the compositor closed the connection";
            sleep_ms(25);
        }
        sleep_ms(100);
        button(BTN_LEFT_CODE, 0);
    } else if (strcmp(cmd, "wait") == 0 && count == 1) {
        sleep_ms(n[0]);
    } else {
        return "unknown command or wrong arguments";
    }
    return sync_display() < 0 ? "the compositor closed the connection" : NULL;
}

int main(int argc, char **argv)
{
    /* Two %u conversions write into no buffer; the C11 _s functions are not in glibc. */
    /* NOLINTNEXTLINE(clang-analyzer-security.insecureAPI.DeprecatedOrUnsafeBufferHandling) */
    if (argc > 1 && sscanf(argv[1], "%ux%u", &extent_w, &extent_h) != 2) {
        fprintf(stderr, "usage: %s [WIDTHxHEIGHT]\n", argv[0]);
        return 2;
    }
    display = wl_display_connect(NULL);
    if (display == NULL) {
        fprintf(stderr, "quillar-wl-pointer: no Wayland display\n");
        return 1;
    }
    struct wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    wl_display_roundtrip(display);
    if (manager == NULL) {
        fprintf(stderr, "quillar-wl-pointer: the compositor offers no virtual pointer\n");
        return 1;
    }
    pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager, NULL);
    if (sync_display() < 0) {
        fprintf(stderr, "quillar-wl-pointer: the compositor refused the pointer\n");
        return 1;
    }
    setvbuf(stdout, NULL, _IOLBF, 0);
    printf("ready\n");

    char line[256];
    int status = 0;
    while (fgets(line, sizeof line, stdin) != NULL) {
        const char *failure = run(line);
        if (failure == NULL) {
            printf("ok\n");
        } else {
            printf("error: %s\n", failure);
            if (strcmp(failure, "the compositor closed the connection") == 0) {
                status = 1;
                break;
            }
        }
    }
    zwlr_virtual_pointer_v1_destroy(pointer);
    zwlr_virtual_pointer_manager_v1_destroy(manager);
    wl_registry_destroy(registry);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return status;
}
