// Who closes the stream of Stream mode, and when. The streams here are real runtime
// streams (glibc's fopencookie) over bundle bytes in memory whose close function
// counts, so a second close of the same stream shows up as a count, not as undefined
// behaviour.

#include "BundleTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

using namespace bundletest;

namespace {

struct CountingStream {
    std::string bytes;
    uint64_t at = 0;
    int closes = 0;

    FILE* Open()
    {
        cookie_io_functions_t io = {};
        io.read = [](void* cookie, char* buffer, size_t size) -> ssize_t {
            auto* self = static_cast<CountingStream*>(cookie);
            if (self->at >= self->bytes.size())
                return 0;
            const size_t n = std::min<uint64_t>(size, self->bytes.size() - self->at);
            std::memcpy(buffer, self->bytes.data() + self->at, n);
            self->at += n;
            return ssize_t(n);
        };
        // Like a file: a position past the end may be set; reads there find nothing.
        io.seek = [](void* cookie, off64_t* offset, int whence) -> int {
            auto* self = static_cast<CountingStream*>(cookie);
            const int64_t base = whence == SEEK_SET ? 0
                               : whence == SEEK_CUR ? int64_t(self->at)
                                                    : int64_t(self->bytes.size());
            if (*offset < -base)
                return -1;
            self->at = uint64_t(base + *offset);
            *offset = off64_t(self->at);
            return 0;
        };
        io.close = [](void* cookie) -> int {
            ++static_cast<CountingStream*>(cookie)->closes;
            return 0;
        };
        return fopencookie(this, "rb", io);
    }
};

const std::string& Bundle()
{
    static const std::string bytes = bundlewriter::BuildBundle({{"icon.png", "PNG"}});
    return bytes;
}

TEST(AssetBundleReaderStream, ClearClosesAnOwnedStreamOnce)
{
    CountingStream stream{Bundle()};
    {
        AssetBundleReader r;
        r.OpenFromFile(stream.Open(), Bundle().size());
        ASSERT_TRUE(r.FindFile("icon.png").found);
        const uint64_t blobOffset = r.blobOffset;
        const uint64_t position = r.position;

        r.Clear();
        EXPECT_EQ(stream.closes, 1);
        EXPECT_EQ(r.file, nullptr);
        EXPECT_TRUE(r.ownsFile);
        EXPECT_TRUE(r.GetFileNames().empty());
        EXPECT_FALSE(r.FindFile("icon.png").found);
        EXPECT_TRUE(r.chunks.empty());
        // Everything else keeps its value.
        EXPECT_EQ(r.readMode, AssetBundleReadMode::Stream);
        EXPECT_EQ(r.blobOffset, blobOffset);
        EXPECT_EQ(r.position, position);
        EXPECT_EQ(r.limit, Bundle().size());

        r.Clear();
        r.CloseFile();
        EXPECT_EQ(stream.closes, 1);
    }
    EXPECT_EQ(stream.closes, 1);
}

TEST(AssetBundleReaderStream, DestructionClosesAnOwnedStream)
{
    CountingStream stream{Bundle()};
    {
        AssetBundleReader r;
        r.OpenFromFile(stream.Open(), Bundle().size());
        EXPECT_EQ(stream.closes, 0);
    }
    EXPECT_EQ(stream.closes, 1);
}

// The reader owns the stream from the moment it is handed over, also when the bundle
// turns out to be malformed.
TEST(AssetBundleReaderStream, OwnsTheStreamAfterAFailedOpen)
{
    CountingStream stream{"vlab-not-a-bundle"};
    {
        AssetBundleReader r;
        EXPECT_EQ(Outcome([&] { r.OpenFromFile(stream.Open(), stream.bytes.size()); }),
                  RuntimeError("unsupported version"));
        EXPECT_TRUE(r.ownsFile);
        EXPECT_NE(r.file, nullptr);
        EXPECT_EQ(stream.closes, 0);
    }
    EXPECT_EQ(stream.closes, 1);
}

// A stream the reader does not own is left open by Clear and by destruction.
TEST(AssetBundleReaderStream, LeavesAStreamItDoesNotOwn)
{
    CountingStream stream{Bundle()};
    FILE* f = stream.Open();
    {
        AssetBundleReader r;
        r.file = f;
        r.Clear();
        r.CloseFile();
        EXPECT_EQ(r.file, f);
    }
    EXPECT_EQ(stream.closes, 0);
    std::fclose(f);
    EXPECT_EQ(stream.closes, 1);
}

}  // namespace
