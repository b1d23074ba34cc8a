#pragma once
// Media files for the media-facts tests, made once per test process under the
// build tree with ffmpeg, exiftool and heif-enc, plus camera JPEGs unpacked
// from a Debian package into a cache folder. Programs run from an argument
// vector, never through a shell.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include "support/debsamples.h"
#include "support/testprocess.h"

namespace mediafixtures {

using testsupport::readFile;
using testsupport::writeFile;

inline int run(const std::vector<std::string>& args, std::string* output = nullptr, const char* workingDir = nullptr)
{
    return testsupport::runProcess(args, output, workingDir);
}

inline bool exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

// One line of `mediainfo --Inform=Kind;%A%|%B%...`, trailing newline removed.
inline std::string mediainfoInform(const std::string& path, const std::string& kind,
                                   const std::vector<std::string>& fields)
{
    std::string inform = "--Inform=" + kind + ";";
    for (size_t i = 0; i < fields.size(); ++i)
        inform += (i ? "|%" : "%") + fields[i] + "%";
    std::string out;
    run({ "mediainfo", inform, path }, &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// `exiftool -n -s3 -Tag` of one tag; empty when absent.
inline std::string exiftoolValue(const std::string& path, const std::string& tag)
{
    std::string out;
    run({ "exiftool", "-n", "-s3", "-" + tag, path }, &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// Offset of the payload of the first top-level "mdat" box, or -1.
inline int64_t mdatPayloadOffset(const std::string& bytes)
{
    size_t offset = 0;
    while (offset + 8 <= bytes.size()) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data() + offset);
        uint64_t size = (uint64_t(p[0]) << 24) | (uint64_t(p[1]) << 16) | (uint64_t(p[2]) << 8) | p[3];
        if (memcmp(p + 4, "mdat", 4) == 0)
            return int64_t(offset + (size == 1 ? 16 : 8));
        if (size < 8)
            return -1;
        offset += size_t(size);
    }
    return -1;
}

// A "GPRO" block: firmware at 8, camera name at 87, serial right after it.
inline std::string goProBlock(const std::string& firmware, const std::string& name, const std::string& serial)
{
    std::string block(87, '\0');
    memcpy(&block[0], "GPRO", 4);
    memcpy(&block[8], firmware.data(), firmware.size());
    block += name;
    block += '\0';
    block += serial;
    block += '\0';
    block.resize(block.size() + 64, '\0');
    return block;
}

struct tfixtures {
    bool ok { false };
    std::string error;
    std::string dir;
    std::string smallMp4;      // 320x240 H.264, 2 s, index at the end
    std::string bigMp4;        // 640x480 H.264, 4 s, several read blocks, index at the end
    std::string rotatedMp4;    // bigMp4 with a 90 degree rotation tag
    std::string datedMp4;      // encoding date 2021-05-01 12:30:45 UTC
    std::string interlacedMpg; // MPEG-2, interlaced, 720x576
    std::string bigJpeg;       // 2000x1500, larger than one read block, no EXIF
    std::string exifJpeg;      // 640x480 with orientation 6, date, GPS, software
    std::string heic;          // HEIC made from exifJpeg (keeps its EXIF)
    std::string png;           // 320x200, no EXIF
};

// "dir/name.ext" -> "dir/.aside<pid>_name.ext": same folder, same extension.
inline std::string asideName(const std::string& path)
{
    size_t slash = path.rfind('/');
    return path.substr(0, slash + 1) + ".aside" + std::to_string(getpid()) + "_" + path.substr(slash + 1);
}

// Test processes run in parallel: one makes the shared files, the others wait.
class tfolderlock {
public:
    explicit tfolderlock(const std::string& dir) : m_fd(::open((dir + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644))
    {
        if (m_fd >= 0)
            flock(m_fd, LOCK_EX);
    }
    ~tfolderlock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

private:
    int m_fd { -1 };
};

inline tfixtures makeFixtures()
{
    tfixtures f;
    f.dir = testsupport::testDir("media");
    tfolderlock lock(f.dir);
    auto at = [&](const char* name) { return f.dir + "/" + name; };
    f.smallMp4 = at("small.mp4");
    f.bigMp4 = at("big.mp4");
    f.rotatedMp4 = at("rotated.mp4");
    f.datedMp4 = at("dated.mp4");
    f.interlacedMpg = at("interlaced.mpg");
    f.bigJpeg = at("big.jpg");
    f.exifJpeg = at("exif.jpg");
    f.heic = at("exif.heic");
    f.png = at("plain.png");
    const std::string ff[] = { "ffmpeg", "-hide_banner", "-loglevel", "error", "-y" };
    // Written aside and renamed, so a test process never sees half a file.
    auto ffmpeg = [&](std::vector<std::string> args, const std::string& out) {
        if (exists(out))
            return true;
        std::string tmp = asideName(out);
        std::vector<std::string> all(std::begin(ff), std::end(ff));
        all.insert(all.end(), args.begin(), args.end());
        all.push_back(tmp);
        return run(all) == 0 && exists(tmp) && rename(tmp.c_str(), out.c_str()) == 0;
    };
    bool made = ffmpeg({ "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-t", "2", "-c:v", "libx264",
                         "-pix_fmt", "yuv420p" }, f.smallMp4)
        && ffmpeg({ "-f", "lavfi", "-i", "testsrc=size=640x480:rate=25", "-t", "4", "-c:v", "libx264",
                    "-pix_fmt", "yuv420p", "-b:v", "4M" }, f.bigMp4)
        && ffmpeg({ "-i", f.bigMp4, "-c", "copy", "-metadata:s:v:0", "rotate=90" }, f.rotatedMp4)
        && ffmpeg({ "-f", "lavfi", "-i", "testsrc=size=320x240:rate=30", "-t", "1", "-c:v", "libx264",
                    "-pix_fmt", "yuv420p", "-metadata", "creation_time=2021-05-01T12:30:45Z" }, f.datedMp4)
        && ffmpeg({ "-f", "lavfi", "-i", "testsrc=size=720x576:rate=25", "-t", "2", "-c:v", "mpeg2video",
                    "-flags", "+ilme+ildct", "-top", "1", "-b:v", "4M" }, f.interlacedMpg)
        && ffmpeg({ "-f", "lavfi", "-i", "testsrc=size=2000x1500", "-frames:v", "1", "-q:v", "2" }, f.bigJpeg)
        && ffmpeg({ "-f", "lavfi", "-i", "testsrc=size=320x200", "-frames:v", "1" }, f.png);
    if (!made) {
        f.error = "ffmpeg could not make the video fixtures";
        return f;
    }
    if (!exists(f.exifJpeg)) {
        std::string tmp = asideName(f.exifJpeg);
        if (!ffmpeg({ "-f", "lavfi", "-i", "testsrc=size=640x480", "-frames:v", "1", "-q:v", "3" }, tmp)
            || run({ "exiftool", "-q", "-overwrite_original", "-Orientation#=6",
                     "-DateTimeOriginal=2021:05:01 12:30:45", "-GPSLatitude=52.52", "-GPSLatitudeRef=S",
                     "-GPSLongitude=13.405", "-GPSLongitudeRef=W", "-Software=TestCam 1.0",
                     "-ExifImageWidth=640", "-ExifImageHeight=480", tmp }) != 0
            || rename(tmp.c_str(), f.exifJpeg.c_str()) != 0) {
            f.error = "exiftool could not tag the JPEG fixture";
            return f;
        }
    }
    if (!exists(f.heic)) {
        std::string tmp = asideName(f.heic);
        if (run({ "heif-enc", "-q", "50", f.exifJpeg, "-o", tmp }) != 0 || rename(tmp.c_str(), f.heic.c_str()) != 0) {
            f.error = "heif-enc could not make the HEIC fixture";
            return f;
        }
    }
    f.ok = true;
    return f;
}

inline const tfixtures& fixtures()
{
    static tfixtures f = makeFixtures();
    return f;
}

// Camera JPEGs of the Debian package mate-backgrounds; empty when the package
// cannot be had.
inline std::string cameraPictureDir()
{
    std::string root = testsupport::debianPackageFolder("mate-backgrounds");
    return root.empty() ? root : root + "/usr/share/backgrounds/mate/nature";
}

} // namespace mediafixtures
