// The index's own bookkeeping against a plain model: after every one of
// many random additions, moves and removals, each folder is found by its
// path and by its name, and nothing else is.
#include "desktop/mdindex/FolderIndex.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <set>

namespace {

using mdindex::EntryId;
using mdindex::FolderIndex;

// The model: every folder by its path.
using Model = std::map<std::string, EntryId>;

// Gives the part after the last slash: "/r2/deep" gives "deep". Without a slash rfind returns
// npos, npos + 1 wraps to 0, and the whole string comes back.
std::string lastName(const std::string &path)
{
    return path.substr(path.rfind('/') + 1);
}

bool isInside(const std::string &path, const std::string &folder)
{
    // The length test comes first so that path[folder.size()] exists. The slash test keeps
    // "/r1/ab" from counting as inside "/r1/a", and a folder is not inside itself.
    return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

void expectAgrees(const FolderIndex &index, const Model &model, const std::vector<std::string> &names)
{
    // With equal counts and each modelled folder live under its own path, the index has no room
    // for an extra folder. ASSERT leaves this helper alone, so the calling test goes on after a
    // failure.
    ASSERT_EQ(index.folderCount(), model.size());
    for (const auto &[path, id] : model) {
        ASSERT_TRUE(index.isLive(id)) << path;
        EXPECT_EQ(index.path(id), path);
        // A root has parent 0 and no parent to look it up in, so "/r2/deep" is checked by its path
        // alone.
        if (index.entry(id).parent) {
            EXPECT_EQ(index.child(index.entry(id).parent, lastName(path)), id) << path;
        }
    }
    for (const std::string &name : names) {
        std::set<std::string> expected;
        for (const auto &[path, id] : model) {
            if (index.entry(id).parent && lastName(path) == name)
                expected.insert(path);
        }
        // Sets are compared because forEachNamed need not give its entries in the model's path
        // order.
        std::set<std::string> found;
        index.forEachNamed(name, [&](EntryId id) { found.insert(index.path(id)); });
        EXPECT_EQ(found, expected) << name;
    }
}

TEST(FolderIndex, AgreesWithAPlainModelThroughRandomChanges)
{
    // The fixed seed repeats the same run of changes, so a failure can be reproduced.
    std::mt19937 random(20240611);
    // So few names make clashes frequent, both of one name under many parents and of a path
    // already taken. The last name, 205 bytes long, puts a long string among the short ones.
    const std::vector<std::string> names = {"a", "b", "Frestle.app", "Contents", "x y", "long-" + std::string(200, 'n')};
    FolderIndex index;
    Model model;
    model["/r1"] = index.addRoot("/r1", 0);
    model["/r2/deep"] = index.addRoot("/r2/deep", 0);
    // Returns a copy of the pair, so folderPath and movedPath outlive the erasing and swapping of
    // the model below. The two roots are neither moved nor removed, which keeps model.size() - 1
    // from wrapping on an empty model.
    const auto pick = [&]() {
        auto it = model.begin();
        std::advance(it, std::uniform_int_distribution<size_t>(0, model.size() - 1)(random));
        return *it;
    };
    size_t released = 0;
    for (int step = 0; step < 4000; ++step) {
        // Of the ten values 0 to 5 add, 6 and 7 move, 8 and 9 remove, so the tree tends to grow
        // while it is being changed.
        const int what = std::uniform_int_distribution<int>(0, 9)(random);
        const std::string name = names[std::uniform_int_distribution<size_t>(0, names.size() - 1)(random)];
        const auto [folderPath, folder] = pick();
        const std::string path = folderPath + '/' + name;
        if (what < 6) { // add
            if (model.contains(path)) {
                EXPECT_EQ(index.child(folder, name), model[path]);
                continue;
            }
            // Id 0 means that there is no such child; it is asked before the addition, while the
            // model lacks the path too.
            EXPECT_EQ(index.child(folder, name), 0u);
            model[path] = index.addChild(folder, name, step);
        } else if (what < 8) { // move a folder under another one
            const auto [movedPath, moved] = pick();
            // Left out are moves of a root, moves onto a path in use, and moves of a folder into
            // itself or its own subtree, which would cut the subtree off in a ring.
            if (!index.entry(moved).parent || model.contains(path) || path == movedPath || isInside(path, movedPath)
                || folderPath == movedPath)
                continue;
            index.move(moved, folder, name);
            Model updated;
            // Rewrites the moved folder's path and those below it. With "/r1/a" moved to
            // "/r2/deep/b", "/r1/a/x y" keeps its tail "/x y" and becomes "/r2/deep/b/x y". The
            // ids are carried over unchanged, so the index must keep them across a move.
            for (const auto &[p, id] : model)
                updated[p == movedPath || isInside(p, movedPath) ? path + p.substr(movedPath.size()) : p] = id;
            model.swap(updated);
        } else { // remove a folder and everything below it
            if (!index.entry(folder).parent)
                continue;
            index.remove(folder, [&](qint32) { ++released; });
            // The index removes a whole subtree in one call; the model, a flat map, has to drop
            // each path below the folder itself.
            std::erase_if(model, [&](const auto &item) {
                return item.first == folderPath || isInside(item.first, folderPath);
            });
        }
        // The full comparison goes over the model once per name, so it is made at most every
        // hundredth step. A step that ended in continue does not reach it.
        if (step % 100 == 0)
            expectAgrees(index, model, names);
    }
    expectAgrees(index, model, names);
    EXPECT_EQ(released, 0u) << "nothing was watched";
}

TEST(FolderIndex, AWatchIsReleasedWhenItsLastFolderGoes)
{
    FolderIndex index;
    const EntryId root = index.addRoot("/r", 0);
    const EntryId a = index.addChild(root, "a", 0);
    const EntryId b = index.addChild(root, "b", 0);
    const EntryId inside = index.addChild(a, "inside", 0);
    // One folder seen at two places (a bind mount) shares its watch.
    index.setWatch(a, 7);
    index.setWatch(b, 7);
    index.setWatch(inside, 8);
    EXPECT_EQ(index.entriesWithWatch(7).size(), 2u);

    std::vector<qint32> released;
    // Removing a takes "inside" with it. Watch 8 loses its last entry and is reported, while 7 is
    // not.
    index.remove(a, [&](qint32 watch) { released.push_back(watch); });
    EXPECT_EQ(released, std::vector<qint32>{8}) << "7 is still b's";
    EXPECT_EQ(index.entriesWithWatch(7), std::vector<EntryId>{b});
    index.remove(b, [&](qint32 watch) { released.push_back(watch); });
    EXPECT_EQ(released, (std::vector<qint32>{8, 7}));
    EXPECT_TRUE(index.entriesWithWatch(7).empty());
}

TEST(FolderIndex, NamesStayFoundWhileTheirBytesAreCompacted)
{
    FolderIndex index;
    const EntryId root = index.addRoot("/r", 0);
    const EntryId kept = index.addChild(root, "kept", 0);
    // Far more bytes of names come and go than stay.
    for (int round = 0; round < 40; ++round) {
        std::vector<EntryId> passing;
        // Each round adds 200 names of 253 to 256 bytes, about 51 kB, and removes them before the
        // next. The round number in front keeps names of different rounds apart.
        for (int i = 0; i < 200; ++i)
            passing.push_back(index.addChild(root, std::to_string(round) + '-' + std::string(250, char('a' + i % 26)) + std::to_string(i), 0));
        for (const EntryId id : passing)
            index.remove(id, {});
    }
    // Both the id and the name bytes of the folder that stayed must survive whatever was moved
    // around them.
    EXPECT_EQ(index.child(root, "kept"), kept);
    EXPECT_EQ(index.path(kept), "/r/kept");
    EXPECT_EQ(index.folderCount(), 2u);
    EXPECT_LT(index.memoryBytes(), size_t(4) << 20) << "the bytes of names gone are given back";
}

// Names of 16 bytes that all have one std::hash value (libstdc++'s
// MurmurHash64A-like hash with its fixed seed): every step of that hash
// before its finish can be undone, so a first block picked freely is
// followed by the second block that brings the state to one value.
std::vector<std::string> namesOfOneStdHash(size_t count)
{
    constexpr quint64 kMultiplier = 0xc6a4a7935bd1e995ULL;
    constexpr quint64 kSeed = 0xc70f6907ULL;
    // An odd number is its own inverse modulo 8, so the start is right in 3 bits. Each step
    // doubles that: 6, 12, 24, 48, then 96, which covers all 64.
    quint64 inverse = kMultiplier; // Newton's iteration for the inverse modulo 2^64
    for (int i = 0; i < 5; ++i)
        inverse *= 2 - kMultiplier * inverse;
    // This function undoes itself: it changes just the low 17 bits, and the shift by 47 reads just
    // the top 17.
    const auto shiftMix = [](quint64 v) { return v ^ (v >> 47); };
    // The length is mixed into the starting state, so the names must be exactly 16 bytes, two
    // blocks of 8.
    const quint64 start = kSeed ^ (16 * kMultiplier);
    // Any constant would do here, as long as all names reach the same one.
    const quint64 target = 0x0123456789abcdefULL;
    std::vector<std::string> names;
    for (quint32 counter = 0; names.size() < count; ++counter) {
        char first[9];
        std::snprintf(first, sizeof first, "c%07u", counter);
        quint64 firstBlock;
        std::memcpy(&firstBlock, first, 8);
        const quint64 state = (start ^ (shiftMix(firstBlock * kMultiplier) * kMultiplier)) * kMultiplier;
        // Runs the second block's mixing backwards: from the target state to the block that leads
        // there from this name's state.
        const quint64 secondBlock = shiftMix((state ^ (target * inverse)) * inverse) * inverse;
        std::string name(first, 8);
        name.append(reinterpret_cast<const char *>(&secondBlock), 8);
        // A folder's name can hold neither a zero byte nor a slash. Candidates with one are
        // dropped, so the counter runs past count.
        if (name.find('\0') == std::string::npos && name.find('/') == std::string::npos)
            names.push_back(std::move(name));
    }
    return names;
}

TEST(FolderIndex, NamesMadeToShareAHashSpreadOut)
{
    const std::vector<std::string> names = namesOfOneStdHash(20000);
    // Confirms first that the names do collide under std::hash; otherwise the probe limit below
    // would prove nothing.
    const size_t shared = std::hash<std::string_view>{}(names.front());
    for (const std::string &name : names)
        ASSERT_EQ(std::hash<std::string_view>{}(name), shared) << "the names no longer share std::hash's value";

    FolderIndex index;
    const EntryId root = index.addRoot("/tmp", 0);
    std::vector<EntryId> ids;
    for (const std::string &name : names)
        ids.push_back(index.addChild(root, name, 0));
    // Each insertion and lookup would walk past every earlier name.
    EXPECT_LT(index.longestProbe(), names.size() / 100);
    for (size_t i = 0; i < names.size(); ++i)
        ASSERT_EQ(index.child(root, names[i]), ids[i]);
}

} // namespace
