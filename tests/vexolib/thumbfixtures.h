#pragma once
// Fixture files for the thumbnail tests, made in a fresh folder per test
// process: pictures with OpenCV, clips with ffmpeg, tags with exiftool.
// Programs run from an argument vector, never through a shell.

#include <sys/stat.h>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include "support/testprocess.h"
#include "zarn_common/twidestring.h"

namespace thumbfixtures {

// Exit status of args[0] from PATH, output dropped; -1 when it did not start.
inline int run(const std::vector<std::string>& args) { return testsupport::runProcess(args); }

// A new folder under the build tree for this process.
inline const std::string& folder()
{
    static std::string path = [] {
        std::string base = std::string(ZARN_TEST_BINARY_DIR) + "/thumbfixtures";
        mkdir(base.c_str(), 0755);
        std::string templ = base + "/run.XXXXXX";
        std::vector<char> buffer(templ.begin(), templ.end());
        buffer.push_back(0);
        return std::string(mkdtemp(buffer.data()));
    }();
    return path;
}

inline std::string pathOf(const std::string& name) { return folder() + "/" + name; }

inline TWideString wide(const std::string& path)
{
    TWideString text;
    text.fromUtf8(path.c_str());
    return text;
}

inline std::vector<uint8_t> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Left half one colour, right half another: shows turns and mirrors.
inline cv::Mat twoColourPicture(int width, int height, cv::Scalar left, cv::Scalar right)
{
    cv::Mat picture(height, width, CV_8UC3, right);
    picture(cv::Rect(0, 0, width / 2, height)).setTo(left);
    return picture;
}

inline std::string writePicture(const std::string& name, const cv::Mat& picture)
{
    std::string path = pathOf(name);
    cv::imwrite(path, picture);
    return path;
}

// A clip of `seconds` from ffmpeg's test source; extra output options go
// before the file name.
inline std::string makeClip(const std::string& name, int width, int height, double seconds,
                            const std::vector<std::string>& options = {})
{
    std::string path = pathOf(name);
    std::vector<std::string> args { "ffmpeg", "-v", "quiet", "-y", "-f", "lavfi", "-i",
        "testsrc=size=" + std::to_string(width) + "x" + std::to_string(height) + ":rate=25",
        "-t", std::to_string(seconds), "-pix_fmt", "yuv420p" };
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(path);
    return run(args) == 0 ? path : std::string();
}

// A copy of a clip whose stream carries the rotation tag (a display matrix);
// ffmpeg writes it only when remuxing.
inline std::string tagRotation(const std::string& clip, const std::string& name, int degrees)
{
    std::string path = pathOf(name);
    return run({ "ffmpeg", "-v", "quiet", "-y", "-i", clip, "-c", "copy", "-metadata:s:v:0",
                 "rotate=" + std::to_string(degrees), path }) == 0 ? path : std::string();
}

// A plain RGB PSD, uncompressed.
inline std::string writePsd(const std::string& name, const cv::Mat& bgr)
{
    std::vector<uint8_t> out { '8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 3 };
    auto put32 = [&out](uint32_t v) { for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s)); };
    put32(uint32_t(bgr.rows));
    put32(uint32_t(bgr.cols));
    out.insert(out.end(), { 0, 8, 0, 3 });
    put32(0);
    put32(0);
    put32(0);
    out.insert(out.end(), { 0, 0 });
    for (int channel : { 2, 1, 0 })
        for (int y = 0; y < bgr.rows; ++y)
            for (int x = 0; x < bgr.cols; ++x)
                out.push_back(bgr.at<cv::Vec3b>(y, x)[channel]);
    std::string path = pathOf(name);
    writeBytes(path, out);
    return path;
}

// Whether the colour of a pixel is within a few levels of `expected`.
inline bool near(const cv::Vec3b& pixel, cv::Scalar expected, int tolerance = 24)
{
    for (int c = 0; c < 3; ++c)
        if (std::abs(int(pixel[c]) - int(expected[c])) > tolerance)
            return false;
    return true;
}

} // namespace thumbfixtures
