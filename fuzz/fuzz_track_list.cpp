// The player's reading of libmpv's "track-list" node, and of its log messages.
// The node is built from the input: any tree of the formats libmpv hands out,
// leaning toward a list of maps with the keys the parser reads.

#include "FuzzSupport.h"
#include "mpv/MpvClient.h"

#include <deque>
#include <fuzzer/FuzzedDataProvider.h>
#include <mpv/client.h>
#include <string>
#include <vector>

using namespace quillar;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::setUp();
    return 0;
}

namespace {

// Owns every piece of one built node.
struct NodeBuilder
{
    // The provider is shared with the caller, so each call here uses up bytes and the order of
    // calls decides which tree an input gives.
    FuzzedDataProvider &input;
    // Deques, because adding at the end leaves earlier elements where they are. In a vector,
    // growth would move short strings and leave the pointers already handed out dangling.
    std::deque<std::string> strings;
    std::deque<std::vector<mpv_node>> values;
    std::deque<std::vector<char *>> keys;
    std::deque<mpv_node_list> lists;
    std::deque<mpv_byte_array> bytes;

    // The pointer lives as long as the builder. The text may hold NUL bytes, where a reader of C
    // strings stops.
    char *text(std::string s)
    {
        strings.push_back(std::move(s));
        return strings.back().data();
    }

    char *key()
    {
        static const char *const known[] = {"id",       "type",     "title",  "lang",
                                            "selected", "external", "src-id", "codec"};
        if (input.ConsumeBool()) {
            return text(known[input.ConsumeIntegralInRange<size_t>(0, std::size(known) - 1)]);
        }
        return text(input.ConsumeRandomLengthString(12));
    }

    // Only the root call passes preferList as true. The returned node points into the deques, so
    // it must not outlive the builder.
    mpv_node node(int depth, bool preferList)
    {
        mpv_node n{};
        // A preferred list is pick 6 without spending input on the choice.
        const int pick = preferList ? 6 : input.ConsumeIntegralInRange<int>(0, 8);
        switch (pick) {
        case 0:
            n.format = MPV_FORMAT_STRING;
            n.u.string = text(input.ConsumeRandomLengthString(40));
            break;
        case 1:
            n.format = MPV_FORMAT_FLAG;
            // Any int, not only 0 and 1.
            n.u.flag = input.ConsumeIntegral<int>();
            break;
        case 2:
            n.format = MPV_FORMAT_INT64;
            n.u.int64 = input.ConsumeIntegral<int64_t>();
            break;
        case 3:
            n.format = MPV_FORMAT_DOUBLE;
            n.u.double_ = input.ConsumeFloatingPoint<double>();
            break;
        case 4:
            n.format = MPV_FORMAT_NONE;
            break;
        case 5: {
            n.format = MPV_FORMAT_BYTE_ARRAY;
            strings.push_back(input.ConsumeRandomLengthString(16));
            bytes.push_back({strings.back().data(), strings.back().size()});
            n.u.ba = &bytes.back();
            break;
        }
        case 6:
        case 7:
        case 8: {
            // Pick 6 is an array at a preferring root and a map elsewhere; 7 is a map and 8 an
            // array.
            const bool map = pick == 7 || (pick == 6 && !preferList);
            n.format = map ? MPV_FORMAT_NODE_MAP : MPV_FORMAT_NODE_ARRAY;
            // Depth ends the recursion: a track's field at depth 2 may be a list, its entries at
            // depth 3 too, but a list at depth 4 gets a null pointer. Spent input yields 0 here,
            // which also gives null.
            if (depth > 3 || input.ConsumeIntegralInRange<int>(0, 15) == 0) {
                n.u.list = nullptr; // a list node without its list
                break;
            }
            const int count = input.ConsumeIntegralInRange<int>(0, 8);
            std::vector<mpv_node> &items = values.emplace_back();
            std::vector<char *> &names = keys.emplace_back();
            // May stop short of count once the input is spent, so the list's length is taken from
            // items.
            for (int i = 0; i < count && input.remaining_bytes() > 0; ++i) {
                // The entries of the top list are mostly maps of tracks.
                const bool track = preferList && input.ConsumeIntegralInRange<int>(0, 7) != 0;
                if (track) {
                    mpv_node entry{};
                    entry.format = MPV_FORMAT_NODE_MAP;
                    const int fields = input.ConsumeIntegralInRange<int>(0, 7);
                    // Nested nodes add to the deques: keep references, not back().
                    std::vector<mpv_node> &fieldValues = values.emplace_back();
                    std::vector<char *> &fieldKeys = keys.emplace_back();
                    // Keys and values are added in pairs, so one length fits both arrays.
                    for (int f = 0; f < fields; ++f) {
                        fieldKeys.push_back(key());
                        fieldValues.push_back(node(depth + 2, false));
                    }
                    // Taken only after the loop, since a growing vector would move its storage
                    // away from data().
                    lists.push_back({static_cast<int>(fieldValues.size()), fieldValues.data(),
                                     fieldKeys.data()});
                    entry.u.list = &lists.back();
                    items.push_back(entry);
                } else {
                    items.push_back(node(depth + 1, false));
                }
                if (map) {
                    names.push_back(key());
                }
            }
            // Only a map has names, one per item; an array's keys are null.
            lists.push_back(
                {static_cast<int>(items.size()), items.data(), map ? names.data() : nullptr});
            n.u.list = &lists.back();
            break;
        }
        }
        return n;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const std::string prefix = input.ConsumeRandomLengthString(10);
    // Half the runs get the exact level "error", which random text would seldom spell.
    const std::string level =
        input.ConsumeBool() ? std::string("error") : input.ConsumeRandomLengthString(8);
    const std::string message = input.ConsumeRandomLengthString(60);
    if (const std::optional<QString> error = mpvReportedError(prefix, level, message)) {
        FUZZ_CHECK(level == "error", "only errors are reported");
    }

    NodeBuilder builder{input};
    // With no input left this gives an empty string node, not a list.
    const mpv_node root = builder.node(0, input.ConsumeIntegralInRange<int>(0, 7) != 0);
    const QList<PlayerTrack> tracks = parseMpvTrackList(root);
    // A root that is no array, or has no list, counts as 0 entries, so the parser must then return
    // no tracks, even for a map of three.
    const int entries = root.format == MPV_FORMAT_NODE_ARRAY && root.u.list ? root.u.list->num : 0;
    FUZZ_CHECK(tracks.size() <= entries, "one track per entry at most");
    for (const PlayerTrack &track : tracks) {
        FUZZ_CHECK(!track.id.isEmpty(), "every track has an id");
    }
    return 0;
}
