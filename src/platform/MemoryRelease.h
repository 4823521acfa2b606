#pragma once

namespace quillar::memory {

// Large blocks (decoded pictures, their textures in a software renderer) are taken straight
// from the system and given straight back when freed, instead of the allocator keeping them in
// its pools once a few have come and gone; and threads share a few pools instead of each
// keeping one of its own. Called once, early in the process, before any thread starts.
void tuneAllocator();

// Asks for the memory the allocator holds free (what a closed screen or a released player
// engine left behind) to go back
// to the system a moment from now (timings().memoryRelease); calls close together make one
// release. UI thread only.
void releaseFreedSoon();

// How many releases have been made so far in this process.
int releaseCount();

} // namespace quillar::memory
