// Linked into every test program of the sanitizer build only.
//
// LeakSanitizer looks for leaks after main() has returned, when the libraries a
// program loaded at run time may already be gone: Mesa's software OpenGL driver,
// for one, is unloaded as the X connection closes. The memory such a library
// still reached from its own globals then looks leaked, and the stacks that
// allocated it name no library at all, so not even a suppression can match them.
//
// A program's own definition of dlclose() stands in for the C library's in every
// library it loads. This one keeps each library loaded to the end of the
// process: their globals are still scanned, and every reported frame keeps the
// name of the library it came from. Nothing else changes: a library that is
// opened again gets the same handle back, as it would while still in use.
extern "C" int dlclose(void * /*handle*/)
{
    return 0;
}
