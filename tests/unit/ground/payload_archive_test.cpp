// The walk over the payload archive's bytes, on crafted archives.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "archive_cases.h"
#include "ground/payload_archive.h"

namespace {

using namespace archive_cases;

struct Collector {
    std::vector<Seen> seen;
    std::size_t failAt = SIZE_MAX;  // index of the entry the handler refuses
    const unsigned char* begin = nullptr;
    const unsigned char* end = nullptr;
    bool viewOutside = false;
};

bool Collect(void* context, const ArchiveEntry& entry)
{
    Collector& c = *static_cast<Collector*>(context);
    // Checked before the bytes are read, so that a bad view is a failure
    // rather than a crash.
    if (entry.data < c.begin || entry.data > c.end ||
        entry.dataLength > static_cast<std::size_t>(c.end - entry.data)) {
        c.viewOutside = true;
        c.seen.push_back({entry.name, "<view outside the archive>"});
        return true;
    }
    c.seen.push_back({entry.name, std::string(reinterpret_cast<const char*>(entry.data), entry.dataLength)});
    return c.seen.size() - 1 != c.failAt;
}

TEST(ArchiveWalk, CraftedArchives)
{
    for (const WalkCase& c : Cases()) {
        SCOPED_TRACE(c.label);
        Collector collector;
        collector.failAt = c.failAt;
        // The buffer is exactly the case's bytes, so any read past them shows
        // up under the address sanitizer.
        std::vector<unsigned char> buffer(c.bytes);
        const unsigned char* data = buffer.empty() ? nullptr : buffer.data();
        collector.begin = data;
        collector.end = data + buffer.size();
        ArchiveWalkResult result =
            WalkArchive(data, static_cast<unsigned>(buffer.size()), Collect, &collector);
        EXPECT_EQ(c.result, result);
        EXPECT_EQ(c.handed, collector.seen);
        EXPECT_FALSE(collector.viewOutside);
    }
}

TEST(ArchiveWalk, DataViewsPointIntoTheArchive)
{
    Bytes bytes = Archive().u32(2).entry("one", "AAAA").entry("two", "BB").bytes;
    struct Views {
        std::vector<const unsigned char*> at;
    } views;
    auto handler = [](void* context, const ArchiveEntry& entry) {
        static_cast<Views*>(context)->at.push_back(entry.data);
        return true;
    };
    ASSERT_EQ(kArchiveComplete, WalkArchive(bytes.data(), static_cast<unsigned>(bytes.size()), handler, &views));
    ASSERT_EQ(2u, views.at.size());
    EXPECT_EQ(bytes.data() + 4 + 6 + 3, views.at[0]);
    EXPECT_EQ(bytes.data() + 4 + 6 + 3 + 4 + 6 + 3, views.at[1]);
}

TEST(ArchiveWalk, NullBufferIsMalformed)
{
    Collector collector;
    EXPECT_EQ(kArchiveMalformed, WalkArchive(nullptr, 100, Collect, &collector));
    EXPECT_TRUE(collector.seen.empty());
}

}  // namespace
